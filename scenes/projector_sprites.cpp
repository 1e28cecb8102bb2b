// The projector room's sprites: the old film's scratches and dust hairs, and
// the lens flare's star and ghosts. Their textures are drawn at set-up, their
// arithmetic needs no GL, and they are drawn over the film and over the
// finished frame (scenes/projector.cpp draws the rest of the room).
//
// Flare: with the modelview translated to the lens, its element m[2] is the
// eye-space z of the model x axis, the projector's axis: 1 when the lens looks
// straight at the viewer, 0.5 at 60 degrees off. The strength 2 (m[2] - 0.5),
// never negative, scales the star, the ghosts and the white-out. The lens
// centre is projected to window pixels (relative to the centre); the ghosts
// sit at c q (X + 100) - 100, c q Y for c = -10, -8, ..., 8 and two row
// factors q, so they run along a line through the window centre region and
// swing across the screen as the lens moves.
//
// The sprites (hairs, disc, bars, ghost hexagon, star) are drawn once by the
// set-up with the GL itself in the corner of the back buffer and copied into
// textures: the star is forty soft bars and forty soft discs along each of
// three rays 60 degrees apart, summed additively. Textures are 2-D, their
// row 0 at the bottom.
#include "scenes/projector.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "gfx/array_batch.h"
#include "gfx/draw.h"
#include "gfx/screen.h"

LensFlare projector_flare;

static constexpr double PI = std::numbers::pi;

// Half the size of the flare's star, in window pixels.
static constexpr double FLARE_STAR_HALF_SIZE = 190.0;

// ---------------------------------------------------------------------------
// The arithmetic of the frame

uint16_t film_step(uint16_t h) { return uint16_t(h * 131u + 673u); }

void make_hair_paths(HairPath out[FILM_HAIRS])
{
    uint16_t h = 1324;
    for (int32_t k = 0; k < FILM_HAIRS; ++k) {
        HairPath &p = out[k];
        h = film_step(h);
        p.grey = (h % 100) * 0.01;
        double x = 0.0, y = 0.0;
        p.x[0] = p.y[0] = 0.0;
        for (int32_t n = 1; n < HAIR_PATH_POINTS; ++n) {
            h = film_step(h);
            x = std::fmin(100.0, std::fmax(-100.0, x + (h % 160) - 80));
            h = film_step(h);
            y = std::fmin(100.0, std::fmax(-100.0, y + (h % 160) - 80));
            p.x[n] = x;
            p.y[n] = y;
        }
    }
}

uint8_t disc_value(double r)
{
    if (r < 0.8) return 255;
    if (r > 1.0) return 0;
    return uint8_t(int32_t(255.0 - 1275.0 * (r - 0.8)));
}

uint8_t disc_texel(int32_t u, int32_t v) { return disc_value(std::hypot(u / 32.0, v / 32.0)); }

void film_dust(double t, bool whole_frame, DustHair out[FILM_HAIRS])
{
    uint16_t h = uint16_t(int64_t(25.0 * t) % 65536);
    for (int32_t k = 0; k < FILM_HAIRS; ++k) {
        h = film_step(h);
        out[k].tex = h % 5;
        h = film_step(h);
        out[k].x = ((h % 1000) - 500) / 480.0;
        h = film_step(h);
        out[k].y = ((h % 1000) - 500) / 480.0;
        h = film_step(h);
        out[k].e = 0.1 + 0.05 * std::sin(double(h));
        if (whole_frame) out[k].e *= 0.5;
    }
}

void film_scratch(int32_t i, double t, bool whole_frame, double *centre, double *half_width)
{
    static constexpr double base_x[5] = {-0.6, -0.1, 0.2, 0.7, -0.93};
    const double f1 = ((i + 1) * (i + 4)) % 5 + 1;
    const double f2 = ((i + 3) * (i + 7)) % 5 + 1;
    *centre = base_x[i] + 0.03 * std::sin(f1 * t);
    *half_width = (whole_frame ? 0.002 : 0.005) * (0.5 + 0.5 * std::sin(f2 * t));
}

double flare_strength_from(double m2) { return 2.0 * std::fmax(0.0, m2 - 0.5); }

LensFlare lens_flare(const double modelview[16], const double projection[16])
{
    const GLint viewport[4] = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    double wx, wy, wz;
    if (gluProject(0.0, 0.0, 0.0, modelview, projection, viewport, &wx, &wy, &wz) == GL_FALSE) return {0.0, 0.0, 0.0};
    return {flare_strength_from(modelview[2]), wx - SCREEN_WIDTH / 2, wy - SCREEN_HEIGHT / 2};
}

// ---------------------------------------------------------------------------
// Set-up

