// Sketch: the scene's knobs, and its arithmetic that needs no GL so that a
// test can check it without a window. sketch_setup and sketch_draw are
// declared in scenes/scenes.h; the technique is described in scenes/sketch.cpp.
//
// Main thread only. Nothing allocates.
#pragma once

#include <cstdint>

#include "gfx/vec.h"
#include "scenes/knobs.h"

// The knobs the scene reads (0..KNOB_FULL).
enum SketchKnob : int32_t {
    SKETCH_GLOW = 0,  // the disc's light, from a quarter of full to full
    SKETCH_FLASH = 7, // white flash over the frame
};
// The names the heads-up display gives its knobs, by index ("" for one it does not read).
inline constexpr SceneKnobNames SKETCH_KNOB_NAMES = {{"glow", "", "", "", "", "", "", "flash"}};

// The colour (x red, y green, z blue, each 0..1) of hue h in turns at full
// saturation and value: red at 0, then yellow, green, cyan, blue, magenta
// every sixth of a turn, and red again at 1.
Vec3 sketch_hue(double h);
