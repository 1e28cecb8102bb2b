// Start-up: command line, window and GL context; the screen's textures are
// gfx/screen's, set up once the context exists.
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include "audio/audio_device.h"
#include "shell/shell.h"

// Window and icon title: how to reach the authors.
static const char WINDOW_CAPTION[] = "Quillmora by Ottertide - write to the crew at ottertide@quillmora.invalid";

// Seconds of song time: a plain decimal number, 0 up to the song's end.
static bool parse_seconds(const char *text, double *out)
{
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v >= 0.0) || v > song_length_sec(quill_song_image)) return false;
    *out = v;
    return true;
}

CommandLine parse_command_line(int argc, char **argv)
{
    CommandLine cl = {false, CAPTURE_NONE, false, false, 0.0, 0.0, 0.0, nullptr, nullptr};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--start") == 0) {
            if (i + 1 >= argc || !parse_seconds(argv[++i], &cl.start_sec))
                cl.error = "--start takes seconds of song time, from 0 to the song's end";
        } else if (std::strcmp(argv[i], "--loop") == 0) {
            if (i + 2 >= argc || !parse_seconds(argv[i + 1], &cl.loop_from_sec) ||
                !parse_seconds(argv[i + 2], &cl.loop_to_sec) || cl.loop_to_sec <= cl.loop_from_sec + 0.1)
                cl.error = "--loop takes two moments of song time in seconds, FROM before TO";
            i += 2;
        } else if (std::strcmp(argv[i], "--watch") == 0) {
            if (i + 1 >= argc) cl.error = "--watch takes a folder (a checkout's data/)";
            else cl.watch_dir = argv[++i];
        } else if (std::strcmp(argv[i], "-w") == 0) cl.windowed = true;
        else if (std::strcmp(argv[i], "-ds") == 0) cl.capture_mode = CAPTURE_SOUND;
        else if (std::strcmp(argv[i], "-dg") == 0) cl.capture_mode = CAPTURE_FRAMES;
        else if (std::strcmp(argv[i], "--help") == 0) cl.help = true;
        else if (std::strcmp(argv[i], "--version") == 0) cl.version = true;
    }
    // A loop starts at its beginning, unless --start is inside it.
    if (cl.loop_to_sec > cl.loop_from_sec && (cl.start_sec < cl.loop_from_sec || cl.start_sec >= cl.loop_to_sec))
        cl.start_sec = cl.loop_from_sec;
    // A capture is a record of the show as it plays once: no loop, no reload.
    if (!cl.error && cl.capture_mode != CAPTURE_NONE && (cl.loop_to_sec > 0.0 || cl.watch_dir))
        cl.error = "--loop and --watch are for the window, not for -ds or -dg";
    return cl;
}

// Capture modes stream to descriptor 7, which whoever starts the program must
// open for writing. A missing or read-only descriptor would render four and a
// half minutes into nothing, so it is refused before the window opens. A
// reader that goes away must not kill the program with SIGPIPE mid-frame.
static void prepare_capture(uint8_t mode)
{
    if (mode == CAPTURE_NONE) return;
    const int flags = fcntl(CAPTURE_FD, F_GETFL);
    if (flags == -1 || ((flags & O_ACCMODE) != O_WRONLY && (flags & O_ACCMODE) != O_RDWR)) {
        fprintf(stderr, "%s needs file descriptor 7 open for writing (for example: 7>capture.raw)\n",
                mode == CAPTURE_SOUND ? "-ds" : "-dg");
        exit(1);
    }
    signal(SIGPIPE, SIG_IGN);
}

