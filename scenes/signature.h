// Closing signature: the scene's arithmetic that needs no GL — how many
// characters are typed and when the cursor shows — so tests can check it
// without a window. signature_setup and signature_draw are declared in
// scenes/scenes.h; the technique is described in scenes/signature.cpp.
//
// Main thread only. Nothing allocates.
#pragma once

#include <cstdint>

#include "scenes/knobs.h"

inline constexpr int32_t SIGNATURE_CHARS = 8;
inline constexpr int32_t SIGNATURE_CELL_WIDTH = 32; // texels per character cell

// The knobs the signature reads (0..KNOB_FULL).
enum SignatureKnob : int32_t {
    SIGNATURE_TYPING = 0,  // types the characters (signature_chars)
    SIGNATURE_STRETCH = 6, // stretches the line sideways (signature_stretch) while dimming it to black
    SIGNATURE_FLASH = 7,   // white flash
};
// The names the heads-up display gives its knobs, by index ("" for one it does not read).
inline constexpr SceneKnobNames SIGNATURE_KNOB_NAMES = {{"typing", "", "", "", "", "", "stretch", "flash"}};

// Characters shown for the value of SIGNATURE_TYPING (0..KNOB_FULL): the
// integer part of typing 9 / KNOB_FULL, at most 8, so each ninth of the knob's
// range types one more.
int32_t signature_chars(double typing_knob);

// Whether the block cursor shows after n characters at time t: steadily while
// typing, and once the line is complete (n = 8) blinking 1.4 times a second,
// on for the first 70 % of each period.
bool signature_cursor_shown(int32_t n, double t);

// Horizontal stretch of the line for the value of SIGNATURE_STRETCH
// (0..KNOB_FULL): 1.5 at rest, 2.5 at full.
double signature_stretch(double stretch_knob);
