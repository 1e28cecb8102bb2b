// The sound device (see audio_device.h).
//
// On a machine without a GPU the GL driver draws on threads of its own that
// keep every processor busy, and SDL's audio thread, woken every few
// milliseconds to top up the server's buffer, can wait behind them until the
// server runs dry: a dropout. So in a live show the threads that exist before
// the device opens (ours and the driver's) give way to the threads SDL starts
// for the sound: they are made DRAW_NICENESS nicer. Only who runs first
// changes, not what is drawn or played.
#include "audio/audio_device.h"

#include <SDL.h>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/device_state.h"
#include "audio/voices.h"

DeviceState device = {};

// The block being handed out to the device and how many of its frames are
// already given; all of them at first, so the first callback renders.
static int16_t block[AUDIO_BUFFER_FRAMES * 2];
static int block_given = AUDIO_BUFFER_FRAMES;

// The ids of this process's threads, at most DRAW_THREADS_MAX of them.
static int32_t list_threads(int32_t *tids)
{
    int32_t n = 0;
    DIR *dir = opendir("/proc/self/task");
    if (!dir) return 0;
    while (const dirent *e = readdir(dir)) {
        const int32_t tid = atoi(e->d_name);
        if (tid > 0 && n < DRAW_THREADS_MAX) tids[n++] = tid;
    }
    closedir(dir);
    return n;
}

// Once per process: a second audio_init (the tests open the device again
// and again) must not push the same threads further down.
static void make_nicer(const int32_t *tids, int32_t count)
{
    static bool gave_way = false;
    if (gave_way) return;
    gave_way = true;
    for (int32_t i = 0; i < count; ++i) {
        errno = 0;
        const int niceness = getpriority(PRIO_PROCESS, id_t(tids[i]));
        if (errno == 0) setpriority(PRIO_PROCESS, id_t(tids[i]), niceness + DRAW_NICENESS);
    }
}

// Opens the device with the format asked for at start-up; false (the device
// closed again) when it cannot be opened or gives another format. Sets what
// the show needs to know of it.
static bool open_device(SDL_AudioSpec *got)
{
    SDL_AudioSpec want = device.want;
    if (SDL_OpenAudio(&want, got) < 0) return false;
    if (got->freq != AUDIO_RATE_HZ || got->format != AUDIO_S16LSB || got->channels != 2) return true;
    device.open = true;
    SDL_AudioDriverName(device.driver, sizeof device.driver);
    // The silent drivers play nothing, so there is no sound to lose.
    device.quiet = strcmp(device.driver, "dummy") == 0 || strcmp(device.driver, "disk") == 0;
    device.lag_sec = device_lag_frames(device.driver, got->samples, pipewire_running()) / double(AUDIO_RATE_HZ);
    const uint32_t period_ms = uint32_t(int64_t(got->samples) * 1000 / AUDIO_RATE_HZ);
    device.lost_after_ms =
        AUDIO_LOST_CALLBACKS * period_ms > AUDIO_LOST_MS ? AUDIO_LOST_CALLBACKS * period_ms : AUDIO_LOST_MS;
    return true;
}

// No device could be opened. People playing the show on a machine without
// sound would rather watch it silent than not at all (tools/play.sh asks for
// that); capture modes and the plain program keep the hard failure.
static bool open_silent_device(SDL_AudioSpec *got)
{
    const char *fallback = getenv("QUILL_SILENT_FALLBACK");
    if (!fallback || strcmp(fallback, "1") != 0) return false;
    fprintf(stderr, "quillmora: no sound device was found (%s); playing without sound\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    return open_device(got);
}

// SDL 1.2 on SDL2 says its device plays on after the device's server went
// away: SDL2 goes on calling back at the device's pace into nothing, to keep
// time. SDL2 itself, loaded beside it, knows: the device it opened for
// SDL_OpenAudio (its device 1) reports that it stopped. Asked only once it
// has been seen playing, so that another numbering is never taken for a loss.
using Sdl2DeviceStatus = int (*)(uint32_t);
static Sdl2DeviceStatus sdl2_device_status = nullptr;
static bool sdl2_seen_playing = false;

static void find_sdl2()
{
    if (SDL_Linked_Version()->patch < SDL_ON_SDL2_FIRST_PATCH) return;
    void *sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOLOAD | RTLD_LAZY);
    if (sdl2) sdl2_device_status = reinterpret_cast<Sdl2DeviceStatus>(dlsym(sdl2, "SDL_GetAudioDeviceStatus"));
}

// Threads started since `before` was listed (the sound's, when the device
// is opened again by the main thread, whose niceness they inherit) are put
// back at the niceness the sound had. Only root may lower a niceness; for
// others they stay where they are.
static void give_way_to_new_threads(const int32_t *before, int32_t before_count)
{
    int32_t now[DRAW_THREADS_MAX];
    const int32_t count = list_threads(now);
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, 0) - DRAW_NICENESS;
    if (errno != 0) return;
    for (int32_t i = 0; i < count; ++i) {
        bool old = false;
        for (int32_t j = 0; j < before_count; ++j) old = old || before[j] == now[i];
        if (!old) setpriority(PRIO_PROCESS, id_t(now[i]), base);
    }
}

