// The eyes scene's double helix: its path, its streaming, its crossbars and
// its drawing (scenes/eyes.cpp draws the rest of the scene and chooses between
// the helix and the eyes).
//
// helix_path(u, t) is the centre line, u = 0 at z = 40 to u = 100
// at z = -40. Each segment n runs from u = n - 3f to u + 1, where 3t = F + f:
// every third of a second the segments slide 3 units of u (one crossbar
// spacing) towards the viewer, and at the wrap the crossbars' base index
// F + n/3 advances by one as n drops by 3, so the same bar reappears where the
// last one was and the helix streams without jumps. Along the path a frame
// (D tangent, U up, S = U x D side) is twisted by -0.08 pi per unit of u; the
// rails are flat elliptic bands at +-3 along U, the crossbars tubes along U
// whose two halves take a complementary colour pair (c, c XOR 1).
#include "scenes/eyes.h"

#include <GL/gl.h>

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "gfx/draw.h"
#include "scenes/knobs.h"

using std::numbers::pi;

// ---------------------------------------------------------------------------
// Arithmetic

Vec3 helix_path(double u, double t)
{
    const double q = 0.01 * u;
    return {20.0 * q * q - 20.0 + 5.0 * std::cos(0.2 * t) * std::cos(0.03 * pi * u),
            7.0 * std::sin(0.1 * u + t) * std::sin(0.03 * pi * u), 40.0 - 80.0 * q};
}

bool eyes_show_grid(double start_knob) { return start_knob > 126.0; }

int32_t helix_first_segment(double start_knob) { return int32_t(std::lround(knob_scaled(start_knob, 100.0))); }

HelixStep helix_step(double t)
{
    const double thirds = 3.0 * t;
    const double whole = std::floor(thirds);
    return {int64_t(whole), thirds - whole};
}

double helix_segment_u(int32_t n, const HelixStep &step) { return n - 3.0 * step.frac; }

int32_t crossbar_base_index(int32_t n, const HelixStep &step)
{
    return int32_t((step.whole + n / 3) & (EYES_BASE_COUNT - 1));
}

double crossbar_radius(int32_t k)
{
    double w = 0.025 * k;
    if (w >= 0.5) w = 1.0 - w;
    w = 2.0 * w;
    return w <= 0.8 ? 0.3 : 0.1 + 0.2 * std::cos((w - 0.8) * 2.5 * pi);
}

// ---------------------------------------------------------------------------
// Drawing pieces

