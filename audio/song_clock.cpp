// The song clock: rendering blocks and publishing the position after each
// (see song_clock.h).
#include "audio/song_clock.h"

#include <SDL.h>

#include <atomic>
#include <cstring>

#include "audio/heard_clock.h"
#include "audio/snapshots.h"
#include "audio/voices.h"

static SongPosition published = {};
static SDL_sem *position_lock = nullptr;
static uint32_t first_ticks = 0;
// What is being heard when (heard_clock.h); under position_lock.
static HeardClockState heard = {};
// The next block's way to the ear (song_clock_next_lead).
static double block_lead_sec = 0.0;
static bool block_for_device = false;
static int64_t blocks_rendered = 0;
// The song stands still (song_clock_hold); read by the rendering side.
static std::atomic<bool> hold{false};

static uint32_t sdl_ticks() { return SDL_GetTicks(); }
uint32_t (*audio_tick_source)() = sdl_ticks;

double song_length_sec(const uint8_t *image)
{
    SongHeader header;
    std::memcpy(&header, image, sizeof header);
    // The header is copied out rather than read through a cast, so the image need not be aligned
    // for SongHeader; the length is the first row's sample offset plus one order's samples per
    // order, over the rate.
    return double(SONG_FIRST_ROW_SAMPLE + int64_t(header.order_count) * SONG_ORDER_SAMPLES) / AUDIO_RATE_HZ;
}

// The published position names the row and order to process next, so the one heard is a step
// earlier: row 0 of order 3 gives order 2, row SONG_ORDER_ROWS - 1, and row_count SONG_ORDER_ROWS
// * 3 + that row.
SongClock song_clock_from(const SongPosition &pos)
{
    SongClock c;
    c.order = pos.order - 1;
    c.row = pos.row == 0 ? SONG_ORDER_ROWS - 1 : pos.row - 1;
    c.seconds = pos.elapsed;
    c.beat = pos.beat_level;
    c.row_count = SONG_ORDER_ROWS * (c.order + 1) + c.row;
    return c;
}

void song_clock_reset()
{
    if (position_lock) SDL_DestroySemaphore(position_lock);
    // Created at 0 and posted only at the end, so the lock opens once every field below is set;
    // each later wait is paired with a post.
    position_lock = SDL_CreateSemaphore(0);
    first_ticks = 0;
    published = SongPosition{};
    published.order = 0;
    published.playing = 1;
    published.start_ticks = 0;
    // Starting at 0, the first real block publishes buffer_count 1.
    published.buffer_count = 0;
    blocks_rendered = 0;
    heard_clock_reset(&heard, published);
    block_lead_sec = 0.0;
    block_for_device = false;
    SDL_SemPost(position_lock);
}

void song_clock_close()
{
    SDL_DestroySemaphore(position_lock);
    position_lock = nullptr;
}

void song_clock_next_lead(double lead_sec, bool for_device)
{
    // Kept until changed; render_song_block hands it to the heard clock with each block it
    // publishes.
    block_lead_sec = lead_sec;
    block_for_device = for_device;
}

int64_t song_clock_blocks_rendered() { return blocks_rendered; }

int32_t song_clock_preroll_left()
{
    SDL_LockAudio();
    // The audio callback decrements this, so it is read with the callback locked out.
    const int32_t left = synth.song.preroll_buffers;
    SDL_UnlockAudio();
    return left;
}

bool synth_song_block(Synth &s, int16_t *out)
{
    // Pre-roll blocks return false and stop before publishing, so they count in blocks_rendered
    // but not in buffer_count or the heard history.
    if (s.song.preroll_buffers != 0) {
        // A constant level before the song: the device settles and the
        // listener hears nothing while the first real block is on its way.
        --s.song.preroll_buffers;
        for (int i = 0; i < AUDIO_BUFFER_FRAMES * 2; ++i) out[i] = AUDIO_PREROLL_LEVEL;
        return false;
    }
    for (int i = 0; i < AUDIO_BUFFER_FRAMES; ++i) {
        const StereoSample f = synth_render_frame(s);
        out[2 * i] = f.left;
        out[2 * i + 1] = f.right;
    }
    synth_end_buffer(s);
    return true;
}

