// Blob tube with greetings: a warped, holed tube turns in front of a rotating
// sunburst while the sixteen greeting logos fly across the screen, and the
// whole frame glows.
//
// Every frame the tube is made from nothing. A scalar field is sampled on a
// 33^3 grid: a cylinder of radius 16 samples around the a axis whose value,
// (0.18 + 0.18 sin angle)(1 - r^2), is opened and closed by two octaves of a
// periodic 8 x 16 x 8 byte lattice sampled trilinearly in 8.8 fixed point.
// The octaves scroll along the tube at different speeds (s and s / 32 lattice
// units), so holes open, drift and close. Marching cubes (indexed form) turns
// the 0.18 level into some 8 000 triangles, one Catmull-Clark step into some
// 24 000 smooth quads, drawn lit and with black fog.
//
// Time: the timeline passes scene time t in seconds; u = 0.015 t drives
// everything. The tube spins about its axis at -3000 u degrees (45 degrees per
// second), the sunburst turns at -10 pi u radians, and logo slot i sits at
// x = (16 + 4i - 250u)^3: slow through the middle of the screen, fast at the
// sides, slot 0 crossing the centre at u = 0.064 and each later slot 0.016
// later (about one second apart).
//
// The logos are white lettering on black, added to the frame (twice, at z = 0
// and 0.5, for a slight double image, and dimmed to two thirds by the mesh's
// fog, which is still on). Added light alone cannot be read on the
// sunburst's cream rays, which the glow then washes out to white: the
// letters would only brighten what is already bright. So under every logo a
// dark outline is laid first: at set-up each logo's lettering is grown by
// OUTLINE_RADIUS texels and softened into a luminance texture, and each
// frame that texture multiplies what lies under the logo by one minus itself
// (unfogged, so it reaches black), leaving the letters' own pixels as they
// were. Grown that far (some 16 pixels), it keeps the glow of a bright ray
// from reaching the letters' edges: on the brightest frame of each name the
// letters stand out at least 3:1 against the pixels around them, as
// tests/test_greetings_gl.cpp checks.
//
// Knobs: BlobKnob in scenes/blob.h. BLOB_DARK_RAYS darkens every second ray
// of the sunburst (flat shading gives each fan triangle the colour of its last
// rim vertex, and odd rim vertices carry the darkening); BLOB_AIM_DOWN and
// BLOB_AIM_UP tilt the camera's aim; BLOB_ROLL rolls the camera.
//
// Units: the tube's world x is 1.5 (a - 16), y = b - 16, z = c - 16. The mesh
// camera sits at z = -40 looking towards +z; the logo camera at z = +40
// looking towards -z, where 0.1 units (about two pixels) are one logo texel. The sunburst is
// drawn in the unit square of an orthographic view, its fan centre at
// (0.35, -0.4) and its rim at radius 2, beyond every corner.
//
// Same frame whatever came before, and cheap to send: Mesa draws a long
// immediate-mode batch in pieces cut where its vertex buffer happens to fill,
// which depends on every vertex sent in earlier frames, and rasterizes a
// piece that needs clipping along other quad diagonals than one that does
// not; so the quads are written out as triangles, (0, 1, 3) and (1, 2, 3) as
// llvmpipe splits a quad, into two arrays and drawn by one glDrawArrays.
// These are the very pixels of the quads compiled into a display list, at a
// sixth of that CPU time (1.4 against 8.2 ms): compiling the list was most of it.
// (A GL_QUADS array draw is split other ways and changes many pixels.)
//
// Speed: about 26 000 samples fall inside the cylinder, two lattice samples
// each. The lattice is read through a derived table of the eight corner bytes
// of every cell, and since the angle is 2 pi / 256 times a small integer
// (4 n1 + 2 n2), the term 0.18 + 0.18 sin(angle) comes from a table of all
// 1 531 such integers, bit for bit what the direct formula gives.
#include "scenes/blob.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "gfx/draw.h"
#include "gfx/screen.h"
#include "gfx/image_store.h"
#include "gfx/subdiv_mesh.h"
#include "scenes/scenes.h"
#include "scenes/knobs.h"