// SDL 1.2 comes in two builds people have: the classic library, and SDL 1.2
// on top of SDL2 (sdl12-compat), which most systems now ship. What each asks
// of the X server and the GL differs; these settings, made before SDL starts
// and never over a user's own, give the same show on both:
// - SDL on SDL2 draws into a framebuffer object of its own and copies that to
//   the window, so that full screen can scale the picture. Its depth buffer
//   has 24 bits where the classic library's window has 32, which moves the
//   depth test's outcome in a few pixels. A window has nothing to scale, so
//   there it draws into the window itself, as the classic library does.
static void prepare_sdl_environment(bool windowed)
{
    setenv("__GL_SYNC_TO_VBLANK", "1", 0);
    // Only SDL's X11 driver gives an OpenGL context. Without this, a machine
    // with no display falls back to a text-mode driver that scribbles over the
    // terminal before the window fails anyway.
    setenv("SDL_VIDEODRIVER", "x11", 0);
    if (windowed) setenv("SDL12COMPAT_OPENGL_SCALING", "0", 0);
}

// The classic library's full screen moves the pointer to the middle of the
// screen (XWarpPointer), whatever else it is told. An Xwayland whose
// compositor gives it no pointer (weston's headless back-end, a kiosk)
// crashes on that request, and the show dies with its display connection;
// nothing in the core protocol tells such a server from one with a pointer.
// So under a Wayland session the classic library plays in a window. SDL on
// SDL2 (versions 1.2.50 on) makes its full screen without moving the pointer.
static bool fullscreen_unsafe()
{
    const char *wayland = getenv("WAYLAND_DISPLAY");
    return wayland && *wayland && SDL_Linked_Version()->patch < SDL_ON_SDL2_FIRST_PATCH;
}

// Full screen can be refused where a window is not (a server without the
// mode, a compositor that says no): the show then plays in a window and says
// why, rather than not at all.
static bool open_window(int32_t width, int32_t height, bool windowed)
{
    if (!windowed && fullscreen_unsafe()) {
        fprintf(stderr, "quillmora: full screen through the classic SDL 1.2 can take Xwayland down; "
                        "playing in a window\n");
        windowed = true;
    }
    if (SDL_SetVideoMode(width, height, 0, SDL_OPENGL | (windowed ? 0 : SDL_FULLSCREEN))) return true;
    if (windowed) return false;
    fprintf(stderr, "quillmora: full screen failed (%s); playing in a window\n", SDL_GetError());
    return SDL_SetVideoMode(width, height, 0, SDL_OPENGL) != nullptr;
}

// The show's colours are 8 bits a channel. A display of fewer (a 16-bit X
// server) rounds them, and a frame capture records the rounded colours: the
// frames differ from a 24-bit display's by several levels. Said once.
static void warn_unless_24_bit()
{
    int red = 0, green = 0, blue = 0;
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &red);
    SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &green);
    SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &blue);
    if (red == 8 && green == 8 && blue == 8) return;
    fprintf(stderr,
            "quillmora: the display gives %d-%d-%d bits of colour, not 8-8-8: the picture%s differs from a "
            "24-bit display's\n",
            red, green, blue, capture_mode == CAPTURE_FRAMES ? " (and so its capture)" : "");
}

void startup_video(int argc, char **argv, int32_t width, int32_t height)
{
    const CommandLine cl = parse_command_line(argc, argv);
    prepare_sdl_environment(cl.windowed);
    capture_mode = cl.capture_mode;
    prepare_capture(capture_mode);

    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        exit(1);
    }
    atexit(SDL_Quit);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 1);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 1);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Swaps wait for the display's refresh: __GL_SYNC_TO_VBLANK asks only
    // NVIDIA's driver, and SDL on SDL2 sets a swap interval of 0 (tearing)
    // unless asked for one; the classic library asks the GL only when told.
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 1);
    if (!open_window(width, height, cl.windowed)) {
        fprintf(stderr, "SDL_SetVideoMode failed\n");
        exit(1);
    }
    SDL_ShowCursor(0);
    SDL_WM_SetCaption(WINDOW_CAPTION, WINDOW_CAPTION);
    warn_unless_24_bit();
    screen_init(width, height);
}
