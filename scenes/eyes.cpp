// Eyes and double helix: in a dark, fogged space with a hundred twinkling
// points, either a twisted double helix with two-tone crossbars streams
// towards the viewer, or a grid of twelve eyeballs looks about and blinks.
// Over both floats a coloured haze of large additive textured discs; the
// glow and a fade finish the frame.
//
// Inputs: t in seconds from the timeline, and the knobs: EyesKnob in
// scenes/eyes.h (the haze's level and zoom, the camera, helix or eyes, the
// fade) and scene_flag, the palette.
// The camera looks from (x, y, 26) at the origin; the whole world then pitches
// and yaws slowly (scene_pitch, scene_yaw, degrees), and the haze, which has
// its own fixed camera and zoom, turns with it.
//
// The helix is scenes/eyes_helix.cpp's.
//
// The eyes. Each eye looks along +z: pupil (unlit black fan), iris (a shallow
// dish textured with the fibre strokes, t = 0 at its inner edge so the fibres
// radiate outwards), an additive specular gloss and cornea bulge, the white
// (a sphere of radius sqrt 5 about (0, 0, -1)) and two lids, dark shells just
// outside the white, turned about the eye's x axis by 90 + L and -90 - L
// degrees, which meet when the opening L is 0. The iris sits behind a polygon
// offset so the gloss drawn over it always wins the depth test.
//
// The fibre textures are drawn at set-up into the corner of the back buffer:
// 2000 faint curved strokes added up and copied out, violet for [1] and red
// for [2]; their first texture row is the strokes' roots.
#include "scenes/eyes.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "gfx/draw.h"
#include "gfx/image_store.h"
#include "scenes/scenes.h"
#include "gfx/screen.h"
#include "scenes/knobs.h"

using std::numbers::pi;

uint32_t eyes_tex[3];
uint8_t base_sequence[EYES_BASE_COUNT];
// Degrees; set at the start of each frame, read by the haze.
static double scene_pitch, scene_yaw;

// The camera at rest (EYES_CAMERA_X and EYES_CAMERA_Y at 0), which is also
// where the haze's own camera stays, and the field of view of both at rest.
static constexpr Vec3 EYES_CAMERA_REST = {-8.0, 3.0, 26.0};
static constexpr double EYES_FOV_DEG = 40.0;

// ---------------------------------------------------------------------------
// Set-up

// 2000 strokes rising from the bottom of the 64 x 64 corner, continuing the
// shared random stream: x0 in [-1, 1), height s^2 up to 0.9155, a slight
// sideways bow to the left or right.
static void draw_strokes()
{
    for (int stroke = 0; stroke < 2000; ++stroke) {
        const int32_t n1 = rand_next(), n2 = rand_next(), n3 = rand_next();
        const double x0 = (n1 % 1000) * 0.002 - 1.0;
        const double s = (n2 % 1000) * 0.001;
        const double sign = (n3 & 1) ? 1.0 : -1.0;
        glBegin(GL_LINE_STRIP);
        for (int i = 0; i < 16; ++i)
            glVertex3d(x0 + 0.02 * sign * std::sin(i * pi / 32.0), (std::exp(0.0433125 * i) - 1.0) * s * s, 0.0);
        glEnd();
    }
}

static void copy_corner_to(uint32_t tex)
{
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, EYES_STROKE_TEX_SIZE, EYES_STROKE_TEX_SIZE, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 nullptr);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, EYES_STROKE_TEX_SIZE, EYES_STROKE_TEX_SIZE, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

void eyes_setup()
{
    glGenTextures(3, eyes_tex);
    upload_mipmapped_image(eyes_tex[0], "eyes_haze");

    glViewport(0, 0, EYES_STROKE_TEX_SIZE, EYES_STROKE_TEX_SIZE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);

    rand_reset();
    glColor3d(0.04, 0.01, 0.09);
    draw_strokes();
    copy_corner_to(eyes_tex[1]);

    glClear(GL_COLOR_BUFFER_BIT);
    glColor3d(0.05, 0.0, 0.0);
    draw_strokes();
    glDisable(GL_BLEND);
    copy_corner_to(eyes_tex[2]);

    rand_reset();
    for (uint8_t &b : base_sequence) b = uint8_t(rand_next() & 3);
}

