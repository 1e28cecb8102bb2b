// Keeping time when the device takes no sound (audio_keep_time, see
// audio_device.h).
//
// A sound server can go away in the middle of the show (killed, restarted, a
// headset pulled out); SDL's audio thread then stops calling back, or under
// SDL2 calls back into nothing, and the song clock would stand still or go on
// unheard. The main thread notices, says so once, and renders the song itself,
// silently, at the pace of the wall clock, so that every later frame is the
// one it would have been. A device that gave up is closed and opened again
// every AUDIO_REOPEN_MS; when one takes sound again, it plays on from where
// the song has got to.
#include "audio/audio_device.h"

#include <SDL.h>

#include <cstdio>

#include "audio/device_state.h"

// The last take before the loss, and the blocks rendered by then.
static uint32_t lost_base_ms = 0;
static int64_t lost_base_blocks = 0;
// When audio_keep_time last ran, and since when it has run without standing
// still. When the whole machine pauses, the main thread often wakes before
// the audio thread: the silence it would see then is the pause's, not the
// device's.
static uint32_t last_check_ms = 0, running_since_ms = 0;
static uint32_t last_reopen_ms = 0;
// When the main thread first saw the device take sound again, 0 when not.
static uint32_t back_seen_ms = 0;

// The sound is said to be back once the device has taken it for
// AUDIO_BACK_MS: a server still starting up can take a stream and drop it
// again, and that is one outage, not two.
static void say_when_back(uint32_t now)
{
    if (!device.sound_back.load(std::memory_order_relaxed)) return;
    if (back_seen_ms == 0) back_seen_ms = now | 1;
    if (device.sound_lost || now - back_seen_ms < AUDIO_BACK_MS) return;
    device.sound_back = false;
    back_seen_ms = 0;
    if (!device.quiet) fprintf(stderr, "quillmora: the sound is back\n");
}

// Whether the device has taken no sound for too long, or gave up; if so, the
// main thread takes the rendering over from it (under SDL's audio lock, so
// that a callback coming meanwhile sees it) and says so.
static bool declare_lost(uint32_t now)
{
    // The device's silence, counted from its last take or from when this
    // thread last started running again, whichever is later. Signed: a take
    // stamped after `now` was read is not a loss.
    const auto silent_ms = [now] {
        const uint32_t last = device.last_take_ms.load(std::memory_order_relaxed);
        return int32_t(now - (int32_t(running_since_ms - last) > 0 ? running_since_ms : last));
    };
    const uint32_t limit = device.started.load(std::memory_order_relaxed) ? device.lost_after_ms : AUDIO_START_GRACE_MS;
    const bool gave_up = device_gave_up();
    if (!gave_up && silent_ms() < int32_t(limit)) return false;
    SongPosition pos = {};
    read_position(&pos);
    if (pos.playing == 0) return false; // the song is over; the loop ends now
    if (gave_up) device_close();
    SDL_LockAudio();
    if (device.open && silent_ms() < int32_t(limit)) {
        SDL_UnlockAudio(); // a callback came after all
        return false;
    }
    device.sound_lost = true;
    // Mid-song the song goes on from the device's last take, in step with the
    // frames' wall clock; a device that never started hands over the whole
    // song, which starts now.
    lost_base_ms =
        device.started.load(std::memory_order_relaxed) ? device.last_take_ms.load(std::memory_order_relaxed) : now;
    lost_base_blocks = song_clock_blocks_rendered();
    last_reopen_ms = now;
    SDL_UnlockAudio();
    // Lost again before it was said to be back: the same outage.
    const bool said_back = !device.sound_back.exchange(false, std::memory_order_relaxed);
    back_seen_ms = 0;
    if (!device.quiet && said_back)
        fprintf(stderr, "quillmora: the sound stopped (the sound device takes no more); the show goes on without it\n");
    return true;
}

void audio_keep_time()
{
    if (capture_mode != CAPTURE_NONE) return;
    const uint32_t now = SDL_GetTicks();
    say_when_back(now);
    if (now - last_check_ms > AUDIO_STALL_MS) running_since_ms = now;
    last_check_ms = now;
    follow_heard_clock(audio_tick_source());
    if (!device.sound_lost && !declare_lost(now)) return;

    if (device_gave_up()) device_close();
    if (!device.open && now - last_reopen_ms >= AUDIO_REOPEN_MS) {
        last_reopen_ms = now;
        device_reopen(now);
    }
    // The blocks the device would have taken by now.
    static int16_t discard[AUDIO_BUFFER_FRAMES * 2];
    const int64_t due = lost_base_blocks +
                        int64_t(uint32_t(now - lost_base_ms)) * AUDIO_RATE_HZ / (int64_t(AUDIO_BUFFER_FRAMES) * 1000);
    SDL_LockAudio();
    // Nothing is heard: the song is where the wall clock is.
    song_clock_next_lead(device.user_offset_sec, false);
    while (device.sound_lost && song_clock_blocks_rendered() < due) render_song_block(discard);
    SDL_UnlockAudio();
}
