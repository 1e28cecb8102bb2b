// The heard clock: which published song position is being heard at a given
// SDL tick, for live play. Pure bookkeeping on one record; the sound device
// keeps the record under its position lock and calls these as blocks are
// published (audio thread) and as frames are drawn (main thread). No SDL, no
// allocation.
//
// A block is published when it is rendered and reaches the ear later: after
// the frames handed to the device before it, what the device and its server
// hold, and the user's own offset. Each block rendered for the device tells
// when its first frame will be heard (its tick plus that lead), and so
// implies a lag: how long after start_ticks the song's first frame was
// heard, were the sound continuous since. The clock is start_ticks + lag on
// the wall clock, and the lag follows what the blocks imply:
//  - the first real block sets it;
//  - a block that implies a lag more than HEARD_JUMP_SEC longer (the sound
//    stopped and went on later: the process or the machine stood still, the
//    device ran dry) moves the clock there at once;
//  - over HEARD_WINDOW_BLOCKS device blocks: when even the earliest lag
//    implied is more than HEARD_SETTLE_SEC longer, the clock takes it (the
//    sound went on later; callbacks that come late on a busy machine, the
//    sound still flowing, leave some early ones in the window); when the
//    median is that much shorter, the clock takes the median (a burst of
//    early callbacks while a device fills up again does not move it);
//  - and the clock never runs past the newest block published: nothing can
//    be heard before it is rendered (heard_clock_follow).
// In steady play none of these moves it, so its steps are those of the wall
// clock.
#pragma once

#include <cstdint>

#include "audio/song_clock.h"

inline constexpr double HEARD_JUMP_SEC = 0.1;
inline constexpr double HEARD_SETTLE_SEC = 0.03;
// About two seconds of song: several callbacks of any device, more than half
// of them in its steady state after it filled up again.
inline constexpr int32_t HEARD_WINDOW_BLOCKS = 96;
// How far past the newest block the clock may seem to be before it is held
// back: a device's callbacks hand over whole stretches, so just before one
// the newest block may end a little before the moment the clock reckons.
inline constexpr double HEARD_FOLLOW_SLACK_SEC = 0.05;

struct HeardClockState {
    SongPosition history[AUDIO_HISTORY_BLOCKS]; // every published position, by the count of blocks published
    uint8_t held[AUDIO_HISTORY_BLOCKS];         // the block was silence while the song stood still
    int32_t count;                              // real blocks published since the first (the newest's index)
    uint32_t start_ticks;                       // tick of the first real block; 0 until then
    double lag_sec;                             // from start_ticks to hearing the song's first frame
    double implied[HEARD_WINDOW_BLOCKS];        // lags implied by the latest device blocks, a ring
    int32_t implied_count;                      // entries since the clock last moved
    int32_t moves;                              // how often the clock moved after it was set
};

// The position being heard `heard_sec` seconds after the song's first frame
// was heard: the published position of the block whose end lies nearest,
// kept by the count of blocks published in `history`, clamped to the blocks
// published (`count`) and kept. Its `elapsed` is the song's time heard then:
// heard_sec itself while the song has played straight on (its buffer_count
// is the block's index); later or earlier by as much as the song was moved
// by a jump; and, for a block of silence while the song stood still (`held`,
// may be null), the song's time where it stood.
SongPosition heard_position(const SongPosition *history, const uint8_t *held, int32_t count, double heard_sec);

// Forgets everything; `initial` is the position before the first block.
void heard_clock_reset(HeardClockState *c, const SongPosition &initial);
// A block was published (p) at tick `now`. lead_sec: how long until its
// first frame is heard; from_device: rendered for the device (false:
// rendered in its place while it takes nothing, which says nothing about
// what is heard); held: silence while the song stood still.
void heard_clock_block(HeardClockState *c, const SongPosition &p, uint32_t now, double lead_sec, bool from_device,
                       bool held = false);
// Holds the clock back to the newest block published, as seen at tick `now`.
void heard_clock_follow(HeardClockState *c, uint32_t now);
// Seconds of song heard at tick `now` (negative before the song's first frame).
double heard_clock_seconds(const HeardClockState &c, uint32_t now);