double eye_lid_opening(int32_t c, int32_t r, double t)
{
    const int32_t s1 = (c + 1) * (r + 17);
    const double b = 4.0 * std::sin(double(s1)) + 0.4 * t;
    const double f = b - std::floor(b);
    return f < 0.2 ? 22.0 * std::fabs(std::cos(5.0 * pi * f)) : 22.0;
}

// Drawing pieces

static void vertex(const Vec3 &p) { glVertex3d(p.x, p.y, p.z); }
static void normal(const Vec3 &n) { glNormal3d(n.x, n.y, n.z); }

// Sixteen (or, for the lids, thirty-two) triangle strips once around the z
// axis, rows first..last; strip j pairs the angles j and j + 1 steps.
// row(i, theta, &p, &n) gives a vertex and its normal; textured rows also get
// the iris coordinates (0.2 j, 0.05 i).
template <typename Row>
static void eye_band(int strips, int first, int last, bool textured, Row row)
{
    const double step = 2.0 * pi / strips;
    for (int j = 0; j < strips; ++j) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = first; i <= last; ++i)
            for (int e = 0; e < 2; ++e) {
                Vec3 p, nv;
                row(i, (j + e) * step, &p, &nv);
                normal(nv);
                if (textured) glTexCoord2d(0.2 * (j + e), 0.05 * i);
                vertex(p);
            }
        glEnd();
    }
}

// The lids' radius: sqrt 5 + 0.2, written out as the double the frames are
// pinned to (std::sqrt is not a constant expression).
static constexpr double EYES_LID_RADIUS = 2.43606797749979;

// Dark shell of radius sqrt 5 + 0.2 about (0, 0, -1), rows 0..last, turned
// by `turn` degrees about the eye's x axis through the centre.
static void eye_lid(int last, double turn)
{
    const double radius = EYES_LID_RADIUS;
    glPushMatrix();
    glTranslated(0.0, 0.0, -1.0);
    glRotated(turn, 1.0, 0.0, 0.0);
    glTranslated(0.0, 0.0, 1.0);
    eye_band(32, 0, last, false, [radius](int i, double th, Vec3 *p, Vec3 *nv) {
        const double b = i * pi / 20.0;
        *p = {radius * std::sin(b) * std::cos(th), radius * std::sin(b) * std::sin(th), radius * std::cos(b) - 1.0};
        *nv = {p->x, p->y, radius * std::cos(b)};
    });
    glPopMatrix();
}

// The eye's pupil: an unlit black fan.
static void draw_pupil()
{
    glDisable(GL_LIGHTING);
    glColor3d(0.0, 0.0, 0.0);
    glBegin(GL_TRIANGLE_FAN);
    glVertex3d(0.0, 0.0, 0.5);
    for (int i = 0; i <= 8; ++i) glVertex3d(std::cos(i * pi / 4.0), std::sin(i * pi / 4.0), 0.8);
    glEnd();
}

// Iris: a shallow dish from radius 0.46 to 1.02, fibres radiating out, in the
// palette's fibre texture.
static void draw_iris()
{
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, eyes_tex[1 + knobs.scene_flag]);
    set_material(GL_AMBIENT, 0.1, 0.1, 0.1, 0.0);
    set_material(GL_DIFFUSE, 0.7, 0.7, 0.7, 0.0);
    set_material(GL_SPECULAR, 0.5, 0.5, 0.5, 1.0);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 20.0f);
    eye_band(16, 0, 20, true, [](int i, double th, Vec3 *p, Vec3 *nv) {
        const double phi = (0.3 + 0.035 * i) * pi / 2.0;
        const double rho = 1.02 * std::sin(phi);
        *p = {rho * std::cos(th), rho * std::sin(th), 1.0 - 0.2 * 1.02 * std::cos(phi)};
        *nv = {-p->x, -p->y, 1.0 + 0.2 * 1.02 * std::cos(phi)};
    });
}