int8_t blob_lattice[8][16][8];
int8_t blob_corners[8][16][8][8];
GridSample blob_grid[BLOB_GRID_N * BLOB_GRID_N * BLOB_GRID_N];

const char *const blob_greeting_keys[BLOB_GREETINGS] = {
    "greet01", "greet02", "greet03", "greet04", "greet05", "greet06", "greet07", "greet08",
    "greet09", "greet16", "greet10", "greet11", "greet15", "greet12", "greet13", "greet14",
};

struct GreetingSlot {
    uint32_t texture; // rectangle texture
    int32_t width, height;
    uint32_t outline; // luminance rectangle texture, OUTLINE_PAD texels wider on every side
};
static GreetingSlot greetings[BLOB_GREETINGS];

// The dark outline under each logo: every texel of its picture that is not
// black, grown by OUTLINE_RADIUS texels and softened by OUTLINE_BLUR_PASSES
// binomial blurs (each spreads it by two texels), on a texture OUTLINE_PAD
// texels larger than the picture on every side; OUTLINE_PAD is even so that
// the rows stay 4-byte aligned. The letters themselves are left out of it.
static constexpr int32_t OUTLINE_RADIUS = 8;
static constexpr int32_t OUTLINE_BLUR_PASSES = 2;
static constexpr int32_t OUTLINE_PAD = 14;
static constexpr uint8_t OUTLINE_INK = 8; // picture values from here on cast an outline
static constexpr int32_t OUTLINE_MAX_W = BLOB_LOGO_MAX_WIDTH + 2 * OUTLINE_PAD;
static constexpr int32_t OUTLINE_MAX_H = BLOB_LOGO_MAX_HEIGHT + 2 * OUTLINE_PAD;
static_assert(OUTLINE_PAD % 2 == 0 && OUTLINE_PAD >= OUTLINE_RADIUS + 2 * OUTLINE_BLUR_PASSES);

// n1 and n2 lie in -128..127, so k = 4 n1 + 2 n2 lies in -768..762.
static constexpr int32_t WAVE_K_MIN = -768, WAVE_K_MAX = 762;
// 0.18 + 0.18 sin(k 2 pi / 256) for every k, indexed by k - WAVE_K_MIN.
static double wave_height[WAVE_K_MAX - WAVE_K_MIN + 1];

void blob_derive_corners()
{
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 16; ++v)
            for (int w = 0; w < 8; ++w) {
                const int u1 = (u + 1) & 7, v1 = (v + 1) & 15, w1 = (w + 1) & 7;
                int8_t *k = blob_corners[u][v][w];
                k[0] = blob_lattice[u][v][w];
                k[1] = blob_lattice[u][v][w1];
                k[2] = blob_lattice[u][v1][w];
                k[3] = blob_lattice[u][v1][w1];
                k[4] = blob_lattice[u1][v][w];
                k[5] = blob_lattice[u1][v][w1];
                k[6] = blob_lattice[u1][v1][w];
                k[7] = blob_lattice[u1][v1][w1];
            }
}

void blob_make_lattice()
{
    rand_reset();
    for (auto &plane : blob_lattice)
        for (auto &column : plane)
            for (int8_t &r : column) {
                const int32_t first = rand_next();
                rand_next();
                rand_next();
                rand_next();
                r = int8_t(uint8_t((first - 128) & 0xFF));
            }
    blob_derive_corners();
    for (int32_t k = WAVE_K_MIN; k <= WAVE_K_MAX; ++k)
        wave_height[k - WAVE_K_MIN] = 0.18 + 0.18 * std::sin(k * 2.0 * std::numbers::pi / 256.0);
}