static void load_ortho(double half_w, double half_h)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-half_w, half_w, -half_h, half_h, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Defines tex as size x size with no data (internal format `components`,
// source format `source`), sets linear minification and copies the pixels at
// the window origin into it as `copy_format`.
static void capture_corner(uint32_t tex, int32_t size, GLint components, GLenum source, GLenum copy_format)
{
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, components, size, size, 0, source, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, copy_format, 0, 0, size, size, 0);
}

// One quad centred at (x, y) with half-size s, texture corners (0,0)..(0,1).
static void sprite_quad(double x, double y, double s)
{
    glTexCoord2i(0, 0);
    glVertex2d(x - s, y - s);
    glTexCoord2i(1, 0);
    glVertex2d(x + s, y - s);
    glTexCoord2i(1, 1);
    glVertex2d(x + s, y + s);
    glTexCoord2i(0, 1);
    glVertex2d(x - s, y + s);
}

// The same sprite into an open array batch with texture coordinates.
static void sprite_quad_array(double x, double y, double s)
{
    array_texcoord(0.0, 0.0);
    array_vertex(x - s, y - s, 0.0);
    array_texcoord(1.0, 0.0);
    array_vertex(x + s, y - s, 0.0);
    array_texcoord(1.0, 1.0);
    array_vertex(x + s, y + s, 0.0);
    array_texcoord(0.0, 1.0);
    array_vertex(x - s, y + s, 0.0);
}

// Five random walks drawn as anti-aliased line strips, one per texture.
static void build_hair_textures()
{
    glViewport(0, 0, 64, 64);
    load_ortho(100.0, 100.0);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(1.0f);
    HairPath paths[FILM_HAIRS];
    make_hair_paths(paths);
    for (int32_t k = 0; k < FILM_HAIRS; ++k) {
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3d(paths[k].grey, paths[k].grey, paths[k].grey);
        glBegin(GL_LINE_STRIP);
        for (int32_t n = 0; n < HAIR_PATH_POINTS; ++n) glVertex3d(paths[k].x[n], paths[k].y[n], 0.0);
        glEnd();
        capture_corner(hair_tex[k], 64, GL_LUMINANCE, GL_LUMINANCE, GL_LUMINANCE);
    }
}

static void build_disc_texture()
{
    static uint8_t disc[64 * 64];
    for (int32_t v = -32; v < 32; ++v)
        for (int32_t u = -32; u < 32; ++u) disc[(v + 32) * 64 + (u + 32)] = disc_texel(u, v);
    glBindTexture(GL_TEXTURE_2D, disc_tex);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_LUMINANCE, 64, 64, GL_LUMINANCE, GL_UNSIGNED_BYTE, disc);
}

// The disc squeezed to a thin bar, turned -60, 0 and +60 degrees.
static void build_bar_textures()
{
    glViewport(0, 0, 64, 64);
    load_ortho(1.0, 1.0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    for (int32_t k = 0; k < 3; ++k) {
        glLoadIdentity();
        glRotated(-60.0 + 60.0 * k, 0.0, 0.0, 1.0);
        glBindTexture(GL_TEXTURE_2D, disc_tex);
        glColor3d(1.0, 1.0, 1.0);
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_QUADS);
        glTexCoord2i(0, 0);
        glVertex2d(-0.1, -1.0);
        glTexCoord2i(1, 0);
        glVertex2d(0.1, -1.0);
        glTexCoord2i(1, 1);
        glVertex2d(0.1, 1.0);
        glTexCoord2i(0, 1);
        glVertex2d(-0.1, 1.0);
        glEnd();
        capture_corner(bar_tex[k], 64, 1, GL_LUMINANCE, GL_LUMINANCE);
    }
}

// Ten hexagons a little apart, summed: a hexagon with a soft rim.
static void build_ghost_texture()
{
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor3ub(30, 30, 30);
    for (int32_t deg = 0; deg < 360; deg += 37) {
        const double cx = 0.05 * std::cos(deg * PI / 180.0), cy = 0.05 * std::sin(deg * PI / 180.0);
        glBegin(GL_POLYGON);
        for (int32_t k = 0; k < 6; ++k)
            glVertex2d(cx + 0.95 * std::cos(k * PI / 3.0), cy + 0.95 * std::sin(k * PI / 3.0));
        glEnd();
    }
    capture_corner(ghost_tex, 64, 1, GL_LUMINANCE, GL_LUMINANCE);
}