// Gloss over the iris, then the cornea, an additive bulge in front of it.
static void draw_gloss_and_cornea()
{
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    set_material(GL_AMBIENT, 0.0, 0.0, 0.0, 0.0);
    set_material(GL_DIFFUSE, 0.0, 0.0, 0.0, 0.0);
    set_material(GL_SPECULAR, 0.5, 0.5, 0.5, 1.0);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 20.0f);
    eye_band(16, 0, 20, false, [](int i, double th, Vec3 *p, Vec3 *nv) {
        const double phi = (0.3 + 0.035 * i) * pi / 2.0;
        const double rho = std::sin(phi);
        *p = {rho * std::cos(th), rho * std::sin(th), 1.0 - 0.2 * std::cos(phi)};
        *nv = {-p->x, -p->y, 1.0 + 0.2 * std::cos(phi)};
    });

    glDepthMask(GL_FALSE);
    set_material(GL_AMBIENT, 0.1, 0.1, 0.1, 0.0);
    set_material(GL_DIFFUSE, 0.05, 0.05, 0.05, 0.0);
    set_material(GL_SPECULAR, 1.0, 1.0, 1.0, 1.0);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 80.0f);
    eye_band(16, 0, 20, false, [](int m, double th, Vec3 *p, Vec3 *nv) {
        const double psi = m * pi / 40.0;
        *p = {std::sin(psi) * std::cos(th), std::sin(psi) * std::sin(th), 1.0 + 0.2 * std::cos(psi)};
        *nv = *p;
    });
    glDepthMask(GL_TRUE);
}

// White: sphere of radius sqrt 5 about (0, 0, -1), iris rim to equator; then
// the lids, opened by `lid` degrees.
static void draw_white_and_lids(double lid)
{
    glDisable(GL_BLEND);
    set_material(GL_AMBIENT, 0.6, 0.2, 0.2, 0.0);
    set_material(GL_DIFFUSE, 0.8, 0.8, 0.6, 0.0);
    set_material(GL_SPECULAR, 0.0, 0.0, 0.0, 1.0);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 10.0f);
    eye_band(16, 3, 10, false, [](int i, double th, Vec3 *p, Vec3 *nv) {
        const double b = i * pi / 20.0, r5 = std::sqrt(5.0);
        *p = {r5 * std::sin(b) * std::cos(th), r5 * std::sin(b) * std::sin(th), r5 * std::cos(b) - 1.0};
        *nv = {p->x, p->y, r5 * std::cos(b)};
    });

    set_material(GL_AMBIENT, 0.0, 0.0, 0.0, 0.0);
    set_material(GL_DIFFUSE, 0.04, 0.01, 0.05, 0.0);
    set_material(GL_SPECULAR, 0.1, 0.1, 0.1, 1.0);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 10.0f);
    eye_lid(10, lid + 90.0);
    eye_lid(11, -90.0 - lid);
}

// The eye in column c, row r of the grid: placed, turned to look about, and
// drawn from the pupil outwards.
static void draw_eye(int32_t c, int32_t r, double t)
{
    const int32_t s2 = (c + 11) * (r + 3), s3 = (c - 1) * (r + 4), s4 = (c + 7) * (r + 14);
    const double lid = eye_lid_opening(c, r, t);
    const double w = 7.0 * std::cos(double(s2));
    const double z = 100.0 * (w - std::floor(w)) - 90.0;

    glPushMatrix();
    glTranslated(5.0 * c - 10.0, 6.0 * r - 6.0, z);
    glRotated(20.0 * std::sin((std::sin(double(s3)) + 1.2) * t), 0.0, 1.0, 0.0);
    glRotated(20.0 * std::sin((std::sin(double(s4)) + 1.2) * t) + 10.0, 1.0, 0.0, 0.0);

    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glPolygonOffset(0.0f, 10.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_TEXTURE_2D);

    draw_pupil();
    draw_iris();
    draw_gloss_and_cornea();
    draw_white_and_lids(lid);
    glPopMatrix();
}

