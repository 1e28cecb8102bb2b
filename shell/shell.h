// The program shell: command line, window and GL context, the screen-sized
// textures used by the glow, the frame loop with its keyboard controls, and
// the two capture streams on file descriptor 7.
//
// Main thread only. Start-up hands what the layers below need down to them:
// the window's size and screen textures to gfx/screen, the capture mode to
// audio/capture.
#pragma once

#include <cstdint>

#include "audio/capture.h"
#include "gfx/screen.h"

struct CommandLine {
    bool windowed;
    uint8_t capture_mode;
    bool help;                         // "--help": print the usage and exit, before any window
    bool version;                      // "--version": print the version and exit
    double start_sec;                  // "--start SECONDS": begin there (0: the start)
    double loop_from_sec, loop_to_sec; // "--loop FROM TO": play that stretch again and again
    const char *watch_dir;             // "--watch DIR": reload the song when its sources there change
    const char *error;                 // a switch's value that cannot be taken, said why; null when none
};
// "-w" selects a window, "-ds" sound capture, "-dg" frame capture; arguments
// are compared whole, others ignored, the last capture switch wins. --start,
// --loop and --watch take the arguments after them; a value that is not one
// (not seconds, past the song's end, a loop that ends before it begins, a
// loop or a watch in a capture) sets `error`.
CommandLine parse_command_line(int argc, char **argv);

// Writes the usage (switches, keys, capture formats, environment, exit
// statuses) or the version line to standard output. Returns the exit status:
// 0, or 1 with a message on standard error when standard output fails.
// Needs no display; called before anything else is set up.
int print_usage();
int print_version();

// Opens the window (exits with status 1 and a message on failure) and sets
// up the screen's resources (screen_init).
void startup_video(int argc, char **argv, int32_t width, int32_t height);
// Runs until Escape, q, a window-close event, a stop signal (below) or the
// end of the song. Returns true when it ended with the song.
bool frame_loop();

// SIGINT and SIGTERM ask the show to stop as a quit key does: the frame
// loop ends after the frame it is drawing, and start-up stops waiting. A
// second one while the first is pending ends the program at once, as the
// signal would have. Installed before SDL starts, so that SDL keeps these
// handlers instead of its own.
void catch_stop_signals();
// The signal that asked the show to stop, 0 if none has.
int stop_signal_number();
// A capture that ended before the song did is no whole show: says so on
// standard error, with how much was written, and returns the exit status:
// 128 + the signal's number when a signal stopped it, else
// CAPTURE_CUT_SHORT_STATUS (a quit key or the window closed).
inline constexpr int CAPTURE_CUT_SHORT_STATUS = 3;
int report_capture_cut_short();
// Live play, before each scene is first seen: one draw of the scenes'
// warm-up, unseen (into the back buffer, not swapped), in the order the
// scenes first play; each scene is drawn twice (the GL driver builds what it
// needs on first use, and the second draw times the scene for the frame
// loop). The knobs are left as they were. False when every scene is warm.
// Start-up calls it while the song starts and the frame loop after each
// title frame.
bool warm_up_step();

// A write to descriptor 7 failed with errno value err: prints one line (that
// the reader went away for EPIPE, else that writing failed and why) and exits
// with status 1.
[[noreturn]] void capture_write_failed(int err);
