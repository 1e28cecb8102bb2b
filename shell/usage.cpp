// The --help and --version texts. The manual page (data/package/quillmora.6.in)
// says the same at more length; a change here belongs there too.
#include <cstdio>

#include "shell/shell.h"

#ifndef QUILL_VERSION
#error "QUILL_VERSION is set by the build from the project's version"
#endif

// clang-format off
static const char USAGE[] =
    "Usage: quillmora [-w] [-ds | -dg] [--start SECONDS] [--loop FROM TO]\n"
    "                 [--watch DIR]\n"
    "       quillmora --help | --version\n"
    "\n"
    "Plays Quillmora, a real-time audiovisual demo: ten scenes in step with a\n"
    "synthesized soundtrack, about 273 seconds, in an 800x600 OpenGL window.\n"
    "\n"
    "Switches (compared whole; any other argument is ignored):\n"
    "  -w          play in a window instead of full screen\n"
    "  -ds         sound capture: stream the sound to file descriptor 7\n"
    "  -dg         frame capture: stream every frame to file descriptor 7\n"
    "              (of -ds and -dg, the last one given wins)\n"
    "  --start SECONDS  begin the show at that moment of the song (the\n"
    "              captures too: they write from there, frame for frame what the\n"
    "              whole capture writes from that moment)\n"
    "  --loop FROM TO   play the stretch from FROM to TO seconds again and\n"
    "              again, starting at FROM (not in the captures)\n"
    "  --watch DIR  DIR is a checkout's data/: when a song source under it\n"
    "              changes, compile it and play the new song on from the same\n"
    "              moment; a source with an error is reported and the old song\n"
    "              plays on (not in the captures; without it no file is read)\n"
    "  --help      print this and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Keys:\n"
    "  Escape, q      quit\n"
    "  Space          print the eight scene knobs to standard error\n"
    "  f / Shift+f    set / clear the scene flag\n"
    "  Right / Left   skip forward / back through the song's orders\n"
    "  p              pause picture and sound together; again to go on\n"
    "  . / ,          while paused: the next / previous frame (1/60 s);\n"
    "                 with Shift, a whole order\n"
    "  ] / [          5 seconds forward / back\n"
    "  Page Down / Page Up   30 seconds forward / back\n"
    "  Home           back to the start\n"
    "  h              show / hide the heads-up display: song time, order\n"
    "                 and row, the scene, its knobs, the flag, frame time\n"
    "The keys from p on work in the window only, not in the captures.\n"
    "\n"
    "Capture: descriptor 7 must be open for writing (e.g. 7>capture.raw). The\n"
    "show then advances by exactly one audio buffer (1024/44100 s) per frame,\n"
    "however long a frame takes, and opens no sound device. Both streams are\n"
    "headerless:\n"
    "  -ds   signed 16-bit little-endian stereo at 44100 Hz; the song proper\n"
    "        follows 60 buffers of 1024 frames of the constant 1000 (pre-roll)\n"
    "  -dg   800x600 RGB, 3 bytes a pixel, bottom row first, 44100/1024 frames\n"
    "        a second\n"
    "A capture that ends before the song does (a quit key, the window closed,\n"
    "a signal) says how many frames or buffers it wrote and exits with 3, or\n"
    "128 + the signal's number.\n"
    "\n"
    "Sound: if the sound device stops taking sound mid-show (its server died,\n"
    "say), the show says so once and goes on without sound, opening the device\n"
    "again every two seconds; when that works it says the sound is back, and the\n"
    "song is heard from where the show is. After a stall (the program stopped\n"
    "and continued, a laptop suspended, the device running dry) the picture\n"
    "follows the sound again within about two seconds.\n"
    "\n"
    "Signals: SIGINT and SIGTERM end the show as q does (a second one at once).\n"
    "\n"
    "Environment:\n"
    "  DISPLAY               the X display to open the window on\n"
    "  SDL_VIDEODRIVER       SDL's video driver; set to x11 unless set\n"
    "  SDL_AUDIODRIVER       SDL's sound driver (the captures use none)\n"
    "  __GL_SYNC_TO_VBLANK   asks the GL driver to wait for the display refresh;\n"
    "                        set to 1 unless set\n"
    "  QUILL_SILENT_FALLBACK=1\n"
    "                        when no sound device can be opened, say so and play\n"
    "                        without sound (on SDL's dummy driver) instead of\n"
    "                        stopping with status 1\n"
    "  QUILL_AV_OFFSET_MS=N  the sound reaches you N ms later than the show\n"
    "                        reckons (a television, a wireless headset): the\n"
    "                        picture waits as long; -2000 to 2000, default 0\n"
    "  QUILL_FRAME_LOG=FILE  write one line to FILE per presented frame, as it is\n"
    "                        presented: seconds of the song heard, order, row, scene\n"
    "\n"
    "Exit status:\n"
    "  0   the song ended, or the viewer quit (a signal too, unless capturing)\n"
    "  1   a start-up, sound-device or capture failure, or a full mesh table\n"
    "      (with a message)\n"
    "  2   an unknown embedded image key (no message)\n"
    "  3   a capture stopped before the song's end by a quit key or the\n"
    "      window's closing (with a message)\n"
    "  128+N  a capture stopped by signal N before the song's end (with a\n"
    "      message): 130 for SIGINT, 143 for SIGTERM\n";
// clang-format on

// Standard output may be a closed pipe or a full disk: say so rather than
// report success for text nobody got.
static int finish_stdout()
{
    // fflush pushes out whatever text is still buffered and fails if that write fails, for example
    // on a full disk. ferror also catches an error that an earlier fwrite or printf already hit,
    // which a later flush with nothing left to write would not report again. Either one counts as
    // a failure.
    if (fflush(stdout) != 0 || ferror(stdout)) {
        // The message goes to standard error because standard output is the stream that just
        // failed.
        fprintf(stderr, "quillmora: cannot write to standard output\n");
        // Status 1 is the same status the usage text lists for other start-up failures, so a
        // script cannot mistake lost text for success.
        return 1;
    }
    // Status 0 is returned only when every byte reached the stream without an error being flagged.
    // Main returns it unchanged, so "quillmora --help" exits with 0.
    return 0;
}

// main calls this before catch_stop_signals, startup_video or audio_init. It therefore needs no
// display or sound device, and main returns its result as the exit status.
int print_usage()
{
    // sizeof USAGE counts the array's terminating null, so subtracting 1 writes only the text.
    // fwrite copies the bytes as they are, with no format conversion. A short write is not checked
    // here; the error indicator it sets is caught by finish_stdout.
    fwrite(USAGE, 1, sizeof USAGE - 1, stdout);
    // The check runs only after the whole text has been handed to stdio, because buffered output
    // can fail at the flush rather than at the fwrite.
    return finish_stdout();
}

// QUILL_VERSION must expand to a string literal from the build. The #error above stops any build
// that leaves it undefined, so this line always has a value to print.
int print_version()
{
    // The version is passed as a %s argument, not as the format itself, so any character in it is
    // printed as it stands.
    printf("quillmora %s\n", QUILL_VERSION);
    // The version line uses the same flush and error check as the usage text, so both exit with
    // the same statuses.
    return finish_stdout();
}
