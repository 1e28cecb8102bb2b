// Projector room: a film projector on a table in a room hung with dark red
// curtains throws a live film onto a screen. The film is rendered every frame:
// a meadow of white flowers opening and closing in waves among layered grass
// (scenes/meadow.h), seen by a camera circling it, rendered into the
// lower-left 256 x 256 of the back buffer, aged with the old-film overlay
// (five wandering scratches that halve the picture, five dust hairs that
// darken it, a new dust pattern 25 times a second) and copied into film_tex.
// Then the room is drawn over the whole window with film_tex on the screen.
// The reel flanges turn (only their texture coordinates do, the rear reel 1.5
// times as fast as the front one), the lens glows with a light that flickers
// at 60 radians a second, and when the lens turns towards the viewer a flare
// is added: a six-pointed star, two rows of hexagonal ghosts on the line
// through the lens and a white-out.
//
// Units: world units of the room models, x from the projector towards the
// screen (the screen stands at x = 30), y up; the projector stands at the
// origin. t is the timeline's time in seconds; all motion is per second of t.
//
// Knobs: ProjectorKnob in scenes/projector.h (the room camera's yaw, pitch
// and dolly, the film camera's zoom) and scene_flag, the monochrome room.
//
// This file draws the film pass and the room with its machine; the overlay's
// scratches and hairs and the lens flare are scenes/projector_sprites.cpp's.
//
// Room camera: P = (0, 0, 10) is turned by the pitch in the y-z plane, then by
// the yaw in the x-z plane, and looks at (0, 2, 0); the dolly moves eye and
// target together along that view direction, so the view turns about the
// projector and then travels. The reel and flower pictures are stored bottom
// row first, as the 2-D textures take them.
#include "scenes/projector.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "gfx/array_batch.h"
#include "gfx/draw.h"
#include "gfx/image_store.h"
#include "gfx/models.h"
#include "gfx/precalc.h"
#include "scenes/scenes.h"
#include "gfx/screen.h"
#include "scenes/knobs.h"

uint32_t projector_textures[PROJECTOR_TEXTURE_COUNT];

int8_t flower_tilt[MEADOW_FILM_SIZE][MEADOW_FILM_SIZE][2];
int8_t flower_offset[MEADOW_FILM_SIZE][MEADOW_FILM_SIZE][2];
int8_t meadow_grid[MEADOW_FILM_SIZE][MEADOW_FILM_SIZE];
const MeadowField projector_meadow = {MEADOW_FILM_SIZE, &flower_tilt[0][0][0], &flower_offset[0][0][0],
                                      &meadow_grid[0][0], false};

static constexpr double PI = std::numbers::pi;

// The room camera (room_camera): the eye starts this far out on +z and looks
// at a point this high above the projector; the dolly's travel at full.
static constexpr double ROOM_CAMERA_DISTANCE = 10.0, ROOM_CAMERA_TARGET_Y = 2.0;
static constexpr double ROOM_DOLLY_FULL = 30.0;
static constexpr double ROOM_FOV_DEG = 40.0;

// The screen hangs in the plane x = ROOM_SCREEN_X, facing the projector.
static constexpr double ROOM_SCREEN_X = 30.0;

// The film's mid-plane on the machine (z): the rolls, their band and the lens
// sit on it; the flanges just outside the rolls' discs.
static constexpr double FILM_MID_Z = 0.339, FILM_HALF_WIDTH = 0.08;
static constexpr double ROLL_OUTER_Z = 0.419, ROLL_INNER_Z = 0.259;
static constexpr double FLANGE_OUTER_Z = 0.429, FLANGE_INNER_Z = 0.249;
static constexpr double LENS_X = 1.56, LENS_Y = 1.58, LENS_RADIUS = 0.25;

