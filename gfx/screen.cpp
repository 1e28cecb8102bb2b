// The window's size and screen-sized textures; see screen.h.
#include "gfx/screen.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

int32_t screen_width = 0, screen_height = 0;
uint8_t scanline_row[SCREEN_SCANLINE_BYTES];
uint32_t screen_copy_tex = 0, glow_tex = 0, glow_mask_tex = 0;

void screen_init(int32_t width, int32_t height)
{
    screen_width = width;
    screen_height = height;
    // Every byte of the row gets the same value, 200, so the darkening is even along its whole
    // length.
    std::memset(scanline_row, SCREEN_SCANLINE_LEVEL, sizeof scanline_row);
    GLuint names[3];
    // All three names come from one call, and the order here is the one the header states: the
    // frame copy, then the glow, then the mask.
    glGenTextures(3, names);
    screen_copy_tex = names[0];
    glow_tex = names[1];
    glow_mask_tex = names[2];
    // This must come after the size is stored, because create_screen_textures sizes the textures
    // from screen_width and screen_height.
    create_screen_textures();
}

static void define_rect_texture(uint32_t tex, GLint format, int32_t w, int32_t h)
{
    glBindTexture(GL_TEXTURE_RECTANGLE, tex);
    // A null data pointer only reserves storage for level 0. The contents stay undefined until
    // something is copied or drawn into them.
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, format, w, h, 0, format, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

void create_screen_textures()
{
    define_rect_texture(screen_copy_tex, GL_RGB, screen_width, screen_height);
    // The quarter sizes use integer division, so 800 x 600 gives 200 x 150.
    define_rect_texture(glow_tex, GL_RGB, screen_width / 4, screen_height / 4);
    define_rect_texture(glow_mask_tex, GL_LUMINANCE, screen_width / 4, screen_height / 4);
}
