// The knob bank: the eight parameters and the switch that every scene reads.
//
// Knobs are on a nominal 0..127 controller scale (scenes divide by 127);
// the timeline writes them every frame from its schedule, the precalculation
// leaves knob0..knob2 at 127 for the title at rest, and the f key sets the
// flag. A knob that the current section does not write keeps its value, so
// the bank carries state from section to section. All zero at program start.
//
// Main thread only. A leaf: scenes read it without knowing the schedule.
#pragma once

#include <cstdint>

struct KnobBank {
    double knob[8];
    uint8_t scene_flag;
};

extern KnobBank knobs;

// The controller scale knobs are tuned on: a knob at KNOB_FULL is fully on.
inline constexpr double KNOB_FULL = 127.0;