// The two reels: hub (x, y), the film roll's radius, the flanges' radius and
// how fast the flanges' pattern turns, as a multiple of REEL_SPIN_RATE.
struct Reel {
    double x, y, roll_radius, flange_radius, spin_factor;
};
static constexpr Reel REELS[2] = {
    {-3.574, 5.092, 0.8, 1.4, 1.5}, // rear
    {1.086, 5.408, 1.8, 1.9, 1.0},  // front
};
static constexpr double REEL_SPIN_RATE = -2.0;    // radians per second of t
static constexpr double LENS_FLICKER_RATE = 60.0; // radians per second of t

// The machine's materials (float, as the GL takes them): the shiny body, the
// grey of the rollers, the lens barrel and the flanges.
static constexpr float BODY_GREY = 0.3f, BODY_SHININESS = 50.0f;
static constexpr float MECHANISM_GREY = 0.5f;

// ---------------------------------------------------------------------------
// The arithmetic of the frame
RoomCamera room_camera(double yaw_knob, double pitch_knob, double dolly_knob)
{
    Vec3 p = {0.0, 0.0, ROOM_CAMERA_DISTANCE};
    rotate_pair(&p.y, &p.z, knob_scaled(pitch_knob, 2.0 * PI));
    rotate_pair(&p.x, &p.z, knob_scaled(yaw_knob, 2.0 * PI));
    Vec3 u = {-p.x, ROOM_CAMERA_TARGET_Y - p.y, -p.z};
    vec_normalize(&u);
    const double d = knob_scaled(dolly_knob, ROOM_DOLLY_FULL);
    return {{p.x + d * u.x, p.y + d * u.y, p.z + d * u.z}, {d * u.x, ROOM_CAMERA_TARGET_Y + d * u.y, d * u.z}};
}

double room_colour_grey(RoomColour colour)
{
    const double *c = ROOM_COLOURS[colour];
    return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
}

void room_colour_rgba(RoomColour colour, bool mono, float out[4])
{
    const double *c = ROOM_COLOURS[colour];
    const double g = room_colour_grey(colour);
    for (int k = 0; k < 3; ++k) out[k] = float(mono ? g : c[k]);
    out[3] = float(c[3]);
}

double meadow_noise(double a, double b) { return grid_noise(&meadow_grid[0][0], MEADOW_FILM_SIZE, a, b); }

// ---------------------------------------------------------------------------
// Set-up

