// The capture streams: which one the command line chose, and the writer that
// both of them use on file descriptor 7.
//
// Sound capture (-ds) writes every rendered audio block there, from the audio
// layer; frame capture (-dg) writes every frame's pixels, from the frame
// loop. Both advance the show by exactly one audio block per frame instead of
// following the wall clock. Whoever starts the program opens descriptor 7.
//
// capture_mode is set once by start-up, before the audio device opens, and
// only read afterwards. Nothing here allocates.
#pragma once

#include <cstdint>

inline constexpr int CAPTURE_FD = 7;

enum CaptureMode : uint8_t { CAPTURE_NONE = 0, CAPTURE_SOUND = 1, CAPTURE_FRAMES = 2 };

// CAPTURE_NONE at program start.
extern uint8_t capture_mode;
// What has been written to descriptor 7: frames in frame capture, blocks of
// sound (the pre-roll's among them) in sound capture.
extern int64_t capture_written;

// Renders the song's next block on the calling thread (song_clock.h); in
// sound capture writes it to descriptor 7. Returns 0, or -1 with errno set
// when writing failed (EPIPE: the reader closed the pipe).
int capture_audio_buffer();

// Writes all n bytes to fd, retrying partial writes and EINTR.
// Returns 0, or -1 with errno set when the descriptor fails for good (EPIPE:
// the reader of a pipe went away).
int write_fully(int fd, const void *data, long n);