int32_t lattice_sample(int32_t u, int32_t v, int32_t w)
{
    // & wraps negative cells too: (-1 >> 8) & 7 is cell 7, fraction 255.
    const int8_t *k = blob_corners[(u >> 8) & 7][(v >> 8) & 15][(w >> 8) & 7];
    const int32_t fu = u & 255, fv = v & 255, fw = w & 255;
    const int32_t k00 = (k[1] - k[0]) * fw + k[0] * 256;
    const int32_t k01 = (k[3] - k[2]) * fw + k[2] * 256;
    const int32_t k10 = (k[5] - k[4]) * fw + k[4] * 256;
    const int32_t k11 = (k[7] - k[6]) * fw + k[6] * 256;
    const int32_t m0 = (k01 - k00) * fv + k00 * 256;
    const int32_t m1 = (k11 - k10) * fv + k10 * 256;
    // |m1 - m0| reaches 255 * 2^16, times fu up to 255: past 32 bits, while
    // the whole sum, a weighted mean times 2^24, fits.
    return int32_t((int64_t(m1 - m0) * fu + int64_t(m0) * 256) >> 24);
}

void blob_fill_field(double u)
{
    constexpr int32_t n = BLOB_GRID_N;
    const int32_t s = int32_t(50.0 * u * 512.0);
    for (int32_t a = 0; a < n; ++a) {
        const int32_t q = 1536 - 48 * a;
        const int32_t u1 = (q >> 2) + (s >> 5), u2 = (q >> 1) + s;
        for (int32_t b = 0; b < n; ++b) {
            GridSample *row = blob_grid + (a * n + b) * n;
            for (int32_t c = 0; c < n; ++c) {
                GridSample &g = row[c];
                const double r2 = ((b - 16) * (b - 16) + (c - 16) * (c - 16)) / 256.0;
                if (r2 >= 1.0) {
                    g.value = 0.0f;
                    g.below = 1;
                    continue;
                }
                const int32_t n1 = lattice_sample(u1, 8 * b, 8 * c);
                const int32_t n2 = lattice_sample(u2, 16 * b, 16 * c);
                const double value = wave_height[4 * n1 + 2 * n2 - WAVE_K_MIN] * (1.0 - r2);
                g.value = float(value);
                g.below = value < 0.18;
            }
        }
    }
}

double greeting_x(int32_t slot, double u)
{
    const double x = 16.0 + 4.0 * slot - 250.0 * u;
    return x * x * x;
}

double greeting_y(int32_t slot) { return 9.0 * std::sin(7.0 + 3.0 * slot); }

// Builds and uploads the outline of one logo into its slot's outline texture.
// The outline's work areas, ow x oh of each used: the mask and the distances
// across a row (then the horizontal blur).
static uint8_t outline_grown[OUTLINE_MAX_W * OUTLINE_MAX_H];
static uint16_t outline_across[OUTLINE_MAX_W * OUTLINE_MAX_H];

