// The sound device and the song clock.
//
// The clock's unit is the song block of 1024 frames (23.2 ms): every block
// rendered ends with one publish of the sequencer's position under
// position_lock. The frame loop never asks the sequencer directly; it copies
// the published record, so it always sees one consistent position.
//
// The device's own buffer size is the device's business (PulseAudio through
// SDL asks for 512 frames, other servers for more): render_audio keeps the
// current block and hands its frames out across as many callbacks as it
// takes, so the sound and the clock are the same whatever the device asks for.
//
// position_lock is an SDL semaphore created at 0 and posted once, which makes
// it a mutex that both threads can use without SDL's mutex type. It guards the
// published record and sequencer.seek_request; next_order and next_row are
// only ever changed by the rendering side, and the seek step that reads the
// request runs inside the lock.
//
// A sound server can go away in the middle of the show (killed, restarted, a
// headset pulled out); SDL's audio thread then stops calling back and the
// clock would stand still. audio_keep_time notices that on the main thread
// and renders the song itself, silently, at the pace of the wall clock.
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
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "audio/capture.h"
#include "audio/heard_clock.h"
#include "audio/sequencer.h"
#include "audio/voices.h"

static SongPosition published = {};
static SDL_sem *position_lock = nullptr;
static uint32_t first_ticks = 0;
// What is being heard when (heard_clock.h); under position_lock.
static HeardClockState heard = {};
// Set by whoever renders before each block: how long the block's first frame
// takes to be heard from the moment it is rendered (the device's lag and the
// frames handed out before it in the same callback), and whether it goes to
// the device at all.
static double block_lead_sec = 0.0;
static bool block_for_device = false;
// Estimated once the device is open (live play only).
static double device_lag_sec = 0.0;
static double user_offset_sec = 0.0;

// The block being handed out to the device and how many of its frames are
// already given; all of them at first, so the first callback renders.
static int16_t block[AUDIO_BUFFER_FRAMES * 2];
static int block_given = AUDIO_BUFFER_FRAMES;
// Blocks rendered since the clock was prepared, pre-roll included.
static int64_t blocks_rendered = 0;

// SDL ticks when the device last took sound (written by the audio thread),
// whether it has taken any since audio_start, and whether it took sound again
// after it was declared lost (for the main thread to say so).
static std::atomic<uint32_t> last_take_ms{0};
static std::atomic<bool> device_started{false};
static std::atomic<bool> sound_back{false};
// Set while the device takes no sound; meanwhile the main thread renders.
// Changed only under SDL's audio lock, which SDL holds around the callback;
// atomic so that the main thread can look at it every frame without taking
// that lock from the callback.
static std::atomic<bool> sound_lost{false};
static uint32_t lost_base_ms = 0; // the last take before the loss
// When audio_keep_time last ran, and since when it has run without standing
// still (main thread only). When the whole machine pauses, the main thread
// often wakes before the audio thread: the silence it would see then is the
// pause's, not the device's.
static uint32_t last_check_ms = 0, running_since_ms = 0;
// How long the device may take no sound before it counts as lost: at least
// AUDIO_LOST_MS, and AUDIO_LOST_CALLBACKS of its callbacks' periods, which
// with a large buffer are longer than that.
static uint32_t lost_after_ms = AUDIO_LOST_MS;
static int64_t lost_base_blocks = 0; // blocks rendered by then

// The device as it was opened, so that it can be opened again the same way
// after its server went away (main thread only).
static SDL_AudioSpec device_want = {};
static bool device_open = false;
static char device_driver[32] = "";
// A driver that plays nothing (SDL's silent ones): nothing to say about it.
static bool device_quiet = false;
static uint32_t last_reopen_ms = 0;
// When the main thread first saw the device take sound again, 0 when not.
static uint32_t back_seen_ms = 0;

static uint32_t sdl_ticks() { return SDL_GetTicks(); }
uint32_t (*audio_tick_source)() = sdl_ticks;

void audio_prepare_clock()
{
    if (position_lock) SDL_DestroySemaphore(position_lock);
    position_lock = SDL_CreateSemaphore(0);
    first_ticks = 0;
    published = SongPosition{};
    published.order = 0;
    published.playing = 1;
    published.start_ticks = 0;
    published.buffer_count = 0;
    block_given = AUDIO_BUFFER_FRAMES;
    blocks_rendered = 0;
    sound_lost = false;
    heard_clock_reset(&heard, published);
    block_lead_sec = 0.0;
    block_for_device = false;
    SDL_SemPost(position_lock);
}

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

