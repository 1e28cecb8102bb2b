// The window the show draws into, as the drawing helpers and scenes see it:
// its size, the three screen-sized textures of the glow and the row of
// scanline values.
//
// Main thread only. screen_init (called by start-up once the GL context
// exists) fills everything here; nothing allocates.
#pragma once

#include <bit>
#include <cstdint>

// The show's window. The frame hashes pin every picture at this size.
inline constexpr int32_t SCREEN_WIDTH = 800, SCREEN_HEIGHT = 600;
// One frame read back as RGB bytes, as frame capture writes it.
inline constexpr int32_t SCREEN_FRAME_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT * 3;
// The window's shape for the cameras: 800 / 600, the double nearest 4/3
// (1.3333333333333333).
inline constexpr double SCREEN_ASPECT = double(SCREEN_WIDTH) / double(SCREEN_HEIGHT);
static_assert(SCREEN_ASPECT == 4.0 / 3.0);
// The double one step above it (1.3333333333333335), which the blob tube's
// camera and both metaball cameras were tuned with: their views are wider by
// that one step. Both values are pinned by the frame hashes.
inline constexpr double SCREEN_ASPECT_ABOVE = std::bit_cast<double>(std::bit_cast<uint64_t>(SCREEN_ASPECT) + 1);
static_assert(SCREEN_ASPECT_ABOVE == 1.3333333333333335);
inline constexpr int32_t SCREEN_SCANLINE_BYTES = 1024;
// The value every byte of the scanline row holds: scanlines darken to 200/255.
inline constexpr uint8_t SCREEN_SCANLINE_LEVEL = 200;

// The window size (SCREEN_WIDTH x SCREEN_HEIGHT in the show; 0 before
// screen_init). The glow works on a quarter of it, sizes rounded down.
extern int32_t screen_width, screen_height;
extern uint8_t scanline_row[SCREEN_SCANLINE_BYTES];
// Rectangle textures: the whole frame (RGB), the quarter-size glow (RGB) and
// its luminance mask; names generated together in that order.
extern uint32_t screen_copy_tex, glow_tex, glow_mask_tex;

// Stores the size, fills scanline_row, generates the three texture names and
// defines them (create_screen_textures). Needs the GL context.
void screen_init(int32_t width, int32_t height);
// Defines level 0 of the three textures from screen_width and screen_height,
// with no initial data and linear minification.
void create_screen_textures();