static Vec3 add(const Vec3 &a, const Vec3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
static Vec3 scaled(const Vec3 &a, double k) { return {a.x * k, a.y * k, a.z * k}; }
static Vec3 unit_from_to(const Vec3 &a, const Vec3 &b)
{
    Vec3 d = {b.x - a.x, b.y - a.y, b.z - a.z};
    vec_normalize(&d);
    return d;
}

static void vertex(const Vec3 &p) { glVertex3d(p.x, p.y, p.z); }
static void normal(const Vec3 &n) { glNormal3d(n.x, n.y, n.z); }

// Crossbar colours by base: ambient and diffuse.
static constexpr double base_colour[4][3] = {
    {0.5, 0.2, 0.1},
    {0.9, 0.7, 0.5},
    {0.7, 0.0, 0.0},
    {0.6, 0.6, 0.1},
};

static void base_material(int32_t c)
{
    set_material(GL_AMBIENT_AND_DIFFUSE, base_colour[c][0], base_colour[c][1], base_colour[c][2], 1.0);
}

// The helix stands this far right of the eyes' centre: 2160 knob units, as
// 2160 times 1/KNOB_FULL (17.00787401574803, one step below 2160.0 / 127.0;
// pinned by the frame hashes).
static constexpr double HELIX_SHIFT_X = 2160.0 * (1.0 / KNOB_FULL);
static_assert(HELIX_SHIFT_X == 17.00787401574803);

// The rails sit this far out along U on either side; a crossbar runs from the
// +HELIX_RAIL_OFFSET rail to the other in EYES_BAR_SECTIONS sections.
static constexpr double HELIX_RAIL_OFFSET = 3.0;

// Segment n's two ends along the path: centres p0 and p1, the tangent d0 at
// the first, and at each end the side S and up U vectors, twisted about the
// tangent by -0.08 pi per unit of u.
struct HelixFrame {
    Vec3 p0, p1, d0;
    Vec3 s0, u0, s1, u1;
};

static HelixFrame helix_frame(double u, double t)
{
    HelixFrame f;
    f.p0 = helix_path(u, t);
    f.p1 = helix_path(u + 1.0, t);
    const Vec3 p2 = helix_path(u + 2.0, t);
    f.d0 = unit_from_to(f.p0, f.p1);
    const Vec3 d1 = unit_from_to(f.p1, p2);
    f.u0 = {0.0, 1.0, 0.0};
    f.u1 = {0.0, 1.0, 0.0};
    vec_cross(&f.s0, f.u0, f.d0);
    vec_cross(&f.s1, f.u1, d1);
    const double th0 = -0.08 * pi * u, th1 = -0.08 * pi * (u + 1.0);
    rotate_pair(&f.s0.x, &f.u0.x, th0);
    rotate_pair(&f.s0.y, &f.u0.y, th0);
    rotate_pair(&f.s0.z, &f.u0.z, th0);
    rotate_pair(&f.s1.x, &f.u1.x, th1);
    rotate_pair(&f.s1.y, &f.u1.y, th1);
    rotate_pair(&f.s1.z, &f.u1.z, th1);
    return f;
}

// Rails: flat bands 0.8 across and 0.1 thick, at +3 then -3 along U, shiny.
static void draw_rails(const HelixFrame &f)
{
    set_material(GL_AMBIENT, 0.1, 0.1, 0.1, 1.0);
    set_material(GL_DIFFUSE, 0.1, 0.1, 0.1, 1.0);
    set_material(GL_SPECULAR, 1.0, 1.0, 1.0, 1.0);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 80.0f);
    for (const double side : {HELIX_RAIL_OFFSET, -HELIX_RAIL_OFFSET}) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i <= 16; ++i) {
            const double a = i * pi / 8.0;
            const Vec3 n0v = add(scaled(f.s0, 0.8 * std::sin(a)), scaled(f.u0, 0.1 * std::cos(a)));
            const Vec3 n1v = add(scaled(f.s1, 0.8 * std::sin(a)), scaled(f.u1, 0.1 * std::cos(a)));
            normal(n0v);
            vertex(add(add(f.p0, n0v), scaled(f.u0, side)));
            normal(n1v);
            vertex(add(add(f.p1, n1v), scaled(f.u1, side)));
        }
        glEnd();
    }
}

// Crossbar from the +3 rail to the -3 rail, its halves in bases c and c ^ 1.
static void draw_crossbar(const HelixFrame &f, int32_t c)
{
    base_material(c);
    for (int32_t k = 0; k < EYES_BAR_SECTIONS; ++k) {
        if (k == EYES_BAR_SECTIONS / 2) base_material(c ^ 1);
        const double r0 = crossbar_radius(k), r1 = crossbar_radius(k + 1);
        const Vec3 along0 = scaled(f.u0, HELIX_RAIL_OFFSET - 0.15 * k);
        const Vec3 along1 = scaled(f.u0, HELIX_RAIL_OFFSET - 0.15 * (k + 1));
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i <= 16; ++i) {
            const double a = i * pi / 8.0;
            const Vec3 nv = add(scaled(f.s0, std::sin(a)), scaled(f.d0, std::cos(a)));
            normal(nv);
            vertex(add(add(f.p0, scaled(nv, r0)), along0));
            vertex(add(add(f.p0, scaled(nv, r1)), along1));
        }
        glEnd();
    }
}

void draw_helix(double t)
{
    glTranslated(HELIX_SHIFT_X, 0.0, 0.0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 10.0f);
    glFogf(GL_FOG_END, 50.0f);
    glEnable(GL_FOG);

    const int32_t n0 = helix_first_segment(knobs.knob[EYES_HELIX_START]);
    const HelixStep step = helix_step(t);
    for (int32_t n = n0; n < EYES_HELIX_SEGMENTS; ++n) {
        const HelixFrame f = helix_frame(helix_segment_u(n, step), t);
        draw_rails(f);
        if (n % 3 == 0) draw_crossbar(f, base_sequence[crossbar_base_index(n, step)]);
    }
}
