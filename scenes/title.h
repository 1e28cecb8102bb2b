// The title scene's knobs. title_setup, title_draw and title_draw_at_rest are
// declared in scenes/scenes.h; the technique is described in scenes/title.cpp.
//
// Main thread only. Nothing allocates.
#pragma once

#include <cstdint>

#include "scenes/knobs.h"

// The title has no clock: every motion is a function of one knob
// (0..KNOB_FULL, as knob_unit b: a sliding picture sits off(b) from rest).
enum TitleKnob : int32_t {
    TITLE_LOGO = 0,    // logo opacity, and its slide in from the left
    TITLE_GIFTS = 1,   // gifts picture opacity, and its slide in from the right
    TITLE_CAPTION = 2, // caption opacity (it does not slide)
    TITLE_FLASH = 3,   // white flash over the frame
};
// The names the heads-up display gives its knobs, by index ("" for one it does not read).
inline constexpr SceneKnobNames TITLE_KNOB_NAMES = {{"logo", "gifts", "caption", "flash", "", "", "", ""}};
