// The sound device: opens SDL audio at exactly 44100 Hz signed 16-bit stereo
// and feeds it the song clock's blocks (audio/song_clock.h) from its
// callback; keeps time when it takes no sound and opens it again when its
// server is back (dropout.cpp).
//
// The device may ask for any number of bytes per callback: render_audio
// hands them out of the current block and renders the next one when it runs
// dry, so the sound and the clock are the same whatever the device asks for.
//
// Threads: render_audio runs on SDL's audio thread in normal play; everything
// else is called from the main thread. The captures open no device: they
// render the song on the main thread (audio/capture.h).
#pragma once

#include <cstdint>

#include "audio/capture.h"
#include "audio/song_clock.h"

// What the sound server is to hold ahead of the ear, in frames (372 ms). A
// server whose buffer is one song block (23 ms) runs dry whenever the machine
// is busy for longer than that: a plain pacat with 23 ms buffers dropped out
// on the two-core test machine under load, with 200 ms never; the show with
// 186 ms still dropped out through SDL2 with other busy programs beside it
// (load 8 to 13), with 372 ms never. The picture waits for the sound (the
// heard clock), so only a seek or a quit is heard that much later.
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
// block boundaries (the tools), renders exactly one block. A call after the
// sound was declared lost takes the rendering back from the main thread (see
// audio_keep_time).
void render_audio(void *userdata, uint8_t *stream, int len);
// Pauses and closes the device if one is open (waiting for a callback that
// is running), then destroys the clock's lock and shuts SDL down.
void audio_shutdown();
// The clock without a device: resets the song clock and the callback's block
// as audio_init does, for tests and tools that drive render_audio
// themselves. The song must have been loaded with sequencer_load_song.
void audio_prepare_clock();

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

// Normal play only (capture modes: does nothing), called by the main thread
// every frame and while it waits for the song to start. It:
//  - holds the heard clock back to what has been rendered, so that after a
//    stall the picture does not run ahead of the sound;
//  - notices a device that takes no sound: none for AUDIO_LOST_MS, or
//    AUDIO_LOST_CALLBACKS of its callback periods if longer, while the song
//    plays (AUDIO_START_GRACE_MS before its first callback: a server may
//    take a second or more to start a stream on a busy machine), or one that
//    SDL reports stopped (its server went away). It says once on standard
//    error that the sound stopped, and from then on renders and discards the
//    song's blocks itself at the pace of the wall clock, so that the
//    position advances as it would have with sound;
//  - closes a device that gave up and opens it again through the same
//    driver every AUDIO_REOPEN_MS, quietly, until it opens;
//  - says that the sound is back once the device has taken sound again for
//    AUDIO_BACK_MS (lost again before that, nothing more is said).
// Nothing is said about a silent driver (SDL's dummy and disk), which plays
// nothing. Only time in which the calling thread itself ran counts: after it
// stood still for more than AUDIO_STALL_MS (the whole machine paused, a
// virtual machine not scheduled), the device's silence is counted from the
// moment it runs again.
void audio_keep_time();
inline constexpr uint32_t AUDIO_LOST_MS = 500;
inline constexpr uint32_t AUDIO_STALL_MS = 250;
inline constexpr uint32_t AUDIO_LOST_CALLBACKS = 4;
inline constexpr uint32_t AUDIO_START_GRACE_MS = 5000;
inline constexpr uint32_t AUDIO_REOPEN_MS = 2000;
inline constexpr uint32_t AUDIO_BACK_MS = 500;

// In normal play audio_init makes the threads that exist before the device
// opens (ours and the GL driver's) this much nicer than the threads SDL
// starts for the sound, so that drawing never keeps the sound waiting.
inline constexpr int DRAW_NICENESS = 10;
inline constexpr int32_t DRAW_THREADS_MAX = 64;
