// How long the sound takes from the device's callback to the ear, per driver
// and server, and the user's own offset (see audio_device.h).
#include "audio/audio_device.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int32_t device_lag_frames(const char *driver, int32_t callback_frames, bool pipewire_server)
{
    // What lies ahead of a callback's first frame, as measured with the
    // desktop lanes (docs/desktops.md): picture against sound with one clock
    // at the song's start, the estimate set to 0. Two shares:
    // - the driver's, in callbacks: the classic SDL's PulseAudio driver sets
    //   the server's target to four of its callbacks and calls back when one
    //   is free, and about two lie ahead; SDL2's sets the target to one
    //   callback and calls back once the last was taken whole, and about half
    //   of it lies ahead; SDL2's own PipeWire driver hands PipeWire each
    //   callback as it is asked for it, and none lies ahead;
    // - the server's own, past what the driver handed it: PipeWire's (through
    //   its pulse server or not) about 10 ms; PulseAudio's about 36 behind
    //   the classic SDL's driver and about 56 behind SDL2's (measured: the
    //   two ask the server for different targets).
    struct DriverLag {
        const char *name;
        int32_t callbacks_num, callbacks_den;
        bool pulse_protocol;   // the server may be PulseAudio or PipeWire's pulse server
        int32_t pulseaudio_ms; // the server's share when it is PulseAudio
    };
    static constexpr DriverLag lags[] = {
        {"pulse", 2, 1, true, 36},      // the classic SDL's
        {"pulseaudio", 1, 2, true, 56}, // SDL2's
        {"pipewire", 0, 1, false, 0},   // SDL2's own
    };
    constexpr int32_t PIPEWIRE_LAG_FRAMES = 10 * AUDIO_RATE_HZ / 1000;
    for (const DriverLag &l : lags)
        if (driver && strcmp(driver, l.name) == 0) {
            const bool pipewire = !l.pulse_protocol || pipewire_server;
            return int32_t(int64_t(callback_frames) * l.callbacks_num / l.callbacks_den) +
                   (pipewire ? PIPEWIRE_LAG_FRAMES : l.pulseaudio_ms * AUDIO_RATE_HZ / 1000);
        }
    return callback_frames;
}

bool pipewire_running()
{
    // PipeWire's socket sits in the runtime folder beside the pulse
    // server's; PulseAudio has none.
    const char *dir = getenv("XDG_RUNTIME_DIR");
    const char *remote = getenv("PIPEWIRE_REMOTE");
    char path[512];
    snprintf(path, sizeof path, "%s/%s", dir ? dir : "", remote && *remote ? remote : "pipewire-0");
    return dir && *dir && access(path, F_OK) == 0;
}

int32_t parse_av_offset_ms(const char *text)
{
    if (!text || !*text) return 0;
    char *end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < -AV_OFFSET_LIMIT_MS || v > AV_OFFSET_LIMIT_MS) {
        fprintf(stderr,
                "quillmora: QUILL_AV_OFFSET_MS must be whole milliseconds from %d to %d (got \"%s\"); ignored\n",
                -AV_OFFSET_LIMIT_MS, AV_OFFSET_LIMIT_MS, text);
        return 0;
    }
    return int32_t(v);
}
