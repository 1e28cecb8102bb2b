// Replaying the show as frame capture (-dg) plays it, for the tools and tests
// that need chosen frames without a sound device: the shot tool, the stretch
// renderer and the tests that compare their frames with the program's.
//
// The song clock advances exactly as in frame capture: the pre-roll, then one
// 1024-frame audio buffer per frame, the frame's elapsed time being its
// buffer count times the buffer's length. The caller decides per frame
// whether to draw it (timeline_frame, then read it back and swap, as the
// frame loop does) or only to run the schedule's knob writes
// (timeline_decide), which costs microseconds: a frame late in the song is
// reached in about the time the synthesizer takes to get there.
//
// A display of any refresh rate (the stretch renderer's --fps) is replayed
// on the same blocks: its frame k is shown at song time k / rate, and shows
// the position of the block that is sounding at that moment, as published
// when the block before it was rendered (replay_frame_block, worked through
// in replay.cpp). At the capture's own rate, one frame per block, that is
// exactly frame capture's clock.
//
// A scene may inherit GL state from the frame before it (texture bindings,
// matrices, the back buffer), so a drawn frame shows what the capture shows
// only when the REPLAY_WARMUP_FRAMES frames before it were drawn too.
//
// Main thread only. Nothing allocates after replay_open_video.
#pragma once

#include <cstdint>

#include "audio/audio_device.h"
#include "timeline/timeline.h"

inline constexpr int32_t REPLAY_WARMUP_FRAMES = 2;
inline constexpr int32_t REPLAY_WIDTH = 800, REPLAY_HEIGHT = 600;
inline constexpr int32_t REPLAY_FRAME_BYTES = REPLAY_WIDTH * REPLAY_HEIGHT * 3;

// The show's own start-up without a sound device or descriptor 7: an 800x600
// window (-w), frame-capture mode, the precalculation and the two cleared
// swaps. Returns the knobs as the precalculation leaves them, which every
// replay starts from. program_name is only the window's name.
KnobBank replay_open_video(const char *program_name);

// Loads the song, starts the clock and renders up to and including the first
// real buffer, as the program does before its frame loop; the knobs are set
// to start_knobs. Returns the buffer count of the first frame the frame loop
// draws.
int32_t replay_begin(const KnobBank &start_knobs);

// Renders the next audio buffer (into sound, AUDIO_BUFFER_BYTES, unless null)
// and returns the position a frame loop would draw from, elapsed filled in.
// Its playing flag is 0 on the last frame of the show.
SongPosition replay_next(uint8_t *sound);

// The frame loop's drawing of one frame: timeline_frame, then (unless pixels
// is null) the frame read back as -dg writes it (REPLAY_FRAME_BYTES, bottom
// row first), then the buffer swap.
void replay_draw(const SongPosition &pos, uint8_t *pixels);

// The frame whose elapsed time is nearest `seconds`, no earlier than first.
int32_t replay_buffer_at(double seconds, int32_t first);

// A display's refresh rate as an exact fraction, num / den frames a second,
// both positive. Frame times are worked out in whole numbers of samples, so
// that frame k of one stretch is frame k of every other and stretches join.
struct FrameRate {
    int64_t num, den;
};
// Frame capture's rate, one frame per block: 44100 / 1024 in lowest terms.
inline constexpr FrameRate REPLAY_CAPTURE_RATE = {11025, 256};
// The rates replay_frame_* work with: from 1 to 1000 frames a second, the
// denominator at most REPLAY_RATE_DEN_MAX, which keeps k * 44100 * den far
// inside 64 bits for any frame of the show.
inline constexpr int64_t REPLAY_RATE_DEN_MAX = 1000000;

// The song sample being heard when frame k is shown, counted from the first
// sample of the first real block: floor(k * 44100 / rate).
int64_t replay_frame_sample(int64_t k, FrameRate rate);
// The buffer count of the published position that frame k shows: the block
// that ends at or before the frame's moment, whose position is the song as it
// stands when the block sounding at that moment starts.
int32_t replay_frame_block(int64_t k, FrameRate rate);
// Frame k's elapsed time, k / rate seconds; at a block boundary exactly the
// value frame capture gives that block (buffer count * AUDIO_BUFFER_SEC).
double replay_frame_seconds(int64_t k, FrameRate rate);
// The frame whose moment is nearest `seconds` (halves away from zero).
int64_t replay_frame_at(double seconds, FrameRate rate);
// The first frame the frame loop would draw: the first whose block is at
// least first_block (replay_begin's result).
int64_t replay_first_frame(int32_t first_block, FrameRate rate);