// Three rays 60 degrees apart, each forty soft bars (yellowish) and forty
// soft discs (reddish) along its length, added up.
static void build_star_texture()
{
    glViewport(0, 0, 256, 256);
    load_ortho(130.0, 130.0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    for (int32_t l = 0; l < 3; ++l) {
        const double a = (l + 0.5) * PI / 3.0;
        const double ca = std::cos(a), sa = std::sin(a);
        glBindTexture(GL_TEXTURE_2D, bar_tex[l]);
        glColor3ub(30, 30, 20);
        glBegin(GL_QUADS);
        for (int32_t j = 0; j < 40; ++j) {
            const double v = -120.0 + 6.0 * j;
            const double g = 10.0 * std::sin(j * PI / 40.0) + 13.0;
            sprite_quad(v * ca, v * sa, g * g / 13.0);
        }
        glEnd();
        glColor3ub(20, 10, 10);
        glBindTexture(GL_TEXTURE_2D, disc_tex);
        glBegin(GL_QUADS);
        for (int32_t j = 0; j < 40; ++j) {
            const double v = -100.0 + 5.0 * j;
            const double g = 8.0 * std::sin(j * PI / 40.0);
            sprite_quad(v * ca, v * sa, 0.125 * g * g + 10.0);
        }
        glEnd();
    }
    capture_corner(star_tex, 256, 1, GL_RGB, GL_RGB);
    glViewport(0, 0, screen_width, screen_height);
}

void projector_sprites_setup()
{
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    build_hair_textures();
    glViewport(0, 0, screen_width, screen_height);
    build_disc_texture();
    build_bar_textures();
    build_ghost_texture();
    build_star_texture();
}

// ---------------------------------------------------------------------------
// The old-film overlay

void film_overlay(bool whole_frame, double t)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);

    // Scratches halve what they cover.
    glDisable(GL_TEXTURE_2D);
    glColor3d(0.5, 0.5, 0.5);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    array_batch_begin(0);
    array_begin(GL_QUADS);
    for (int32_t i = 0; i < 5; ++i) {
        double p, w;
        film_scratch(i, t, whole_frame, &p, &w);
        array_vertex(p - w, -1.0, 0.0);
        array_vertex(p + w, -1.0, 0.0);
        array_vertex(p + w, 1.0, 0.0);
        array_vertex(p - w, 1.0, 0.0);
    }
    array_end();
    array_batch_end();

    // Dust darkens by the hair's brightness.
    DustHair dust[FILM_HAIRS];
    film_dust(t, whole_frame, dust);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    glColor3d(1.0, 1.0, 1.0);
    for (const DustHair &d : dust) {
        glBindTexture(GL_TEXTURE_2D, hair_tex[d.tex]);
        array_batch_begin(ARRAY_TEXCOORD);
        array_begin(GL_QUADS);
        sprite_quad_array(d.x, d.y, d.e);
        array_end();
        array_batch_end();
    }

    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// ---------------------------------------------------------------------------
// The flare over the frame

// The lens flare's star and ghosts, added over the finished frame.
static void draw_flare()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-SCREEN_WIDTH / 2.0, SCREEN_WIDTH / 2.0, -SCREEN_HEIGHT / 2.0, SCREEN_HEIGHT / 2.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_TEXTURE_2D);

    // A sprite whose colour is black adds nothing, so it is not sent: with the
    // lens turned away (most of the scene) that saves a few hundred thousand
    // fragments of fill. The colours and bindings are set all the same.
    const double x = projector_flare.x, y = projector_flare.y, f = projector_flare.strength;
    const uint8_t g = uint8_t(int32_t(255.0 * f));
    glColor3ub(g, g, g);
    glBindTexture(GL_TEXTURE_2D, star_tex);
    if (g != 0) {
        array_batch_begin(ARRAY_TEXCOORD);
        array_begin(GL_QUADS);
        sprite_quad_array(x, y, FLARE_STAR_HALF_SIZE);
        array_end();
        array_batch_end();
    }

    const uint8_t ghost[3] = {uint8_t(int32_t(50.0 * f)), uint8_t(int32_t(40.0 * f)), uint8_t(int32_t(20.0 * f))};
    glColor3ub(ghost[0], ghost[1], ghost[2]);
    glBindTexture(GL_TEXTURE_2D, ghost_tex);
    if (ghost[0] == 0 && ghost[1] == 0 && ghost[2] == 0) return;
    array_batch_begin(ARRAY_TEXCOORD);
    array_begin(GL_QUADS);
    for (double q : {0.2, 0.15}) {
        for (int32_t k = 0; k < 20; k += 2) {
            const int32_t c = k - 10;
            const double cx = c * q * (x + 100.0) - 100.0, cy = c * q * y;
            const double r = 40.0 + 35.0 * std::sin(c * PI / 10.0);
            const double phi = k * 2.0 * PI / 5.0;
            static constexpr int32_t corner_s[4] = {0, 1, 1, 0}, corner_t[4] = {0, 0, 1, 1};
            for (int32_t m = 0; m < 4; ++m) {
                const double psi = phi + m * PI / 2.0;
                array_texcoord(corner_s[m], corner_t[m]);
                array_vertex(cx + r * std::cos(psi), cy + r * std::sin(psi), 0.0);
            }
        }
    }
    array_end();
    array_batch_end();
}

void projector_post_pass()
{
    apply_glow();
    draw_flare();
    add_white(projector_flare.strength);
}
