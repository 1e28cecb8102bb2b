// The sound device and the song clock. Opens SDL audio at exactly 44100 Hz,
// renders the song in the callback (or, in capture modes, on the main thread),
// and after every rendered buffer publishes a SongPosition under one semaphore
// used as a mutex. Also carries the back/forward navigation requests from the
// keyboard into the sequencer.
//
// The song's own unit of time is a block of 1024 frames: the pre-roll, the
// sequencer, the beat accent's decay, seeking and the publish all happen once
// per block. The device may ask for any number of bytes per callback;
// render_audio hands them out of the current block and renders the next one
// when it runs dry.
//
// Threads: render_audio runs on SDL's audio thread in normal mode; everything
// else is called from the main thread. The published record and the
// sequencer's seek_request are the only shared state; position_lock guards
// them. When the device stops taking sound, the main thread takes over the
// rendering (audio_keep_time), under SDL's audio lock.
#pragma once

#include <cstdint>

inline constexpr int AUDIO_RATE_HZ = 44100;
inline constexpr int AUDIO_BUFFER_FRAMES = 1024;
inline constexpr int AUDIO_BUFFER_BYTES = AUDIO_BUFFER_FRAMES * 4; // 16-bit stereo
inline constexpr int16_t AUDIO_PREROLL_LEVEL = 1000;
// Seconds of one buffer: 1024 / 44100.
inline constexpr double AUDIO_BUFFER_SEC = 0.023219954648526078;
// What the sound server is to hold ahead of the ear, in frames (372 ms). A
// server whose buffer is one song block (23 ms) runs dry whenever the machine
// is busy for longer than that: a plain pacat with 23 ms buffers dropped out
// on the two-core test machine under load, with 200 ms never; the show with
// 186 ms still dropped out through SDL2 with other busy programs beside it
// (load 8 to 13), with 372 ms never. The picture waits for the sound (the
// heard clock below), so only a seek or a quit is heard that much later.
inline constexpr int AUDIO_SERVER_FRAMES = 16384;
// The request that gives it: the classic SDL's PulseAudio driver calls back
// for half of what it is asked and keeps twice it in the server; SDL2's
// drivers call back for all of it and keep it once.
inline constexpr int audio_device_request_frames(bool sdl_on_sdl2)
{
    return sdl_on_sdl2 ? AUDIO_SERVER_FRAMES : AUDIO_SERVER_FRAMES / 2;
}
// SDL 1.2 on SDL2 numbers its versions from 1.2.50 on; the classic library
// ended at 1.2.15.
inline constexpr int SDL_ON_SDL2_FIRST_PATCH = 50;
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
};

// Prepares the song and, in normal play, opens the device; exits with status
// 1 and a message when it cannot be opened or does not give 44100 Hz signed
// 16-bit stereo (any buffer size). With QUILL_SILENT_FALLBACK set to 1 in the
// environment, a device that cannot be opened is reported and SDL's silent
// driver is used instead, so that the show plays without sound. The capture
// modes open no device: they render the song themselves.
void audio_init();
// Starts the sequencer at first_order; unpauses the device if one is open.
void audio_start(int32_t first_order);
// SDL's callback: fills len bytes of 16-bit stereo from the current block,
// rendering blocks as they run out. A call for exactly one block's bytes, on
// block boundaries (the capture modes, the tools), renders exactly one block.
// A call after the sound was declared lost takes the rendering back from the
// main thread (see audio_keep_time).
void render_audio(void *userdata, uint8_t *stream, int len);
// Renders the song's next block (AUDIO_BUFFER_FRAMES frames) and publishes
// the position after it, or gives the next pre-roll block.
void render_song_block(int16_t *out);
// Copies the published record; on a failed lock the destination is left as it was.
void read_position(SongPosition *dest);