void haze_disc(double s, double t0)
{
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    const double v = std::fabs(m[10]) * (0.1 + knob_scaled(knobs.knob[EYES_HAZE_LEVEL], 0.9));
    glBegin(GL_TRIANGLE_FAN);
    if (knobs.scene_flag == 1) glColor3d(v, 0.6 * v, 0.3 * v);
    else glColor3d(0.8 * v, 0.5 * v, v);
    glTexCoord2d(s, t0);
    glVertex3d(0.0, 0.0, 0.0);
    glColor3d(0.0, 0.0, 0.0);
    for (int i = 0; i <= 10; ++i) {
        const double a = i * 2.0 * pi / 10.0;
        glTexCoord2d(s + 1.8 * std::cos(a), t0 + 1.8 * std::sin(a));
        glVertex3d(30.0 * std::cos(a), 30.0 * std::sin(a), 0.0);
    }
    glEnd();
}

// Three rings of seven discs about the origin, seen through the haze's own
// camera and turned with the scene.
static void draw_haze()
{
    load_perspective(EYES_FOV_DEG - knob_scaled(knobs.knob[EYES_HAZE_ZOOM], 30.0), SCREEN_ASPECT);
    const Vec3 eye = EYES_CAMERA_REST;
    gluLookAt(eye.x, eye.y, eye.z, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    glRotated(scene_pitch, 1.0, 0.0, 0.0);
    glRotated(scene_yaw, 0.0, 1.0, 0.0);

    glBindTexture(GL_TEXTURE_2D, eyes_tex[0]);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 30.0f);
    glFogf(GL_FOG_END, 80.0f);
    glEnable(GL_FOG);

    for (int i = 0; i < 7; ++i) {
        const double turn = i * 360.0 / 7.0;
        glPushMatrix();
        glRotated(turn, 1.0, 0.0, 0.0);
        haze_disc(std::sin(27.0 * i), std::cos(13.0 * i));
        glPopMatrix();
        glPushMatrix();
        glRotated(turn, 0.0, 1.0, 0.0);
        haze_disc(std::cos(7.0 * i), std::sin(14.0 * i));
        glPopMatrix();
        glPushMatrix();
        glRotated(90.0, 1.0, 0.0, 0.0);
        glRotated(turn, 0.0, 1.0, 0.0);
        haze_disc(std::cos(7.0 * i), std::sin(14.0 * i));
        glPopMatrix();
    }
}

// ---------------------------------------------------------------------------
// Frame

void eyes_draw(double t)
{
    glViewport(0, 0, screen_width, screen_height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_pitch = 20.0 * std::sin(0.2 * t) - 1.0;
    scene_yaw = 20.0 * std::cos(0.3 * t) - 10.0;

    load_perspective(EYES_FOV_DEG, SCREEN_ASPECT);
    const Vec3 eye = {EYES_CAMERA_REST.x + knob_scaled(knobs.knob[EYES_CAMERA_X], 24.0),
                      EYES_CAMERA_REST.y - knob_scaled(knobs.knob[EYES_CAMERA_Y], 30.0), EYES_CAMERA_REST.z};
    gluLookAt(eye.x, eye.y, eye.z, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);

    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 30.0f);
    glFogf(GL_FOG_END, 80.0f);
    glEnable(GL_FOG);
    const GLfloat light_pos[4] = {-10.0f, 10.0f, 10.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light_pos);

    glRotated(scene_pitch, 1.0, 0.0, 0.0);
    glRotated(scene_yaw, 0.0, 1.0, 0.0);

    // A hundred twinkling points.
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glBegin(GL_POINTS);
    for (int k = 0; k < 100; ++k) {
        const double g = std::fmax(0.0, 0.5 * std::sin(49.0 * k + t));
        glColor3d(g, g, g);
        glVertex3d(10.0 * std::sin(68.0 + 17.0 * k), 10.0 * std::cos(117.0 + 13.0 * k),
                   10.0 * std::sin(4680.0 + 117.0 * k) - 20.0);
    }
    glEnd();

    if (!eyes_show_grid(knobs.knob[EYES_HELIX_START])) {
        draw_helix(t);
    } else {
        for (int32_t c = 0; c < 4; ++c)
            for (int32_t r = 0; r < 3; ++r) draw_eye(c, r, t);
    }

    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    draw_haze();
    glDepthMask(GL_TRUE);

    apply_glow();
    fade_to_black(knob_scaled(knobs.knob[EYES_FADE], 0.8));
}