static void build_reel_texture()
{
    static uint8_t red[REEL_IMAGE_SIZE * REEL_IMAGE_SIZE];
    for (int32_t i = 0; i < REEL_IMAGE_SIZE * REEL_IMAGE_SIZE; ++i) red[i] = quill_reel_image[3 * i];
    glBindTexture(GL_TEXTURE_2D, reel_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, REEL_IMAGE_SIZE, REEL_IMAGE_SIZE, 0, GL_ALPHA, GL_UNSIGNED_BYTE, red);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

static void build_film_texture()
{
    glBindTexture(GL_TEXTURE_2D, film_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, FILM_TEX_SIZE, FILM_TEX_SIZE, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

static void build_flower_texture()
{
    static uint8_t rgba[FLOWER_IMAGE_SIZE * FLOWER_IMAGE_SIZE * 4];
    flower_rgba(quill_flower_image, rgba);
    glBindTexture(GL_TEXTURE_2D, flower_tex);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, FLOWER_IMAGE_SIZE, FLOWER_IMAGE_SIZE, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void projector_setup()
{
    glGenTextures(PROJECTOR_TEXTURE_COUNT, projector_textures);
    upload_mipmapped_image(proj_body_tex, "proj_texture");
    build_reel_texture();
    build_film_texture();
    build_flower_texture();
    meadow_fill_tables(&flower_tilt[0][0][0], &flower_offset[0][0][0], &meadow_grid[0][0], MEADOW_FILM_SIZE);

    projector_sprites_setup();
}

// ---------------------------------------------------------------------------
// The frame

// Cosine and sine of the 65 angles k pi / 32 of the discs, rolls and lens;
// the last closes the ring.
struct DiscRim {
    double cos_t[65], sin_t[65];
};

static DiscRim make_disc_rim()
{
    DiscRim rim;
    for (int k = 0; k < 65; ++k) {
        rim.cos_t[k] = std::cos(k * PI / 32.0);
        rim.sin_t[k] = std::sin(k * PI / 32.0);
    }
    return rim;
}

static const DiscRim disc_rim = make_disc_rim();

static void set_room_material(RoomColour colour, bool mono)
{
    float c[4];
    room_colour_rgba(colour, mono, c);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, c);
}

// Pass 1: the meadow into the lower-left 256 x 256, aged and captured.
void projector_film_pass(double t, bool mono)
{
    glViewport(0, 0, FILM_TEX_SIZE, FILM_TEX_SIZE);
    set_material(GL_AMBIENT, 0.2f, 0.2f, 0.2f, 1.0f);
    set_material(GL_DIFFUSE, 0.8f, 0.8f, 0.8f, 1.0f);
    set_material(GL_SPECULAR, 0.0f, 0.0f, 0.0f, 1.0f);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    // Taken in whatever modelview the previous frame left (the overlays load
    // the identity): ten units above the eye.
    const float above[4] = {0.0f, 10.0f, 0.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, above);

    glClearColor(MEADOW_GROUND_RGB[0], MEADOW_GROUND_RGB[1], MEADOW_GROUND_RGB[2], 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.1f);
    glEnable(GL_TEXTURE_2D);

    meadow_camera(t, knobs.knob[PROJECTOR_FILM_ZOOM]);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // With GL_ALWAYS each head covers the ones drawn before it, yet still
    // writes depth for the grass.
    draw_meadow_flowers(projector_meadow, t, flower_tex);

    glDepthFunc(GL_LESS);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    draw_meadow_grass(MEADOW_FILM_SIZE / 2);
    glDisable(GL_ALPHA_TEST);

    if (!mono) film_overlay(false, t);
    glBindTexture(GL_TEXTURE_2D, film_tex);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, mono ? GL_RGB : GL_LUMINANCE, 0, 0, FILM_TEX_SIZE, FILM_TEX_SIZE, 0);
}

// The projector body carries its own texture coordinates, so it is drawn
// quad by quad rather than through draw_indexed_mesh.
static void draw_projector_body()
{
    const StaticModel &body = static_model(MODEL_PROJECTOR_BODY);
    array_batch_begin(ARRAY_NORMAL | ARRAY_TEXCOORD);
    array_begin(GL_QUADS);
    for (int32_t q = 0; q < body.quad_count; ++q) {
        for (int32_t k = 0; k < 4; ++k) {
            const MeshVertex &v = body.vertices[body.quads[4 * q + k]];
            const double *tc = body.quad_texcoords + 8 * q + 2 * k;
            array_normal(v.nx, v.ny, v.nz);
            array_texcoord(tc[0], tc[1]);
            array_vertex(v.px, v.py, v.pz);
        }
    }
    array_end();
    array_batch_end();
}

// The film wound on a reel: two discs and the band between them.
static void draw_film_roll(double x, double y, double r)
{
    for (double z : {ROLL_OUTER_Z, ROLL_INNER_Z}) {
        glPushMatrix();
        glTranslated(x, y, z);
        array_batch_begin(0);
        array_begin(GL_TRIANGLE_FAN);
        array_vertex(0.0, 0.0, 0.0);
        for (int k = 0; k < 65; ++k) array_vertex(r * disc_rim.cos_t[k], r * disc_rim.sin_t[k], 0.0);
        array_end();
        array_batch_end();
        glPopMatrix();
    }
    glPushMatrix();
    glTranslated(x, y, FILM_MID_Z);
    array_batch_begin(0);
    array_begin(GL_QUAD_STRIP);
    for (int k = 0; k < 65; ++k) {
        array_vertex(r * disc_rim.cos_t[k], r * disc_rim.sin_t[k], -FILM_HALF_WIDTH);
        array_vertex(r * disc_rim.cos_t[k], r * disc_rim.sin_t[k], FILM_HALF_WIDTH);
    }
    array_end();
    array_batch_end();
    glPopMatrix();
}

// One reel flange: a disc whose texture is turned by rho.
static void draw_flange(double x, double y, double z, double r, double rho, double normal_z)
{
    glPushMatrix();
    glTranslated(x, y, z);
    array_batch_begin(ARRAY_NORMAL | ARRAY_TEXCOORD);
    array_begin(GL_TRIANGLE_FAN);
    array_normal(0.0, 0.0, normal_z);
    array_texcoord(0.5, 0.5);
    array_vertex(0.0, 0.0, 0.0);
    for (int k = 0; k < 65; ++k) {
        const double theta = k * PI / 32.0;
        array_texcoord(0.5 + 0.5 * std::cos(theta + rho), 0.5 + 0.5 * std::sin(theta + rho));
        array_vertex(r * disc_rim.cos_t[k], r * disc_rim.sin_t[k], 0.0);
    }
    array_end();
    array_batch_end();
    glPopMatrix();
}

// The glowing lens; also measures the flare from the lens's modelview.
static void draw_lens(double flicker)
{
    const double g = 0.5 + 0.5 * flicker;
    glColor3d(g, g, g);
    glPushMatrix();
    glTranslated(LENS_X, LENS_Y, FILM_MID_Z);
    double modelview[16], projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    const LensFlare flare = lens_flare(modelview, projection);
    projector_flare = flare;
    glBegin(GL_TRIANGLE_FAN);
    glVertex3d(0.0, 0.0, 0.0);
    for (int k = 0; k < 65; ++k) glVertex3d(0.0, LENS_RADIUS * disc_rim.cos_t[k], LENS_RADIUS * disc_rim.sin_t[k]);
    glEnd();
    glPopMatrix();
}

static void draw_screen()
{
    // The screen's edges in room units, 127ths of the knob scale: -337.5,
    // 922.5, -814.5 and 865.5 over 127 (far_z written out: it is the double
    // one step below 865.5 / 127.0, and the frames are pinned to it).
    static constexpr double bottom = -337.5 / 127.0, top = 922.5 / 127.0;
    static constexpr double near_z = -814.5 / 127.0, far_z = 6.814960629921259;
    static_assert(bottom == -2.65748031496063 && top == 7.2637795275590555 && near_z == -6.413385826771654);
    glColor3d(1.0, 1.0, 1.0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, film_tex);
    array_batch_begin(ARRAY_TEXCOORD);
    array_begin(GL_QUADS);
    array_texcoord(0.0, 0.0);
    array_vertex(ROOM_SCREEN_X, bottom, near_z);
    array_texcoord(0.0, 1.0);
    array_vertex(ROOM_SCREEN_X, top, near_z);
    array_texcoord(1.0, 1.0);
    array_vertex(ROOM_SCREEN_X, top, far_z);
    array_texcoord(1.0, 0.0);
    array_vertex(ROOM_SCREEN_X, bottom, far_z);
    array_end();
    array_batch_end();
    glDisable(GL_TEXTURE_2D);
}

// The room camera for the frame, and the lamp at the eye, its brightness
// flickering with the lens.
static void set_room_view(double flicker)
{
    load_perspective(ROOM_FOV_DEG, SCREEN_ASPECT);
    const RoomCamera cam =
        room_camera(knobs.knob[PROJECTOR_YAW], knobs.knob[PROJECTOR_PITCH], knobs.knob[PROJECTOR_DOLLY]);
    gluLookAt(cam.eye.x, cam.eye.y, cam.eye.z, cam.target.x, cam.target.y, cam.target.z, 0.0, 1.0, 0.0);

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    const float at_eye[4] = {float(cam.eye.x), float(cam.eye.y), float(cam.eye.z), 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, at_eye);
    const float lamp = float(0.4 + 0.1 * flicker);
    const float lamp_diffuse[4] = {lamp, lamp, lamp, 1.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lamp_diffuse);
}

// The projector and its mechanism, shiny: body, arms, rollers, bracket, the
// film strips and rolls, then the turning flanges.
static void draw_machine(double spin, bool mono)
{
    glBindTexture(GL_TEXTURE_2D, proj_body_tex);
    set_material(GL_AMBIENT_AND_DIFFUSE, BODY_GREY, BODY_GREY, BODY_GREY, 0.0f);
    set_material(GL_SPECULAR, 1.0f, 1.0f, 1.0f, 0.0f);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, BODY_SHININESS);
    draw_projector_body();
    glDisable(GL_TEXTURE_2D);

    set_room_material(ROOM_ARM, mono);
    draw_static_model(MODEL_REEL_ARM_REAR);
    draw_static_model(MODEL_REEL_ARM_FRONT);
    set_material(GL_AMBIENT_AND_DIFFUSE, MECHANISM_GREY, MECHANISM_GREY, MECHANISM_GREY, 0.0f);
    draw_static_model(MODEL_ROLLER_SMALL);
    draw_static_model(MODEL_ROLLER_LARGE);
    draw_static_model(MODEL_LENS_BARREL);
    set_room_material(ROOM_BRACKET, mono);
    draw_static_model(MODEL_BRACKET);
    glDisable(GL_LIGHTING);
    glColor3d(0.0, 0.0, 0.0);
    draw_static_model(MODEL_FILM_STRIP_LOWER);
    draw_static_model(MODEL_FILM_STRIP_UPPER);

    for (const Reel &reel : REELS) draw_film_roll(reel.x, reel.y, reel.roll_radius);

    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, reel_tex);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.2f);
    set_material(GL_AMBIENT_AND_DIFFUSE, MECHANISM_GREY, MECHANISM_GREY, MECHANISM_GREY, 1.0f);
    for (const Reel &reel : REELS) {
        const double rho = reel.spin_factor * spin;
        draw_flange(reel.x, reel.y, FLANGE_OUTER_Z, reel.flange_radius, rho, 1.0);
        draw_flange(reel.x, reel.y, FLANGE_INNER_Z, reel.flange_radius, rho, -1.0);
    }
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
}

