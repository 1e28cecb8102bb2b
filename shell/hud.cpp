// The heads-up display (see hud.h).
//
// A dark pane in the top left corner, lettered from the show's glyph atlas
// (one alpha texture, uploaded the first time it is shown), every character
// a textured quad. All the GL state it touches is saved before and restored
// after, so the next frame's scene finds the state it left.
#include "shell/hud.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>

#include "gfx/image_store.h"
#include "gfx/screen.h"
#include "scenes/knobs.h"
#include "shell/shell.h"

// Draws a translucent pane of status text and knob bars over the finished frame, once per call to
// hud_draw. count_frame runs on every call, shown or not, so the frame statistics stay current
// while the pane is hidden. The glyph atlas becomes an alpha texture on the first shown frame, and
// put_text maps each character to one cell of it. The projection, texture matrix and attributes
// are pushed before drawing and popped after, so the scene's own settings survive.
static constexpr int32_t GLYPH_FIRST = 32, GLYPH_LAST = 126, GLYPHS_A_ROW = 16;
static constexpr int32_t LINE_HEIGHT = HUD_GLYPH_HEIGHT + 2;
static constexpr int32_t PANE_X = 8, PANE_Y = 8, PANE_PAD = 6;
static constexpr int32_t PANE_COLUMNS = 40;                 // characters a line
static constexpr int32_t BAR_COLUMN = 14, BAR_COLUMNS = 18; // where the knob bars sit, in characters
// The pane is sized for the three status lines, one line a knob and one more line below them.
static constexpr int32_t PANE_LINES = 3 + KNOB_COUNT + 1;
static constexpr uint32_t STATS_EVERY_MS = 1000;

static bool shown = false;
static GLuint glyph_texture = 0;
static uint8_t glyph_alpha[HUD_GLYPHS_WIDTH * HUD_GLYPHS_HEIGHT];

// The frame time and the frames per second of the last whole second.
static uint32_t window_start_ms = 0;
static int32_t window_frames = 0;
static double last_fps = 0.0, last_frame_ms = 0.0;

void hud_toggle() { shown = !shown; }
bool hud_shown() { return shown; }

static void count_frame()
{
    const uint32_t now = SDL_GetTicks();
    // Both zero only before the first counted frame: the first window starts there.
    if (window_frames == 0 && window_start_ms == 0) window_start_ms = now;
    ++window_frames;
    const uint32_t span = now - window_start_ms;
    // Example: 61 frames over 1016 ms give 60.04 fps and 16.66 ms a frame, and a new window
    // starts.
    if (span < STATS_EVERY_MS) return;
    last_fps = window_frames * 1000.0 / span;
    last_frame_ms = double(span) / window_frames;
    window_start_ms = now;
    window_frames = 0;
}

static void upload_glyphs()
{
    // The atlas array holds three bytes a texel: only the first of each becomes alpha.
    for (int32_t i = 0; i < HUD_GLYPHS_WIDTH * HUD_GLYPHS_HEIGHT; ++i) glyph_alpha[i] = quill_hud_glyphs[3 * i];
    glGenTextures(1, &glyph_texture);
    glBindTexture(GL_TEXTURE_2D, glyph_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Rows of one-byte texels need not be multiples of four bytes, so unpacking is set to byte
    // alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, HUD_GLYPHS_WIDTH, HUD_GLYPHS_HEIGHT, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 glyph_alpha);
}

// One line of text from pixel (x, y), its cells' top left; characters
// outside the atlas show as '?'. Inside glBegin(GL_QUADS).
static void put_text(int32_t x, int32_t y, const char *text)
{
    // GL_TEXTURE_2D takes coordinates from 0 to 1: one cell's share of the atlas width and height.
    constexpr double CELL_S = double(HUD_GLYPH_WIDTH) / HUD_GLYPHS_WIDTH;
    constexpr double CELL_T = double(HUD_GLYPH_HEIGHT) / HUD_GLYPHS_HEIGHT;
    // A space draws nothing but still moves x on by one cell.
    for (; *text; ++text, x += HUD_GLYPH_WIDTH) {
        int32_t c = (unsigned char)*text;
        if (c == ' ') continue;
        if (c < GLYPH_FIRST || c > GLYPH_LAST) c = '?';
        // Cells run 16 a row from code 32: 'A' (65) is index 33, column 1, row 2.
        const double s = (c - GLYPH_FIRST) % GLYPHS_A_ROW * CELL_S, t = (c - GLYPH_FIRST) / GLYPHS_A_ROW * CELL_T;
        glTexCoord2d(s, t);
        glVertex2i(x, y);
        glTexCoord2d(s + CELL_S, t);
        glVertex2i(x + HUD_GLYPH_WIDTH, y);
        glTexCoord2d(s + CELL_S, t + CELL_T);
        glVertex2i(x + HUD_GLYPH_WIDTH, y + HUD_GLYPH_HEIGHT);
        glTexCoord2d(s, t + CELL_T);
        glVertex2i(x, y + HUD_GLYPH_HEIGHT);
    }
}

static void put_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    glVertex2i(x0, y0);
    glVertex2i(x1, y0);
    glVertex2i(x1, y1);
    glVertex2i(x0, y1);
}

