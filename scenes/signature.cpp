// Closing signature: on black, the crew's name in blocky white letters is
// typed out one cell at a time (eight cells) with a block cursor behind it;
// once the line is complete the cursor blinks. The line can then be stretched and dimmed, and
// a white flash laid over it.
//
// Inputs: the knobs of SignatureKnob (scenes/signature.h): SIGNATURE_TYPING
// types the characters, SIGNATURE_STRETCH stretches the line sideways from 1.5
// to 2.5 times while dimming it to black, SIGNATURE_FLASH flashes the frame
// white; t only paces the cursor's blink.
//
// Units: x in [-200, 200] and y in [-150, 150], two window pixels per unit,
// origin at the centre. The line is eight 8 x 8 cells from x = -36 to 28, the
// cursor a 7 x 8 block after the last character shown; at the rest scale of
// 1.5 the whole line is 192 x 24 pixels. The picture (gfx/image_store.h) holds
// the eight 32 x 28 cells side by side, first stored row at the bottom; each
// cell is drawn from texel row 0 to 27, so its last row is left out (the
// letters, as tall as the picture, keep three of their top bars' four rows)
// and its first row, the bottom, is at y = -4. The glow gives the white
// letters a soft halo.
#include "scenes/signature.h"

#include <GL/gl.h>

#include <cmath>

#include "gfx/draw.h"
#include "gfx/image_store.h"
#include "gfx/screen.h"
#include "scenes/scenes.h"
#include "scenes/knobs.h"

static uint32_t signature_tex;

// The view: two window pixels per unit, the origin at the centre.
static constexpr double HALF_WIDTH = SCREEN_WIDTH / 4.0, HALF_HEIGHT = SCREEN_HEIGHT / 4.0;
static_assert(HALF_WIDTH == 200.0 && HALF_HEIGHT == 150.0);

void signature_setup()
{
    glGenTextures(1, &signature_tex);
    glBindTexture(GL_TEXTURE_RECTANGLE, signature_tex);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGB, SIGNATURE_IMAGE_WIDTH, SIGNATURE_IMAGE_HEIGHT, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, quill_signature_image);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

int32_t signature_chars(double typing_knob)
{
    const int32_t n = int32_t(knob_scaled(typing_knob, 9.0));
    return n > SIGNATURE_CHARS ? SIGNATURE_CHARS : n;
}

bool signature_cursor_shown(int32_t n, double t)
{
    if (n < SIGNATURE_CHARS) return true;
    return 1.4 * t - std::floor(1.4 * t) < 0.7;
}

double signature_stretch(double stretch_knob) { return 1.5 + stretch_knob / KNOB_FULL; }

void signature_draw(double t)
{
    const int32_t n = signature_chars(knobs.knob[SIGNATURE_TYPING]);
    const bool cursor = signature_cursor_shown(n, t);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-HALF_WIDTH, HALF_WIDTH, -HALF_HEIGHT, HALF_HEIGHT, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);

    const double stretch = signature_stretch(knobs.knob[SIGNATURE_STRETCH]);
    glScaled(stretch, 1.5, stretch);
    const double grey = 1.0 - knob_unit(SIGNATURE_STRETCH);
    glColor3d(grey, grey, grey);

    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, signature_tex);
    glBegin(GL_QUADS);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t s0 = SIGNATURE_CELL_WIDTH * i, s1 = s0 + SIGNATURE_CELL_WIDTH;
        glTexCoord2i(s0, 0);
        glVertex3i(8 * i - 36, -4, 0);
        glTexCoord2i(s0, 27);
        glVertex3i(8 * i - 36, 4, 0);
        glTexCoord2i(s1, 27);
        glVertex3i(8 * i - 28, 4, 0);
        glTexCoord2i(s1, 0);
        glVertex3i(8 * i - 28, -4, 0);
    }
    glEnd();
    glDisable(GL_TEXTURE_RECTANGLE);

    if (cursor) {
        glBegin(GL_QUADS);
        glVertex3i(8 * n - 35, -4, 0);
        glVertex3i(8 * n - 35, 4, 0);
        glVertex3i(8 * n - 28, 4, 0);
        glVertex3i(8 * n - 28, -4, 0);
        glEnd();
    }

    apply_glow();
    add_white(knob_unit(SIGNATURE_FLASH));
}