// The room: table and curtains, the curtains matte, and the screen's border.
static void draw_room(bool mono)
{
    set_room_material(ROOM_TABLE, mono);
    draw_static_model(MODEL_TABLE);
    set_room_material(ROOM_CURTAIN, mono);
    set_material(GL_SPECULAR, 0.0f, 0.0f, 0.0f, 0.0f);
    for (int32_t m = MODEL_CURTAIN_1; m <= MODEL_CURTAIN_6; ++m) draw_static_model(ModelId(m));
    glDisable(GL_LIGHTING);
    glColor3d(0.05, 0.05, 0.05);
    draw_static_model(MODEL_SCREEN_BORDER);
}

// Pass 2: the room over the whole window.
void projector_room_pass(double t, bool mono)
{
    glViewport(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    const double spin = REEL_SPIN_RATE * t;
    const double flicker = 0.5 + 0.5 * std::sin(LENS_FLICKER_RATE * t);
    set_room_view(flicker);

    float clear[4];
    room_colour_rgba(ROOM_CLEAR, mono, clear);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);

    draw_machine(spin, mono);
    draw_room(mono);
    draw_lens(flicker);
    if (mono) film_overlay(true, t);
    draw_screen();
}

void projector_draw(double t)
{
    const bool mono = knobs.scene_flag != 0;
    projector_film_pass(t, mono);
    projector_room_pass(t, mono);
    projector_post_pass();
}