static int32_t line_y(int32_t line) { return PANE_Y + PANE_PAD + line * LINE_HEIGHT; }
static int32_t column_x(int32_t column) { return PANE_X + PANE_PAD + column * HUD_GLYPH_WIDTH; }

// The pane and the knobs' bars: untextured.
static void draw_shapes()
{
    glColor4d(0.0, 0.0, 0.0, 0.62);
    glBegin(GL_QUADS);
    put_rect(PANE_X, PANE_Y, column_x(PANE_COLUMNS) + PANE_PAD, line_y(PANE_LINES) + PANE_PAD);
    glEnd();
    const int32_t x0 = column_x(BAR_COLUMN), x1 = column_x(BAR_COLUMN + BAR_COLUMNS);
    glBegin(GL_QUADS);
    for (int32_t k = 0; k < KNOB_COUNT; ++k) {
        // The bar is inset 3 pixels from the top and bottom of its text line.
        const int32_t y = line_y(3 + k) + 3, h = HUD_GLYPH_HEIGHT - 6;
        double unit = knobs.knob[k] / KNOB_FULL;
        // Knobs outside 0..KNOB_FULL are clamped, so a bar never leaves its track.
        unit = unit < 0.0 ? 0.0 : unit > 1.0 ? 1.0 : unit;
        glColor4d(1.0, 1.0, 1.0, 0.16);
        put_rect(x0, y, x1, y + h);
        glColor4d(1.0, 0.72, 0.28, 0.9);
        // The filled part is rounded to whole pixels and drawn over the faint full-width track.
        put_rect(x0, y, x0 + int32_t((x1 - x0) * unit + 0.5), y + h);
    }
    glEnd();
}

static void draw_lines(const SongPosition &pos, SceneId scene)
{
    const SongClock clock = song_clock_from(pos);
    // One character longer than a line: snprintf cuts the text at 40 columns.
    char line[PANE_COLUMNS + 1];
    glColor4d(1.0, 1.0, 1.0, 1.0);
    glBegin(GL_QUADS);
    snprintf(line, sizeof line, "%8.3f s  order %3d  row %2d", pos.elapsed, clock.order, clock.row);
    put_text(column_x(0), line_y(0), line);
    // The label is padded or cut to 26 characters so the flag always lands in the same column.
    snprintf(line, sizeof line, "%-26.26s flag %d", scene < SCENE_COUNT ? scene_registry[scene].label : "none",
             knobs.scene_flag);
    put_text(column_x(0), line_y(1), line);
    snprintf(line, sizeof line, "%6.1f ms a frame  %5.1f fps", last_frame_ms, last_fps);
    put_text(column_x(0), line_y(2), line);
    for (int32_t k = 0; k < KNOB_COUNT; ++k) {
        snprintf(line, sizeof line, "%d %-11.11s", k, scene_knob_label(scene, k));
        put_text(column_x(0), line_y(3 + k), line);
        snprintf(line, sizeof line, "%6.1f", knobs.knob[k]);
        put_text(column_x(BAR_COLUMN + BAR_COLUMNS), line_y(3 + k), line);
    }
    glEnd();
}

void hud_draw(const SongPosition &pos, SceneId scene)
{
    count_frame();
    // Counted before this return, so the statistics are current when the pane is turned on.
    if (!shown) return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    if (glyph_texture == 0) upload_glyphs();
    // The scene may leave a texture matrix set: it is reset here, else glyph coordinates would be
    // transformed.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom and top are swapped so y grows downward: pixel (0, 0) is the window's top left, as
    // line_y and column_x assume.
    glOrtho(0, SCREEN_WIDTH, SCREEN_HEIGHT, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glViewport(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glShadeModel(GL_FLAT);

    // Off for the pane and bars, else their quads would sample whatever texture is bound.
    glDisable(GL_TEXTURE_2D);
    draw_shapes();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, glyph_texture);
    // Modulate: each glyph's alpha times the white vertex colour gives white letters with
    // transparent gaps.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    draw_lines(pos, scene);

    // Popped in each matrix mode it was pushed in; the attributes come back last.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glPopAttrib();
}