// The picture's ink (w x h, RGB rows `stride` bytes apart, red channel read)
// grown by a disc of OUTLINE_RADIUS into outline_grown, padded to ow x oh.
static void grow_outline(const uint8_t *pixels, int32_t w, int32_t h, int32_t stride, int32_t ow, int32_t oh)
{
    uint8_t *grown = outline_grown;
    uint16_t *across = outline_across;
    // Grown by a disc: first each texel's distance to the nearest inked one
    // in its own row (capped past the radius), then a texel is covered when
    // some row within the radius has ink within the disc's width there.
    static constexpr int32_t FAR = OUTLINE_RADIUS + 1;
    for (int32_t y = 0; y < oh; ++y) {
        const int32_t py = y - OUTLINE_PAD;
        int32_t run = FAR;
        for (int32_t x = 0; x < ow; ++x) {
            const int32_t px = x - OUTLINE_PAD;
            const bool inked = py >= 0 && py < h && px >= 0 && px < w && pixels[py * stride + 3 * px] >= OUTLINE_INK;
            run = inked ? 0 : std::min(run + 1, FAR);
            across[y * ow + x] = uint16_t(run);
        }
        run = FAR;
        for (int32_t x = ow - 1; x >= 0; --x) {
            run = across[y * ow + x] == 0 ? 0 : std::min(run + 1, FAR);
            across[y * ow + x] = uint16_t(std::min<int32_t>(across[y * ow + x], run));
        }
    }
    for (int32_t y = 0; y < oh; ++y)
        for (int32_t x = 0; x < ow; ++x) {
            bool near = false;
            for (int32_t dy = -OUTLINE_RADIUS; dy <= OUTLINE_RADIUS && !near; ++dy) {
                if (y + dy < 0 || y + dy >= oh) continue;
                const int32_t dx = across[(y + dy) * ow + x];
                near = dx * dx + dy * dy <= OUTLINE_RADIUS * OUTLINE_RADIUS;
            }
            grown[y * ow + x] = near ? 255 : 0;
        }
}

// Binomial 1 4 6 4 1 blurs of outline_grown, across then down, zero beyond the
// edges, OUTLINE_BLUR_PASSES times.
static void blur_outline(int32_t ow, int32_t oh)
{
    uint8_t *grown = outline_grown;
    uint16_t *across = outline_across;
    static constexpr int32_t tap[5] = {1, 4, 6, 4, 1};
    for (int32_t pass = 0; pass < OUTLINE_BLUR_PASSES; ++pass) {
        for (int32_t y = 0; y < oh; ++y)
            for (int32_t x = 0; x < ow; ++x) {
                int32_t sum = 0;
                for (int32_t k = -2; k <= 2; ++k)
                    if (x + k >= 0 && x + k < ow) sum += tap[k + 2] * grown[y * ow + x + k];
                across[y * ow + x] = uint16_t(sum);
            }
        for (int32_t y = 0; y < oh; ++y)
            for (int32_t x = 0; x < ow; ++x) {
                int32_t sum = 0;
                for (int32_t k = -2; k <= 2; ++k)
                    if (y + k >= 0 && y + k < oh) sum += tap[k + 2] * across[(y + k) * ow + x];
                grown[y * ow + x] = uint8_t((sum + 128) / 256);
            }
    }
}

static void make_outline(GreetingSlot &slot, const char *key)
{
    const uint8_t *pixels = nullptr;
    int32_t w = 0, h = 0, stride = 0;
    ImageDecoder(&pixels, &w, &h, &stride, key);
    const int32_t ow = w + 2 * OUTLINE_PAD, oh = h + 2 * OUTLINE_PAD;
    grow_outline(pixels, w, h, stride, ow, oh);
    blur_outline(ow, oh);
    // Not under the letters themselves: they are added to the picture as it is.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t &m = outline_grown[(y + OUTLINE_PAD) * ow + x + OUTLINE_PAD];
            m = uint8_t((m * (255 - pixels[y * stride + 3 * x]) + 127) / 255);
        }
    glBindTexture(GL_TEXTURE_RECTANGLE, slot.outline);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_LUMINANCE, ow, oh, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, outline_grown);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

void blob_scene_setup()
{
    uint32_t names[BLOB_GREETINGS], outlines[BLOB_GREETINGS];
    glGenTextures(BLOB_GREETINGS, names);
    glGenTextures(BLOB_GREETINGS, outlines);
    for (int32_t i = 0; i < BLOB_GREETINGS; ++i) {
        GreetingSlot &slot = greetings[i];
        slot.texture = names[i];
        slot.outline = outlines[i];
        upload_rect_image(names[i], blob_greeting_keys[i], &slot.width, &slot.height);
        if (slot.width > BLOB_LOGO_MAX_WIDTH || slot.height > BLOB_LOGO_MAX_HEIGHT) {
            std::fputs("MAXLOGO\n", stderr);
            std::exit(1);
        }
        make_outline(slot, blob_greeting_keys[i]);
    }
    blob_make_lattice();
}

