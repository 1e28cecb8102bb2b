// The knob bank: the eight parameters and the switch that every scene reads.
//
// Knobs are on a nominal 0..KNOB_FULL controller scale; the timeline writes
// them every frame from its schedule, the precalculation leaves the title's
// three pictures at full for the title at rest, and the f key sets the flag.
// A knob that the current section does not write keeps its value, so the bank
// carries state from section to section. All zero at program start.
//
// What a knob means is the scene's own: each scene's header names the knobs
// it reads (TITLE_FLASH, PROJECTOR_DOLLY, EYES_CAMERA_Y, ...) and says what
// they do, and the schedule's rules write them by those names.
//
// Main thread only. A leaf: scenes read it without knowing the schedule.
#pragma once

#include <cstdint>

inline constexpr int32_t KNOB_COUNT = 8;

struct KnobBank {
    double knob[KNOB_COUNT];
    uint8_t scene_flag;
};

extern KnobBank knobs;

// The names a scene gives its knobs, for people (the heads-up display), by
// index; "" or null for a knob the scene does not read.
struct SceneKnobNames {
    const char *name[KNOB_COUNT];
};
inline constexpr SceneKnobNames NO_KNOB_NAMES = {};

// The controller scale knobs are tuned on: a knob at KNOB_FULL is fully on.
inline constexpr double KNOB_FULL = 127.0;

// Knob `index` of the bank as a fraction of full: knob / KNOB_FULL, 0..1 over
// the tuned range (the schedule may go past it, as the eyes' camera throw does).
inline double knob_unit(int32_t index) { return knobs.knob[index] / KNOB_FULL; }

// A knob value on a scale whose full is `full`: value * full / KNOB_FULL,
// multiplied first, as the scenes were tuned (dividing first, or multiplying
// by knob_unit, can give another double). For the pure helpers that take a
// knob's value and for the knobs that scale a distance or an angle.
inline constexpr double knob_scaled(double value, double full) { return value * full / KNOB_FULL; }
