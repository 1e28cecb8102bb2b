// The heard clock (see heard_clock.h).
//
// Worked through for a stall: the show plays with the device 0.37 s ahead of
// the ear, so a block rendered at tick t is heard at t + 0.37 s and implies
// the same lag as every block before it. The process is stopped for 10 s.
// The server plays out what it holds and falls silent. When the process runs
// again, the main thread may draw first: the wall clock says the song is 10 s
// further on, but the newest block ends 0.37 s after what was heard last, so
// heard_clock_follow holds the clock there. Then the device asks for sound:
// its first block implies a lag 10 s longer, and the clock moves to it at
// once. That block's lead assumes the device's steady state while it is
// still filling up again (its callbacks come in a burst, earlier or later
// than they will), so the clock may be off by part of a lead; over the next
// HEARD_WINDOW_BLOCKS blocks it settles: forward to the earliest lag implied
// when even that is later (a late callback on a busy machine leaves the sound
// where it was, but when every one is later the sound is), back to the
// median when that is earlier (the burst's early callbacks do not move it). Measured with a 0.7 s stop through
// PulseAudio: the picture 1 ms (classic SDL) and 11 ms (SDL2) from the sound
// on average at the next four cuts. A device that merely ran dry for 0.2 s
// under load takes the same path, its blocks implying a lag 0.2 s longer.
#include "audio/heard_clock.h"

#include <algorithm>
#include <cmath>

namespace {

void restart_window(HeardClockState *c, double lag)
{
    c->implied[0] = lag;
    c->implied_count = 1;
}

void move_to(HeardClockState *c, double lag)
{
    c->lag_sec = lag;
    ++c->moves;
    restart_window(c, lag);
}

} // namespace

void heard_clock_reset(HeardClockState *c, const SongPosition &initial)
{
    for (SongPosition &p : c->history) p = initial;
    for (uint8_t &h : c->held) h = 0;
    c->count = 0;
    c->start_ticks = 0;
    c->lag_sec = 0.0;
    c->implied_count = 0;
    c->moves = 0;
}

void heard_clock_block(HeardClockState *c, const SongPosition &p, uint32_t now, double lead_sec, bool from_device,
                       bool held)
{
    ++c->count;
    c->history[c->count % AUDIO_HISTORY_BLOCKS] = p;
    c->held[c->count % AUDIO_HISTORY_BLOCKS] = held;
    if (c->start_ticks == 0) {
        c->start_ticks = p.start_ticks;
        c->lag_sec = lead_sec;
        restart_window(c, lead_sec);
        return;
    }
    if (!from_device) return;
    const double implied = int32_t(now - c->start_ticks) * 0.001 + lead_sec - (c->count - 1) * AUDIO_BUFFER_SEC;
    if (implied > c->lag_sec + HEARD_JUMP_SEC) {
        move_to(c, implied);
        return;
    }
    c->implied[c->implied_count % HEARD_WINDOW_BLOCKS] = implied;
    ++c->implied_count;
    if (c->implied_count < HEARD_WINDOW_BLOCKS) return;
    double sorted[HEARD_WINDOW_BLOCKS];
    std::copy(c->implied, c->implied + HEARD_WINDOW_BLOCKS, sorted);
    std::nth_element(sorted, sorted + HEARD_WINDOW_BLOCKS / 2, sorted + HEARD_WINDOW_BLOCKS);
    const double median = sorted[HEARD_WINDOW_BLOCKS / 2];
    const double earliest = *std::min_element(sorted, sorted + HEARD_WINDOW_BLOCKS);
    if (earliest > c->lag_sec + HEARD_SETTLE_SEC) move_to(c, earliest);
    else if (median < c->lag_sec - HEARD_SETTLE_SEC) move_to(c, median);
}

void heard_clock_follow(HeardClockState *c, uint32_t now)
{
    if (c->start_ticks == 0) return;
    const double newest_end = c->count * AUDIO_BUFFER_SEC;
    const double ahead = heard_clock_seconds(*c, now) - newest_end;
    if (ahead > HEARD_FOLLOW_SLACK_SEC) move_to(c, c->lag_sec + ahead);
}

double heard_clock_seconds(const HeardClockState &c, uint32_t now)
{
    return int32_t(now - c.start_ticks) * 0.001 - c.lag_sec;
}

SongPosition heard_position(const SongPosition *hist, const uint8_t *held, int32_t count, double heard_sec)
{
    // Block k ends heard_sec = k blocks into the song; the block whose end
    // is nearest is on average as early as it is late.
    int64_t k = llround(heard_sec / AUDIO_BUFFER_SEC);
    const int64_t oldest = count - AUDIO_HISTORY_BLOCKS + 1;
    if (k > count) k = count; // a late device: the newest there is
    if (k < oldest) k = oldest;
    if (k < 1) k = 1;
    SongPosition p = hist[k % AUDIO_HISTORY_BLOCKS];
    p.elapsed = held && held[k % AUDIO_HISTORY_BLOCKS] ? p.buffer_count * AUDIO_BUFFER_SEC
                                                       : heard_sec + (p.buffer_count - k) * AUDIO_BUFFER_SEC;
    return p;
}