// How far BLOB_DARK_RAYS darkens a ray per knob unit: one KNOB_FULLth as a
// float (0.007874015718698502, not the double 1 / 127); the frames are pinned
// to it.
static constexpr double DARK_PER_KNOB_UNIT = double(1.0f / float(KNOB_FULL));
static_assert(DARK_PER_KNOB_UNIT == 0.007874015718698502);

// The background: a fan of sixteen rays about a point below and right of the
// centre, every odd ray darkened by BLOB_DARK_RAYS.
static void draw_sunburst(double u)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glShadeModel(GL_FLAT);

    const double dark = knobs.knob[BLOB_DARK_RAYS] * DARK_PER_KNOB_UNIT;
    glBegin(GL_TRIANGLE_FAN);
    glVertex3d(0.35, -0.4, 0.0);
    for (int i = 0; i <= 16; ++i) {
        const double theta = i * std::numbers::pi / 8.0 - 10.0 * std::numbers::pi * u;
        const double d = (i & 1) ? dark : 0.0;
        glColor3d((1.0 - d) * 0.9, (1.0 - d) * 0.53, (1.0 - d) * 0.3);
        glVertex3d(2.0 * std::cos(theta), 2.0 * std::sin(theta), 0.0);
    }
    glEnd();
}

// Every live quad as the two triangles (0, 1, 3) and (1, 2, 3), corners
// written out in draw order: 6 per quad.
static constexpr int32_t BLOB_TRIANGLE_VERTICES_MAX = 6 * SUBDIV_MAX_FACES;
static Vec3f blob_triangle_position[BLOB_TRIANGLE_VERTICES_MAX];
static Vec3f blob_triangle_normal[BLOB_TRIANGLE_VERTICES_MAX];

void blob_draw_quads()
{
    static constexpr int corner_order[6] = {0, 1, 3, 1, 2, 3};
    const SubdivMesh &m = subdiv_mesh;
    int32_t n = 0;
    for (int32_t f = 0; f < m.face_count; ++f) {
        const SubdivFace &face = m.faces[f];
        if (face.corner_count != 4) continue;
        for (int k : corner_order) {
            const SubdivVertex &v = m.vertices[face.corners[k]];
            blob_triangle_position[n] = v.position;
            blob_triangle_normal[n] = v.normal;
            ++n;
        }
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, blob_triangle_position);
    glNormalPointer(GL_FLOAT, 0, blob_triangle_normal);
    glDrawArrays(GL_TRIANGLES, 0, n);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void blob_mesh_draw(double u)
{
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_NORMALIZE);
    glDisable(GL_FOG);

    draw_sunburst(u);

    // Camera: BLOB_AIM_DOWN = BLOB_AIM_UP = 0 aim at the origin, full aims 40
    // below or 30 above it; BLOB_ROLL rolls the up vector.
    load_perspective(35.0, SCREEN_ASPECT_ABOVE);
    const double g = 1.0 - knob_unit(BLOB_AIM_DOWN), h = 1.0 - knob_unit(BLOB_AIM_UP);
    const double aim_y = -40.0 * (1.0 - 4.0 * g + 3.0 * g * g) + 30.0 * (1.0 - 4.0 * h + 3.0 * h * h);
    // The roll multiplies before it divides, in this order: the frames are pinned to it.
    const double roll = knobs.knob[BLOB_ROLL] * 1.5 * std::numbers::pi / KNOB_FULL;
    gluLookAt(0.0, 0.0, -40.0, 0.0, aim_y, 0.0, std::sin(-roll), std::cos(roll), 0.0);

    const float light_pos[4] = {20.0f, 20.0f, -40.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light_pos);
    glRotated(-3000.0 * u, 1.0, 0.0, 0.0);

    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 10.0f);
    glFogf(GL_FOG_END, 100.0f);
    glEnable(GL_FOG);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    glShadeModel(GL_SMOOTH);

    const float light_ambient[4] = {0.2f, 0.0f, 0.0f, 1.0f};
    const float light_diffuse[4] = {1.0f, 1.0f, 0.3f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, light_ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, light_diffuse);
    const float ambient[4] = {0.0f, 0.0f, 0.3f, 1.0f};
    const float diffuse[4] = {0.6f, 0.2f, 0.3f, 1.0f};
    const float specular[4] = {0.5f, 0.25f, 0.25f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 40.0f);

    blob_draw_quads();
}