// The clock of what is heard, for live play (audio/heard_clock.h). A block
// is published when it is rendered, and reaches the ear later: after the
// frames handed out before it in the same callback, what the device and its
// server hold, and whatever a user adds for a television or headset
// (QUILL_AV_OFFSET_MS). The song's first frame is heard `lag` seconds after
// start_ticks, were the sound continuous since: after a stall, a stop or a
// device that ran dry the lag grows by as long as the sound stood still.
struct HeardClock {
    uint32_t start_ticks; // as published; 0 until the first real block
    double lag_sec;       // from start_ticks to hearing the song's first frame
};
// The position being heard at song time `heard_sec` (seconds since the
// song's first frame was heard): the published position of the block whose
// end lies nearest, kept by block count in `history`, clamped to the blocks
// published (`count`) and kept. `elapsed` is set to heard_sec. Pure.
SongPosition heard_position(const SongPosition *history, int32_t count, double heard_sec);
// Live play: copies into dest the position heard at SDL tick `now` (elapsed
// = heard seconds). Returns false, leaving dest as read_position leaves it,
// until the song's first frame is heard.
bool read_heard_position(uint32_t now, SongPosition *dest);
HeardClock read_heard_clock();
// The lag of a device, in frames, from its driver's name (SDL_AudioDriverName),
// the frames it calls back for and whether PipeWire serves the pulse
// protocol: what the driver and the server hold when the callback runs, as
// each driver sets up its stream (docs/desktops.md); one callback's worth
// for a driver not known.
int32_t device_lag_frames(const char *driver, int32_t callback_frames, bool pipewire_server);
// Whether PipeWire runs for this user: its socket is in XDG_RUNTIME_DIR.
bool pipewire_running();
// QUILL_AV_OFFSET_MS read: the user's extra sound delay in milliseconds,
// AV_OFFSET_LIMIT_MS either way; unset gives 0, anything else is reported on
// standard error and gives 0.
inline constexpr int32_t AV_OFFSET_LIMIT_MS = 2000;
int32_t parse_av_offset_ms(const char *text);
void seek_back();
void seek_forward();
// Renders one buffer on the calling thread; in sound capture writes it to fd 7.
// Returns 0, or -1 with errno set when writing to descriptor 7 failed (EPIPE:
// its reader closed the pipe).
int capture_audio_buffer();
// Normal play only, called by the main thread every frame and while it waits
// for the song to start (capture modes: does nothing). When the device has
// taken no sound for AUDIO_LOST_MS, or AUDIO_LOST_CALLBACKS of its callback
// periods if longer, while the song plays (AUDIO_START_GRACE_MS
// before its first callback: a sound server may take a second or more to
// start a stream on a busy machine), says on standard error that the sound
// stopped, and from then on renders and discards the song's blocks itself at
// the pace of the wall clock, so that the position advances as it would have
// with sound. Should the device take sound again, it plays on from there and
// this says that the sound is back, once it has taken sound for
// AUDIO_BACK_MS (lost again before that, nothing more is said). A device that gave up (SDL reports it
// stopped: its server went away) is closed at once and opened again through
// the same driver every AUDIO_REOPEN_MS, quietly, until it opens. Nothing is
// said about a silent driver (SDL's dummy and disk), which plays nothing. It
// also holds the heard clock back to what has been rendered (heard_clock.h),
// so that after a stall the picture does not run ahead of the sound. Only
// time in which the calling thread
// itself ran counts: after it stood still for more than AUDIO_STALL_MS (the
// whole machine paused, a virtual machine not scheduled), the device's
// silence is counted from the moment it runs again.
void audio_keep_time();
inline constexpr uint32_t AUDIO_LOST_MS = 500;
inline constexpr uint32_t AUDIO_STALL_MS = 250;
inline constexpr uint32_t AUDIO_LOST_CALLBACKS = 4;
inline constexpr uint32_t AUDIO_START_GRACE_MS = 5000;
// While the sound is lost and its device has given up (its server went
// away), the device is opened again this often, through the same driver.
inline constexpr uint32_t AUDIO_REOPEN_MS = 2000;
// A device that takes sound again is said to be back after this long.
inline constexpr uint32_t AUDIO_BACK_MS = 500;
// In normal play audio_init makes the threads that exist before the device
// opens (ours and the GL driver's) this much nicer than the threads SDL
// starts for the sound, so that drawing never keeps the sound waiting.
inline constexpr int DRAW_NICENESS = 10;
inline constexpr int32_t DRAW_THREADS_MAX = 64;
// Pauses and closes the device if one is open (waiting for a callback that
// is running), then destroys the lock and shuts SDL down.
void audio_shutdown();

// The clock without a device: resets the published record and the lock state
// as audio_init does, for tests and tools that drive render_audio themselves.
// The song must have been loaded with sequencer_load_song.
void audio_prepare_clock();
// The tick source used for start_ticks and for noticing a device that
// stopped; SDL_GetTicks unless replaced (tests).
extern uint32_t (*audio_tick_source)();
