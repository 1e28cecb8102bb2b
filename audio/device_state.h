// What the sound device (audio_device.cpp) and its keeping of time when the
// device takes no sound (dropout.cpp) share. Inside audio/ only.
//
// The atomics are written by SDL's audio thread in the callback and read by
// the main thread every frame; sound_lost changes only under SDL's audio
// lock, which SDL holds around the callback. The rest is the main thread's.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

struct DeviceState {
    SDL_AudioSpec want; // as asked at start-up, to open it again the same way
    bool open;
    char driver[32];                    // SDL_AudioDriverName
    bool quiet;                         // a driver that plays nothing: nothing to say about it
    double lag_sec;                     // from a callback's first frame to the ear (device_lag_frames)
    double user_offset_sec;             // QUILL_AV_OFFSET_MS
    uint32_t lost_after_ms;             // silence that counts as a lost device
    std::atomic<uint32_t> last_take_ms; // SDL ticks of the last callback
    std::atomic<bool> started;          // a callback came since the device was (re)started
    std::atomic<bool> sound_back;       // took sound again after it was lost, not yet said
    std::atomic<bool> sound_lost;       // takes no sound: the main thread renders meanwhile
};
extern DeviceState device;

// SDL reports the device stopped though nobody paused it: its server went away.
bool device_gave_up();
// Closes the device (waiting for a callback that is running).
void device_close();
// Opens the device again through the driver it had; true when it plays again.
bool device_reopen(uint32_t now);
