// Sketch: a disc of colours turning in a warm light before a dusk sky. The
// disc's rim runs once round the hue wheel and its centre is white; it spins
// about its own axis and rocks slowly, lit from the upper left, so that its
// face brightens and darkens as it tilts.
//
// Inputs: the knobs of SketchKnob (scenes/sketch.h): SKETCH_GLOW sets the
// light from a quarter of full to full, SKETCH_FLASH adds white over the
// frame; t (seconds) spins and rocks the disc.
//
// Units: the sky fills the window's [-1, 1] square, dark blue at the bottom
// to rose at the top. The disc has radius 1 and is 0.2 thick, at the origin,
// seen from 4 units down the z axis; its faces are triangle fans of RIM_STEPS
// steps. Sky and disc are display lists built by sketch_setup, so a frame is
// the same whatever the driver's vertex buffer held before it.
#include "scenes/sketch.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gfx/draw.h"
#include "gfx/screen.h"
#include "scenes/knobs.h"
#include "scenes/scenes.h"

static constexpr int32_t RIM_STEPS = 96;
static constexpr double RADIUS = 1.0, HALF_THICKNESS = 0.1;
static constexpr double SPIN_DEG_PER_SEC = 40.0, ROCK_DEG = 30.0, ROCK_RATE = 0.7; // rock: radians of phase a second
static uint32_t sky_list, disc_list;

Vec3 sketch_hue(double h)
{
    const double x = 6.0 * (h - std::floor(h)); // 0..6, a primary at 0, 2 and 4
    const auto channel = [x](double primary) {
        const double d = std::min(std::fabs(x - primary), 6.0 - std::fabs(x - primary));
        return std::clamp(2.0 - d, 0.0, 1.0);
    };
    return {channel(0.0), channel(2.0), channel(4.0)};
}

static void draw_sky()
{
    glBegin(GL_QUADS);
    glColor3d(0.08, 0.10, 0.30);
    glVertex2d(-1.0, -1.0);
    glVertex2d(1.0, -1.0);
    glColor3d(0.85, 0.45, 0.40);
    glVertex2d(1.0, 1.0);
    glVertex2d(-1.0, 1.0);
    glEnd();
}

// Both faces (white centre, hue-wheel rim) and the darker rim band between them.
static void draw_disc()
{
    for (const double side : {1.0, -1.0}) {
        glNormal3d(0.0, 0.0, side);
        glBegin(GL_TRIANGLE_FAN);
        glColor3d(1.0, 1.0, 1.0);
        glVertex3d(0.0, 0.0, side * HALF_THICKNESS);
        for (int32_t i = 0; i <= RIM_STEPS; ++i) {
            const int32_t k = side > 0.0 ? i : RIM_STEPS - i; // counter-clockwise seen from its own side
            const double a = 2.0 * std::numbers::pi * k / RIM_STEPS;
            const Vec3 c = sketch_hue(double(k) / RIM_STEPS);
            glColor3d(c.x, c.y, c.z);
            glVertex3d(RADIUS * std::cos(a), RADIUS * std::sin(a), side * HALF_THICKNESS);
        }
        glEnd();
    }
    glBegin(GL_QUAD_STRIP);
    for (int32_t i = 0; i <= RIM_STEPS; ++i) {
        const double a = 2.0 * std::numbers::pi * i / RIM_STEPS;
        const Vec3 c = sketch_hue(double(i) / RIM_STEPS);
        glColor3d(0.6 * c.x, 0.6 * c.y, 0.6 * c.z);
        glNormal3d(std::cos(a), std::sin(a), 0.0);
        glVertex3d(RADIUS * std::cos(a), RADIUS * std::sin(a), HALF_THICKNESS);
        glVertex3d(RADIUS * std::cos(a), RADIUS * std::sin(a), -HALF_THICKNESS);
    }
    glEnd();
}

void sketch_setup()
{
    sky_list = glGenLists(2);
    disc_list = sky_list + 1;
    glNewList(sky_list, GL_COMPILE);
    draw_sky();
    glEndList();
    glNewList(disc_list, GL_COMPILE);
    draw_disc();
    glEndList();
}

void sketch_draw(double t)
{
    // The sky, in window coordinates, unlit.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glCallList(sky_list);

    // The disc: one white light from the upper left, the vertex colours as
    // the material, depth-tested against itself only.
    glClear(GL_DEPTH_BUFFER_BIT);
    load_perspective(45.0, SCREEN_ASPECT);
    gluLookAt(0.0, 0.0, 4.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    const float level = float(0.25 + 0.75 * knob_unit(SKETCH_GLOW));
    const float from_upper_left[] = {-2.0f, 3.0f, 4.0f, 0.0f};
    const float diffuse[] = {level, level, level, 1.0f};
    const float ambient[] = {0.15f, 0.15f, 0.2f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, from_upper_left);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glRotated(ROCK_DEG * std::sin(ROCK_RATE * t), 1.0, 0.0, 0.0);
    glRotated(SPIN_DEG_PER_SEC * t, 0.0, 0.0, 1.0);
    glCallList(disc_list);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);

    add_white(knob_unit(SKETCH_FLASH));
}