void audio_init()
{
    sequencer_load_song(quill_song_image);
    audio_prepare_clock();
    // The captures render the song themselves and play nothing: no device.
    if (capture_mode != CAPTURE_NONE) return;
    int32_t drawing_threads[DRAW_THREADS_MAX];
    const int32_t drawing_count = list_threads(drawing_threads);
    SDL_Init(SDL_INIT_AUDIO);
    device.want = SDL_AudioSpec{};
    device.want.freq = AUDIO_RATE_HZ;
    device.want.format = AUDIO_S16LSB;
    device.want.channels = 2;
    device.want.samples = uint16_t(audio_device_request_frames(SDL_Linked_Version()->patch >= SDL_ON_SDL2_FIRST_PATCH));
    device.want.callback = render_audio;
    SDL_AudioSpec got = {};
    if (!open_device(&got) && !open_silent_device(&got)) {
        fprintf(stderr, "OpenAudio failed, %s\n", SDL_GetError());
        exit(1);
    }
    if (got.freq != AUDIO_RATE_HZ) {
        fprintf(stderr, "Couldn't set frequency to 44100! (got %d)\n", got.freq);
        exit(1);
    }
    // SDL does not convert when it hands back what it obtained: another
    // format would be played as noise. Any buffer size will do (see above).
    if (got.format != AUDIO_S16LSB || got.channels != 2) {
        fprintf(stderr, "Couldn't get signed 16-bit stereo! (got format 0x%04x, %d channels)\n", unsigned(got.format),
                int(got.channels));
        exit(1);
    }
    make_nicer(drawing_threads, drawing_count);
    find_sdl2();
    device.user_offset_sec = parse_av_offset_ms(getenv("QUILL_AV_OFFSET_MS")) * 0.001;
}

void audio_start(int32_t first_order)
{
    // SDL's audio thread exists from SDL_OpenAudio on and runs render_audio
    // once unpaused, but the pause switch itself is a plain flag: taking the
    // callback's lock here is what makes the song, channel and sequencer
    // state written on this thread since then visible to the audio thread.
    SDL_LockAudio();
    sequencer_start(first_order);
    SDL_UnlockAudio();
    if (device.open) {
        device.last_take_ms = SDL_GetTicks();
        device.started = false;
        SDL_PauseAudio(0);
    }
}

void render_audio(void *, uint8_t *stream, int len)
{
    device.last_take_ms.store(SDL_GetTicks(), std::memory_order_relaxed);
    device.started.store(true, std::memory_order_relaxed);
    if (device.sound_lost) {
        // The device takes sound again (a long stall, or a server that came
        // back): it goes on from the block the main thread got to, and the
        // rest of the block it was given before is stale.
        device.sound_lost = false;
        block_given = AUDIO_BUFFER_FRAMES;
        device.sound_back.store(true, std::memory_order_relaxed);
    }
    int16_t *out = reinterpret_cast<int16_t *>(stream);
    for (int frames = len / 4; frames > 0;) {
        if (block_given == AUDIO_BUFFER_FRAMES) {
            song_clock_next_lead(device.lag_sec + double(len / 4 - frames) / AUDIO_RATE_HZ + device.user_offset_sec,
                                 true);
            render_song_block(block);
            block_given = 0;
        }
        const int n = frames < AUDIO_BUFFER_FRAMES - block_given ? frames : AUDIO_BUFFER_FRAMES - block_given;
        memcpy(out, block + 2 * block_given, size_t(n) * 4);
        out += 2 * n;
        block_given += n;
        frames -= n;
    }
    // A length that is not whole frames (never asked for stereo 16-bit).
    memset(stream + len / 4 * 4, 0, size_t(len % 4));
}

void audio_prepare_clock()
{
    song_clock_reset();
    block_given = AUDIO_BUFFER_FRAMES;
    device.sound_lost = false;
}

// The device gave up (its server went away): SDL says it stopped, though
// nobody paused it. Its thread has ended or is ending, or goes on calling
// back into nothing, so it is closed, to be opened afresh later.
bool device_gave_up()
{
    if (!device.open) return false;
    if (SDL_GetAudioStatus() == SDL_AUDIO_STOPPED) return true;
    if (!sdl2_device_status) return false;
    const bool playing = sdl2_device_status(1) == SDL_AUDIO_PLAYING;
    sdl2_seen_playing = sdl2_seen_playing || playing;
    return sdl2_seen_playing && !playing;
}

void device_close()
{
    SDL_CloseAudio();
    device.open = false;
    sdl2_seen_playing = false;
}

// The new device calls back where the main thread has got to.
bool device_reopen(uint32_t now)
{
    int32_t before[DRAW_THREADS_MAX];
    const int32_t before_count = list_threads(before);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", device.driver, 1);
    SDL_AudioSpec got = {};
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || !open_device(&got)) return false;
    if (!device.open) { // another format than before: not this show's device
        SDL_CloseAudio();
        return false;
    }
    give_way_to_new_threads(before, before_count);
    // A new stream may take a while to start, as at the show's start.
    device.last_take_ms = now;
    device.started = false;
    SDL_PauseAudio(0);
    return true;
}

void audio_shutdown()
{
    if (device.open) {
        SDL_PauseAudio(1);
        // Pausing only sets a flag: a callback already running goes on using
        // the clock's lock. Closing the device waits for it to return, so the
        // lock is destroyed only when nothing can use it any more.
        device_close();
    }
    song_clock_close();
    SDL_Quit();
}