// The sixteen logos, added twice (z = 0 and 0.5) for a slight double image.
static constexpr double greeting_layer_z[2] = {0.0, 0.5};

static void draw_greetings(double u)
{
    load_perspective(40.0, SCREEN_ASPECT);
    gluLookAt(0.0, 0.0, 40.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    glEnable(GL_TEXTURE_RECTANGLE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    // First every outline darkens what lies under it, so that no outline
    // falls on another logo's letters; then the logos are added. The mesh's
    // fog, still on, would weaken the outlines by a third: it is left out
    // for them and the logos keep it.
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    glColor3d(1.0, 1.0, 1.0);
    const bool fog = glIsEnabled(GL_FOG);
    glDisable(GL_FOG);
    for (int32_t i = 0; i < BLOB_GREETINGS; ++i) {
        const GreetingSlot &slot = greetings[i];
        const double x = greeting_x(i, u), y = greeting_y(i);
        const int32_t ow = slot.width + 2 * OUTLINE_PAD, oh = slot.height + 2 * OUTLINE_PAD;
        const double hw = 0.05 * ow, hh = 0.05 * oh;
        glBindTexture(GL_TEXTURE_RECTANGLE, slot.outline);
        glBegin(GL_QUADS);
        glTexCoord2i(0, 0);
        glVertex3d(x - hw, y - hh, 0.0);
        glTexCoord2i(ow, 0);
        glVertex3d(x + hw, y - hh, 0.0);
        glTexCoord2i(ow, oh);
        glVertex3d(x + hw, y + hh, 0.0);
        glTexCoord2i(0, oh);
        glVertex3d(x - hw, y + hh, 0.0);
        glEnd();
    }
    if (fog) glEnable(GL_FOG);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor3d(0.4, 0.4, 0.4);
    for (int32_t i = 0; i < BLOB_GREETINGS; ++i) {
        const GreetingSlot &slot = greetings[i];
        const double x = greeting_x(i, u), y = greeting_y(i);
        const double hw = 0.05 * slot.width, hh = 0.05 * slot.height;
        glBindTexture(GL_TEXTURE_RECTANGLE, slot.texture);
        glBegin(GL_QUADS);
        for (const double z : greeting_layer_z) {
            glTexCoord2i(0, 0);
            glVertex3d(x - hw, y - hh, z);
            glTexCoord2i(slot.width, 0);
            glVertex3d(x + hw, y - hh, z);
            glTexCoord2i(slot.width, slot.height);
            glVertex3d(x + hw, y + hh, z);
            glTexCoord2i(0, slot.height);
            glVertex3d(x - hw, y + hh, z);
        }
        glEnd();
    }
    glDisable(GL_TEXTURE_RECTANGLE);
}

void blob_build_mesh(double u)
{
    blob_fill_field(u);
    polygonize_indexed(blob_grid, BLOB_GRID_N, BLOB_ISO, {-24.0f, -16.0f, -16.0f}, {1.5f, 1.0f, 1.0f});
    catmull_clark_step();
}

void blob_scene_draw(double t)
{
    const double u = 0.015 * t;
    blob_build_mesh(u);
    blob_mesh_draw(u);
    draw_greetings(u);
    apply_glow();
}