// Opens the device with the spec asked for at start-up; false (the device
// closed again) when it cannot be opened or gives another format. Sets what
// the show needs to know of it.
static bool open_device(SDL_AudioSpec *got)
{
    SDL_AudioSpec want = device_want;
    if (SDL_OpenAudio(&want, got) < 0) return false;
    if (got->freq != AUDIO_RATE_HZ || got->format != AUDIO_S16LSB || got->channels != 2) return true;
    device_open = true;
    SDL_AudioDriverName(device_driver, sizeof device_driver);
    // The silent drivers play nothing, so there is no sound to lose.
    device_quiet = strcmp(device_driver, "dummy") == 0 || strcmp(device_driver, "disk") == 0;
    device_lag_sec = device_lag_frames(device_driver, got->samples, pipewire_running()) / double(AUDIO_RATE_HZ);
    const uint32_t period_ms = uint32_t(int64_t(got->samples) * 1000 / AUDIO_RATE_HZ);
    lost_after_ms = AUDIO_LOST_CALLBACKS * period_ms > AUDIO_LOST_MS ? AUDIO_LOST_CALLBACKS * period_ms : AUDIO_LOST_MS;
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
    device_want = SDL_AudioSpec{};
    device_want.freq = AUDIO_RATE_HZ;
    device_want.format = AUDIO_S16LSB;
    device_want.channels = 2;
    device_want.samples =
        uint16_t(audio_device_request_frames(SDL_Linked_Version()->patch >= SDL_ON_SDL2_FIRST_PATCH));
    device_want.callback = render_audio;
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
    user_offset_sec = parse_av_offset_ms(getenv("QUILL_AV_OFFSET_MS")) * 0.001;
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
    if (device_open) {
        last_take_ms = SDL_GetTicks();
        device_started = false;
        SDL_PauseAudio(0);
    }
}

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
    heard_clock_block(&heard, published, now, block_lead_sec + user_offset_sec, block_for_device);
    SDL_SemPost(position_lock);
}

