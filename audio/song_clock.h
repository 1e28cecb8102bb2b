// The song clock: the song's pace, and the position the rest of the program
// follows.
//
// The sequencer counts the song in ticks of SEQUENCER_TICK_SAMPLES, rows of
// SONG_SPEED + 1 ticks and orders of SONG_ORDER_ROWS rows. Its unit of
// publishing is the block of AUDIO_BUFFER_FRAMES frames: every block rendered
// ends with one publish of the sequencer's position (a SongPosition) under
// one lock, and readers copy the record whole, so they always see one
// consistent position. SongClock is a published position as the schedule
// reads it: the order and row being heard, the seconds, the beat.
//
// The lock is an SDL semaphore created at 0 and posted once, a mutex both
// threads can use. It guards the published record, the sequencer's
// seek_request and the heard clock; next_order and next_row are only ever
// changed by the rendering side, and the seek step that reads the request
// runs inside the lock.
//
// Threads: render_song_block runs wherever the song is rendered (SDL's audio
// thread in live play, the main thread in the captures, the tools and while
// the device takes no sound); readers and seek requests are the main
// thread's. Nothing allocates.
#pragma once

#include <cstdint>

#include "audio/sequencer.h"

inline constexpr int AUDIO_RATE_HZ = 44100;
inline constexpr int AUDIO_BUFFER_FRAMES = 1024;
inline constexpr int AUDIO_BUFFER_BYTES = AUDIO_BUFFER_FRAMES * 4; // 16-bit stereo
inline constexpr int16_t AUDIO_PREROLL_LEVEL = 1000;
// Seconds of one block, 1024 / 44100 written out (the frames are pinned to it).
inline constexpr double AUDIO_BUFFER_SEC = 0.023219954648526078;
static_assert(AUDIO_BUFFER_SEC == double(AUDIO_BUFFER_FRAMES) / AUDIO_RATE_HZ);

// The song's pace, which the schedule's cuts and ramps count on: the song
// keeps speed 8 throughout (the song tests check), so a row is 9 ticks of
// 345 samples, 3105, and an order of 32 rows is 99360 samples (2.253 s).
// Order 0's first row is read one row into the song: the first tick reads the
// empty start row (sequencer.cpp), the next row step is a row's ticks later.
inline constexpr int32_t SONG_SPEED = 8;
inline constexpr int32_t SONG_ORDER_ROWS = 32;
inline constexpr int32_t SONG_ROW_SAMPLES = SEQUENCER_TICK_SAMPLES * (SONG_SPEED + 1);
inline constexpr int32_t SONG_ORDER_SAMPLES = SONG_ORDER_ROWS * SONG_ROW_SAMPLES;
inline constexpr int32_t SONG_FIRST_ROW_SAMPLE = SONG_ROW_SAMPLES;
static_assert(SONG_ROW_SAMPLES == 3105 && SONG_ORDER_SAMPLES == 99360);
// Seconds into the song at which row `row` of order `order` starts to be heard.
constexpr double song_seconds_at(int32_t order, int32_t row)
{
    return (SONG_FIRST_ROW_SAMPLE + (int64_t(SONG_ORDER_ROWS) * order + row) * SONG_ROW_SAMPLES) /
           double(AUDIO_RATE_HZ);
}

// Seconds from the song's first sample to the end of its last row, for a
// song image.
double song_length_sec(const uint8_t *image);

// Published positions kept for the heard clock, by block: 2.97 s, more than
// any device's lag.
inline constexpr int AUDIO_HISTORY_BLOCKS = 128;

struct SongPosition {
    int32_t order;        // sequencer's next_order: the order heard is order - 1
    int32_t row;          // sequencer's next_row: the row heard is row - 1 (31 when 0)
    uint32_t start_ticks; // SDL ticks (ms) when the first real buffer was published; 0 until then
    double elapsed;       // seconds since playback began; filled by the frame loop
    int32_t playing;      // 1 while the song runs, 0 after its end
    double beat_level;    // beat accent x 0.001, 0..0.9
    int32_t buffer_count; // buffers published so far (pre-roll not counted)
    int32_t jumps;        // how often the song was moved (seeks) before this block
};

