// Exploring the show while it plays: pause, step, seek to any moment with the
// sound in step, start at a moment, loop a stretch.
//
// Every moment is exact because the show is deterministic: the synthesizer's
// state at any block comes from the snapshots (audio/snapshots.h: a thread
// renders the song once, a snapshot a second, and the position every block
// publishes), and the knobs at any moment are those the schedule would have
// written by then, replayed block by block from the knobs start-up left.
//
// Live play (normal mode):
//  - a seek restores the snapshot before the target, renders up to it (at
//    most a second of song, or from the start when no snapshot is made yet)
//    and hands the synthesizer over at that block: the sound goes on from
//    that sample, after what the device still holds of the old one, and the
//    picture follows when it is heard (the heard clock);
//  - a pause holds the song where it is: the device is fed silence, and the
//    picture stops when the silence is heard; stepping while paused draws the
//    frame a 60-a-second display shows at each moment (the stretch
//    renderer's), and going on plays from the moment stepped to.
// The captures take --start only: they replay the song to that moment as the
// shot tool does and write from there, frame for frame what the whole
// capture writes from that moment.
//
// Main thread only. Nothing allocates after explore_begin.
#pragma once

#include <cstdint>

#include "audio/song_clock.h"
#include "scenes/knobs.h"

// Seconds of song time a step, a short and a long seek move.
inline constexpr double EXPLORE_STEP_SEC = 1.0 / 60.0;
inline constexpr double EXPLORE_SHORT_SEEK_SEC = 5.0;
inline constexpr double EXPLORE_LONG_SEEK_SEC = 30.0;
inline constexpr double EXPLORE_ORDER_SEC = double(SONG_ORDER_SAMPLES) / AUDIO_RATE_HZ;

// From the command line: where to start and which stretch to loop.
struct ExploreOptions {
    double start_sec;                  // 0: from the start
    double loop_from_sec, loop_to_sec; // loop_to_sec > loop_from_sec: loop that stretch
};

// Start-up, after the precalculation and audio_init, before audio_start:
// keeps the knobs as start-up left them (every replay starts from them), and
// moves the show to the start moment. Live play also makes the snapshot
// thread (it starts working at the first frame).
void explore_begin(const ExploreOptions &options);
// The capture modes' start at a moment: renders the song up to the block
// before the start (writing nothing), the knobs decided block by block, and
// draws the frames before it unseen (as the replay's warm-up). Call after the
// song started (the first real block published). Does nothing without
// --start.
void explore_capture_start();
// Live play, after each presented frame: the snapshot thread is let go after
// the first, and a loop goes back to its start when the song has been
// rendered past its end.
void explore_after_frame();

// Live play, before each frame is decided for the position heard: after a
// jump, the knobs become those the schedule has written by there.
void explore_before_frame(const SongPosition &pos);

// The keys (live play only).
void explore_toggle_pause();
bool explore_paused();
// While paused: one step of EXPLORE_STEP_SEC (shift: EXPLORE_ORDER_SEC)
// forward or back.
void explore_step(int direction, bool whole_order);
// A seek by delta seconds: the moment heard moves by that much when the
// seek is heard (while paused: the moment shown moves, from heard_sec if
// none was stepped to).
void explore_seek_by(double delta_sec, double heard_sec);
// A seek to the song's start.
void explore_seek_home();

// While paused after a step: the frames to draw instead of the heard one
// (EXPLORE_STILL_FRAMES: the two before the moment shown, unseen, then its
// own) into frames, the knobs set for the first of them; returns how many,
// 0 when the heard position is to be drawn.
inline constexpr int32_t EXPLORE_STILL_FRAMES = 3;
int32_t explore_still(SongPosition *frames);
// The song itself changed (the crew's reload): what was rendered of the old
// one is forgotten.
void explore_song_changed();
// Whether a moment stepped to is shown (instead of the one heard).
bool explore_still_shown();