void render_audio(void *, uint8_t *stream, int len)
{
    last_take_ms.store(SDL_GetTicks(), std::memory_order_relaxed);
    device_started.store(true, std::memory_order_relaxed);
    if (sound_lost) {
        // The device takes sound again (a long stall, or a server that came
        // back): it goes on from the block the main thread got to, and the
        // rest of the block it was given before is stale.
        sound_lost = false;
        block_given = AUDIO_BUFFER_FRAMES;
        sound_back.store(true, std::memory_order_relaxed);
    }
    int16_t *out = reinterpret_cast<int16_t *>(stream);
    for (int frames = len / 4; frames > 0;) {
        if (block_given == AUDIO_BUFFER_FRAMES) {
            block_lead_sec = device_lag_sec + double(len / 4 - frames) / AUDIO_RATE_HZ;
            block_for_device = true;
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

// Holds the heard clock back to what has been rendered (heard_clock.h).
static void follow_heard_clock(uint32_t now)
{
    if (SDL_SemWait(position_lock) != 0) return;
    heard_clock_follow(&heard, now);
    SDL_SemPost(position_lock);
}

// The device gave up (its server went away): SDL says it stopped, though
// nobody paused it. Its thread has ended or is ending, or goes on calling
// back into nothing, so it is closed, to be opened afresh later.
static bool device_gave_up()
{
    if (!device_open) return false;
    if (SDL_GetAudioStatus() == SDL_AUDIO_STOPPED) return true;
    if (!sdl2_device_status) return false;
    const bool playing = sdl2_device_status(1) == SDL_AUDIO_PLAYING;
    sdl2_seen_playing = sdl2_seen_playing || playing;
    return sdl2_seen_playing && !playing;
}

static void close_device()
{
    SDL_CloseAudio();
    device_open = false;
    sdl2_seen_playing = false;
}

// Opens the device again, through the driver it had, every AUDIO_REOPEN_MS
// while the sound is lost and the device is closed. The new device calls
// back where the main thread has got to and says that the sound is back.
static void try_reopen(uint32_t now)
{
    if (device_open || now - last_reopen_ms < AUDIO_REOPEN_MS) return;
    last_reopen_ms = now;
    int32_t before[DRAW_THREADS_MAX];
    const int32_t before_count = list_threads(before);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", device_driver, 1);
    SDL_AudioSpec got = {};
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || !open_device(&got)) return;
    if (!device_open) { // another format than before: not this show's device
        SDL_CloseAudio();
        return;
    }
    give_way_to_new_threads(before, before_count);
    // A new stream may take a while to start, as at the show's start.
    last_take_ms = now;
    device_started = false;
    SDL_PauseAudio(0);
}

void audio_keep_time()
{
    if (capture_mode != CAPTURE_NONE) return;
    const uint32_t now = SDL_GetTicks();
    // The sound is said to be back once the device has taken it for
    // AUDIO_BACK_MS: a server still starting up can take a stream and drop
    // it again, and that is one outage, not two.
    if (sound_back.load(std::memory_order_relaxed)) {
        if (back_seen_ms == 0) back_seen_ms = now | 1;
        if (!sound_lost && now - back_seen_ms >= AUDIO_BACK_MS) {
            sound_back = false;
            back_seen_ms = 0;
            if (!device_quiet) fprintf(stderr, "quillmora: the sound is back\n");
        }
    }
    if (now - last_check_ms > AUDIO_STALL_MS) running_since_ms = now;
    last_check_ms = now;
    follow_heard_clock(audio_tick_source());
    if (!sound_lost) {
        // The device's silence, counted from its last take or from when this
        // thread last started running again, whichever is later. Signed: a
        // take stamped after `now` was read is not a loss.
        const auto silent_ms = [now] {
            const uint32_t last = last_take_ms.load(std::memory_order_relaxed);
            return int32_t(now - (int32_t(running_since_ms - last) > 0 ? running_since_ms : last));
        };
        const uint32_t limit = device_started.load(std::memory_order_relaxed) ? lost_after_ms : AUDIO_START_GRACE_MS;
        const bool gave_up = device_gave_up();
        if (!gave_up && silent_ms() < int32_t(limit)) return;
        SongPosition pos = {};
        read_position(&pos);
        if (pos.playing == 0) return; // the song is over; the loop ends now
        if (gave_up) close_device();
        SDL_LockAudio();
        if (device_open && silent_ms() < int32_t(limit)) {
            SDL_UnlockAudio(); // a callback came after all
            return;
        }
        sound_lost = true;
        // Mid-song the song goes on from the device's last take, in step with
        // the frames' wall clock; a device that never started hands over the
        // whole song, which starts now.
        lost_base_ms =
            device_started.load(std::memory_order_relaxed) ? last_take_ms.load(std::memory_order_relaxed) : now;
        lost_base_blocks = blocks_rendered;
        last_reopen_ms = now;
        SDL_UnlockAudio();
        // Lost again before it was said to be back: the same outage.
        const bool said_back = !sound_back.exchange(false, std::memory_order_relaxed);
        back_seen_ms = 0;
        if (!device_quiet && said_back)
            fprintf(stderr,
                    "quillmora: the sound stopped (the sound device takes no more); the show goes on without it\n");
    }
    if (device_gave_up()) close_device();
    try_reopen(now);
    // The blocks the device would have taken by now.
    static int16_t discard[AUDIO_BUFFER_FRAMES * 2];
    const int64_t due = lost_base_blocks +
                        int64_t(uint32_t(now - lost_base_ms)) * AUDIO_RATE_HZ / (int64_t(AUDIO_BUFFER_FRAMES) * 1000);
    SDL_LockAudio();
    block_lead_sec = 0.0; // nothing is heard: the song is where the wall clock is
    block_for_device = false;
    while (sound_lost && blocks_rendered < due) render_song_block(discard);
    SDL_UnlockAudio();
}

void read_position(SongPosition *dest)
{
    if (SDL_SemWait(position_lock) != 0) return;
    *dest = published;
    SDL_SemPost(position_lock);
}

SongPosition heard_position(const SongPosition *hist, int32_t count, double heard_sec)
{
    // Block k ends heard_sec = k blocks into the song; the block whose end
    // is nearest is on average as early as it is late.
    int64_t k = llround(heard_sec / AUDIO_BUFFER_SEC);
    const int64_t oldest = count - AUDIO_HISTORY_BLOCKS + 1;
    if (k > count) k = count; // a late device: the newest there is
    if (k < oldest) k = oldest;
    if (k < 1) k = 1;
    SongPosition p = hist[k % AUDIO_HISTORY_BLOCKS];
    p.elapsed = heard_sec;
    return p;
}

HeardClock read_heard_clock()
{
    HeardClock c = {0, 0.0};
    if (SDL_SemWait(position_lock) != 0) return c;
    c = {heard.start_ticks, heard.lag_sec};
    SDL_SemPost(position_lock);
    return c;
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

int capture_audio_buffer()
{
    int16_t buffer[AUDIO_BUFFER_FRAMES * 2];
    render_song_block(buffer);
    if (capture_mode != CAPTURE_SOUND) return 0;
    if (write_fully(CAPTURE_FD, buffer, AUDIO_BUFFER_BYTES) != 0) return -1;
    ++capture_written;
    return 0;
}

void audio_shutdown()
{
    if (device_open) {
        SDL_PauseAudio(1);
        // Pausing only sets a flag: a callback already running goes on using
        // position_lock. Closing the device waits for it to return, so the
        // lock is destroyed only when nothing can use it any more.
        close_device();
    }
    SDL_DestroySemaphore(position_lock);
    position_lock = nullptr;
    SDL_Quit();
}