void render_song_block(int16_t *out)
{
    ++blocks_rendered;
    // A hold counts only once the first real block is published (start_ticks set), so the pre-roll
    // and first block still play.
    const bool held = hold.load(std::memory_order_relaxed) && published.start_ticks != 0;
    if (held) {
        // Silence without rendering: the synth is not advanced, so the song stands still.
        std::memset(out, 0, sizeof(int16_t) * AUDIO_BUFFER_FRAMES * 2);
    } else if (!synth_song_block(synth, out)) {
        return;
    }

    // On a failed wait the block still sounds but publishes nothing.
    if (SDL_SemWait(position_lock) != 0) return;
    if (!held) {
        // The seek runs under the same lock that seek_back and seek_forward take, and before the
        // position is read, so the published order and row are those after the seek.
        sequencer_apply_seek();
        published.order = sequencer.next_order;
        published.row = sequencer.next_row;
        published.playing = song.playing;
        published.beat_level = sequencer.beat_accent * 0.001;
    }
    const uint32_t now = audio_tick_source();
    if (first_ticks == 0) first_ticks = now;
    published.start_ticks = first_ticks;
    // Held blocks leave buffer_count alone and reach the heard clock marked held.
    if (!held) ++published.buffer_count;
    heard_clock_block(&heard, published, now, block_lead_sec, block_for_device, held);
    SDL_SemPost(position_lock);
}

void song_clock_hold(bool held) { hold.store(held, std::memory_order_relaxed); }
bool song_clock_held() { return hold.load(std::memory_order_relaxed); }

int32_t song_clock_jump(Synth *state, int32_t next_block, int32_t counted_from)
{
    // Keeps the callback from rendering while synth is replaced.
    SDL_LockAudio();
    const int32_t since = counted_from >= 0 ? published.buffer_count - counted_from : 0;
    // Catches up with blocks published since counted_from: with next_block 50 and since 3, blocks
    // 49 to 52 are rendered and next_block becomes 53.
    if (since > 0) next_block = synth_render_to(state, next_block - 1, next_block - 1 + since, nullptr) + 1;
    // What is left of the pre-roll stays: a jump before the song has begun
    // (a start at a later moment) still begins with it.
    const int32_t preroll_left = synth.song.preroll_buffers;
    synth = *state;
    synth.song.preroll_buffers = preroll_left;
    if (SDL_SemWait(position_lock) == 0) {
        published.order = synth.sequencer.next_order;
        published.row = synth.sequencer.next_row;
        published.playing = synth.song.playing;
        published.beat_level = synth.sequencer.beat_accent * 0.001;
        // So the next real block publishes next_block.
        published.buffer_count = next_block - 1;
        ++published.jumps;
        SDL_SemPost(position_lock);
    }
    const int32_t jump = published.jumps;
    SDL_UnlockAudio();
    return jump;
}

bool song_clock_take_over(Synth *state, int32_t state_block)
{
    SDL_LockAudio();
    SongPosition pos = {};
    read_position(&pos);
    const int32_t next = pos.buffer_count + 1;
    // A state already past the newest published block cannot take over.
    if (state_block > next - 1) {
        SDL_UnlockAudio();
        return false;
    }
    synth_render_to(state, state_block, next - 1, nullptr);
    // The published blocks were real, so the pre-roll is over; buffer_count and jumps stay as they
    // are, so the heard clock goes on unbroken.
    state->song.preroll_buffers = 0;
    synth = *state;
    if (SDL_SemWait(position_lock) == 0) {
        published.order = synth.sequencer.next_order;
        published.row = synth.sequencer.next_row;
        published.playing = synth.song.playing;
        published.beat_level = synth.sequencer.beat_accent * 0.001;
        SDL_SemPost(position_lock);
    }
    SDL_UnlockAudio();
    return true;
}

void read_position(SongPosition *dest)
{
    // On failure dest is left as it was.
    if (SDL_SemWait(position_lock) != 0) return;
    *dest = published;
    SDL_SemPost(position_lock);
}

void seek_back()
{
    if (SDL_SemWait(position_lock) != 0) return;
    // From the resting 1, one press leaves -1, which synth_apply_seek turns into two back steps; a
    // forward press leaves 3, above 1.
    sequencer.seek_request -= 2;
    SDL_SemPost(position_lock);
}

void seek_forward()
{
    if (SDL_SemWait(position_lock) != 0) return;
    sequencer.seek_request += 2;
    SDL_SemPost(position_lock);
}

bool read_heard_position(uint32_t now, SongPosition *dest)
{
    if (SDL_SemWait(position_lock) != 0) return false;
    const double heard_sec = heard_clock_seconds(heard, now);
    // Before the first real block, or before its first frame is heard, the published position is
    // given and false returned.
    const bool is_heard = heard.start_ticks != 0 && heard_sec >= 0.0;
    *dest = is_heard ? heard_position(heard.history, heard.held, heard.count, heard_sec) : published;
    SDL_SemPost(position_lock);
    return is_heard;
}

HeardClock read_heard_clock()
{
    // Returned as is when the wait fails.
    HeardClock c = {0, 0.0};
    if (SDL_SemWait(position_lock) != 0) return c;
    c = {heard.start_ticks, heard.lag_sec};
    SDL_SemPost(position_lock);
    return c;
}

void follow_heard_clock(uint32_t now)
{
    if (SDL_SemWait(position_lock) != 0) return;
    heard_clock_follow(&heard, now);
    SDL_SemPost(position_lock);
}
