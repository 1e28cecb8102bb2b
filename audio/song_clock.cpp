// The song clock: rendering blocks and publishing the position after each
// (see song_clock.h).
#include "audio/song_clock.h"

#include <SDL.h>

#include "audio/heard_clock.h"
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

static uint32_t sdl_ticks() { return SDL_GetTicks(); }
uint32_t (*audio_tick_source)() = sdl_ticks;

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
    position_lock = SDL_CreateSemaphore(0);
    first_ticks = 0;
    published = SongPosition{};
    published.order = 0;
    published.playing = 1;
    published.start_ticks = 0;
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
    block_lead_sec = lead_sec;
    block_for_device = for_device;
}

int64_t song_clock_blocks_rendered() { return blocks_rendered; }

void render_song_block(int16_t *out)
{
    ++blocks_rendered;
    if (song.preroll_buffers != 0) {
        // A constant level before the song: the device settles and the
        // listener hears nothing while the first real block is on its way.
        --song.preroll_buffers;
        for (int i = 0; i < AUDIO_BUFFER_FRAMES * 2; ++i) out[i] = AUDIO_PREROLL_LEVEL;
        return;
    }

    for (int i = 0; i < AUDIO_BUFFER_FRAMES; ++i) {
        const StereoSample s = sequencer_render_frame();
        out[2 * i] = s.left;
        out[2 * i + 1] = s.right;
    }
    sequencer_end_buffer();

    if (SDL_SemWait(position_lock) != 0) return;
    sequencer_apply_seek();
    published.order = sequencer.next_order;
    published.row = sequencer.next_row;
    published.playing = song.playing;
    published.beat_level = sequencer.beat_accent * 0.001;
    const uint32_t now = audio_tick_source();
    if (first_ticks == 0) first_ticks = now;
    published.start_ticks = first_ticks;
    ++published.buffer_count;
    heard_clock_block(&heard, published, now, block_lead_sec, block_for_device);
    SDL_SemPost(position_lock);
}

void read_position(SongPosition *dest)
{
    if (SDL_SemWait(position_lock) != 0) return;
    *dest = published;
    SDL_SemPost(position_lock);
}

void seek_back()
{
    if (SDL_SemWait(position_lock) != 0) return;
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
    const bool is_heard = heard.start_ticks != 0 && heard_sec >= 0.0;
    *dest = is_heard ? heard_position(heard.history, heard.count, heard_sec) : published;
    SDL_SemPost(position_lock);
    return is_heard;
}

HeardClock read_heard_clock()
{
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
