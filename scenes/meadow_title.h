// The meadow title's tables and textures, shared by scenes/meadow_title.cpp
// and its tests. meadow_title_setup (scenes.h) fills them once at start-up.
// Main thread; nothing allocates.
#pragma once

#include <cstdint>

#include "scenes/meadow.h"
#include "scenes/knobs.h"

inline constexpr int32_t MEADOW_TITLE_SIZE = 40; // flowers per row and column

// The knobs the meadow title reads (0..KNOB_FULL); scene_flag adds the glow
// after the meadow.
enum MeadowTitleKnob : int32_t {
    MEADOW_TITLE_HEIGHT = 0,    // height of the title and its shadow (title_height), level at 64
    MEADOW_TITLE_SUBTITLE = 1,  // subtitle wipe: nothing up to a tenth, then shown from the left, whole at full
    MEADOW_TITLE_ZOOM = 4,      // the meadow camera's field of view (meadow_camera), 10 to 30 degrees
    MEADOW_TITLE_FLASH = 6,     // white flash
    MEADOW_TITLE_LETTERBOX = 7, // height of each letterbox bar, as a fraction of the half-screen
};
// The names the heads-up display gives its knobs, by index ("" for one it does not read).
inline constexpr SceneKnobNames MEADOW_TITLE_KNOB_NAMES = {
    {"height", "subtitle", "", "", "zoom", "", "flash", "letterbox"}};

// The four texture names, made by one glGenTextures call, by index.
extern uint32_t meadow_title_textures[5];
inline uint32_t &title_flower_tex = meadow_title_textures[0]; // 64 x 64 RGBA flower head, mipmapped
inline uint32_t &corner_mask_tex = meadow_title_textures[1];  // 64 x 64 alpha letterbox corner, mipmapped
inline uint32_t &title_logo_tex = meadow_title_textures[2];   // the "quillmora" lettering, mipmapped RGB
inline uint32_t &subtitle_tex = meadow_title_textures[3];     // 336 x 16 alpha subtitle, mipmapped, clamped
inline uint32_t &title_mask_tex = meadow_title_textures[4];   // the lettering's shape as alpha, mipmapped

// The title's meadow: cell (i, c) is row i, column c.
extern int8_t title_flower_tilt[MEADOW_TITLE_SIZE][MEADOW_TITLE_SIZE][2];
extern int8_t title_flower_offset[MEADOW_TITLE_SIZE][MEADOW_TITLE_SIZE][2];
extern int8_t title_meadow_grid[MEADOW_TITLE_SIZE][MEADOW_TITLE_SIZE];
extern const MeadowField title_meadow;

// Bilinear noise over title_meadow_grid, period 40 in both arguments (>= 0).
double title_meadow_noise(double a, double b);

// Vertical offset of the title and its shadow for the value of
// MEADOW_TITLE_HEIGHT, in the [-1, 1] view: 0 at 64, 0.0203125 per unit.
double title_height(double height_knob);
