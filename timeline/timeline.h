// The timeline: once per frame it maps the song position to one scene call
// and to the values of the shared knobs.
//
// The schedule itself (timeline.cpp) is plain data and arithmetic with no GL
// and no SDL, so tests and the frame-shot tool can replay it without a
// window: timeline_decide writes the knobs and names the scene call, and
// timeline_frame (timeline_frame.cpp) wraps that decision in the GL attribute
// bracket and calls the scene.
//
// Main thread only; no state of its own (it writes the knob bank). Never
// allocates.
#pragma once

#include <cstdint>

#include "audio/song_clock.h"
#include "scenes/knobs.h"
#include "scenes/registry.h"

// The schedule's whole seconds count order 0's first row as heard after 7
// rows of lead (song_curve).
inline constexpr int32_t SONG_LEAD_SAMPLES = 7 * SONG_ROW_SAMPLES;

// Ramps used by the schedule; all clamp to 0 before t0 and 1 after t1.
double ramp_lin(double t, double t0, double t1);
double ramp_ease(double t, double t0, double t1); // raised cosine

// A raised-cosine ramp from 0 to 127 between two song positions. The ends are
// whole seconds: T(o, r) = ((32 o + r) * SONG_ROW_SAMPLES + SONG_LEAD_SAMPLES) /
// 44100 in integer division, widened by one second on
// each side: 0 before T(o1, r1) - 1, 127 after T(o2, r2) + 1.
double song_curve(int32_t o1, int32_t r1, int32_t o2, int32_t r2, double t);

// Writes the knobs of the section that pos falls in into *bank and returns
// the scene call. Pure: no GL, no globals besides *bank.
SceneCall timeline_decide(const SongPosition &pos, KnobBank *bank);

// A stretch of the song drawn by one scene: the heard positions from
// (first_order, first_row) to (last_order, last_row), both included.
struct ScheduleRun {
    int32_t first_order, first_row;
    int32_t last_order, last_row;
    SceneId scene;
    bool flag_kept; // no row of it writes scene_flag: the f key's value stands
};
// The schedule as the song hears it, row by row over the orders 0 to
// order_count - 1: its runs of one scene, in song order, into runs (at most
// max of them). Returns how many there are (more than max when they did not
// fit). What the whole-show tests and tools take the sections from.
int32_t timeline_runs(int32_t order_count, ScheduleRun *runs, int32_t max);
// Seconds of song time at which a run starts and ends to be heard.
double run_from_sec(const ScheduleRun &run);
double run_to_sec(const ScheduleRun &run);
// Moments that lie inside the runs, for checks that want every section: the
// middle of every run lasting at least min_sec, and for a run lasting at
// least wide_sec also its quarter and three-quarter points, in song order.
// Returns how many (more than max when they did not fit).
struct ScheduleMoment {
    double seconds;
    SceneId scene;
};
int32_t timeline_moments(const ScheduleRun *runs, int32_t run_count, double min_sec, double wide_sec,
                         ScheduleMoment *moments, int32_t max);

// Pushes SCENE_ATTRIB_MASK, decides into `knobs`, calls exactly one scene
// routine through the registry, pops the attributes and returns the scene it
// drew. Needs the GL context.
SceneId timeline_frame(const SongPosition &pos);