// A published position as the schedule reads it.
struct SongClock {
    int32_t order;     // order being heard: published order - 1 (-1 before the first order)
    int32_t row;       // row being heard: published row - 1, or 31 when the row is 0
    double seconds;    // elapsed seconds
    double beat;       // beat level, 0..0.9
    int32_t row_count; // SONG_ORDER_ROWS (order + 1) + row: rows heard since the start of order 0
};
SongClock song_clock_from(const SongPosition &pos);

// Resets the published record, the lock and the heard clock: order 0,
// playing, start_ticks 0. (audio_prepare_clock resets the device's side too.)
void song_clock_reset();
// Destroys the lock; nothing may read or publish afterwards.
void song_clock_close();
// Renders the song's next block (AUDIO_BUFFER_FRAMES frames) and publishes
// the position after it, or gives the next pre-roll block; while the song is
// held, a block of silence and the same position.
void render_song_block(int16_t *out);
// One block of s: a pre-roll block while any is left (false), else the
// song's frames and the end of the buffer (true). The seek step and the
// publish are the caller's.
bool synth_song_block(Synth &s, int16_t *out);
// Holds the song where it is (the blocks rendered are silence and publish
// the same position), or lets it go on. Takes effect at the next block.
void song_clock_hold(bool held);
bool song_clock_held();
// The show's synthesizer becomes `state`, from which song block
// `next_block` is rendered next, its position published as the block before
// it left it; what is left of the pre-roll stays. Takes SDL's audio lock, so
// that the callback is not in the middle of a block. `counted_from` >= 0: the
// jump was reckoned from that count of published blocks; blocks published
// since are rendered on `state` too, so that the song moves by exactly what
// was asked (a seek by seconds); -1: to that block whatever was published
// meanwhile (a seek to a moment).
// Returns the jump's number: the positions published from then on carry it.
int32_t song_clock_jump(Synth *state, int32_t next_block, int32_t counted_from);
// The show's synthesizer becomes `state`, which is after song block
// `state_block` of its song, at the block the show is about to render: the
// state is first rendered forward to there. False (nothing changed) when the
// state is ahead of the show: try again later.
bool song_clock_take_over(Synth *state, int32_t state_block);
// Set by whoever renders before each block: how long its first frame takes
// to be heard from the moment it is rendered, and whether it goes to the
// device at all (not when it is rendered in the device's place).
void song_clock_next_lead(double lead_sec, bool for_device);
// Blocks rendered since the clock was reset, pre-roll included.
int64_t song_clock_blocks_rendered();
// Pre-roll blocks still to render (0 once the song proper has begun); takes
// SDL's audio lock.
int32_t song_clock_preroll_left();
// Copies the published record; on a failed lock the destination is left as it was.
void read_position(SongPosition *dest);
// Navigation requests, carried into the sequencer at the next publish.
void seek_back();
void seek_forward();
// The tick source of start_ticks and of the heard clock; SDL_GetTicks unless
// replaced (tests).
extern uint32_t (*audio_tick_source)();

// The heard clock (audio/heard_clock.h), read under the lock. Live play:
// copies into dest the position heard at tick `now` (elapsed = heard
// seconds); returns false, leaving dest as read_position leaves it, until the
// song's first frame is heard.
bool read_heard_position(uint32_t now, SongPosition *dest);
struct HeardClock {
    uint32_t start_ticks; // as published; 0 until the first real block
    double lag_sec;       // from start_ticks to hearing the song's first frame
};
HeardClock read_heard_clock();
// Holds the heard clock back to what has been rendered, as seen at tick now.
void follow_heard_clock(uint32_t now);
