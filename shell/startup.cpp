// Start-up: command line, window and GL context; the screen's textures are
// gfx/screen's, set up once the context exists.
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include "shell/shell.h"

// Window and icon title: how to reach the authors.
static const char WINDOW_CAPTION[] = "Quillmora by Ottertide - write to the crew at ottertide@quillmora.invalid";

CommandLine parse_command_line(int argc, char **argv)
{
    CommandLine cl = {false, CAPTURE_NONE, false, false};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-w") == 0)
            cl.windowed = true;
        else if (std::strcmp(argv[i], "-ds") == 0)
            cl.capture_mode = CAPTURE_SOUND;
        else if (std::strcmp(argv[i], "-dg") == 0)
            cl.capture_mode = CAPTURE_FRAMES;
        else if (std::strcmp(argv[i], "--help") == 0)
            cl.help = true;
        else if (std::strcmp(argv[i], "--version") == 0)
            cl.version = true;
    }
    return cl;
}

// Capture modes stream to descriptor 7, which whoever starts the program must
// open for writing. A missing or read-only descriptor would render four and a
// half minutes into nothing, so it is refused before the window opens. The
// modes never play sound, so they use SDL's silent driver unless one was
// chosen, and a reader that goes away must not kill the program with SIGPIPE
// mid-frame.
static void prepare_capture(uint8_t mode)
{
    if (mode == CAPTURE_NONE) return;
    const int flags = fcntl(CAPTURE_FD, F_GETFL);
    if (flags == -1 || ((flags & O_ACCMODE) != O_WRONLY && (flags & O_ACCMODE) != O_RDWR)) {
        fprintf(stderr, "%s needs file descriptor 7 open for writing (for example: 7>capture.raw)\n",
                mode == CAPTURE_SOUND ? "-ds" : "-dg");
        exit(1);
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    signal(SIGPIPE, SIG_IGN);
}

void startup_video(int argc, char **argv, int32_t width, int32_t height)
{
    setenv("__GL_SYNC_TO_VBLANK", "1", 0);
    // Only SDL's X11 driver gives an OpenGL context. Without this, a machine
    // with no display falls back to a text-mode driver that scribbles over the
    // terminal before the window fails anyway.
    setenv("SDL_VIDEODRIVER", "x11", 0);

    const CommandLine cl = parse_command_line(argc, argv);
    capture_mode = cl.capture_mode;
    prepare_capture(capture_mode);

    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "SDL_Init failed\n");
        exit(1);
    }
    atexit(SDL_Quit);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 1);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 1);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const uint32_t flags = SDL_OPENGL | (cl.windowed ? 0 : SDL_FULLSCREEN);
    if (!SDL_SetVideoMode(width, height, 0, flags)) {
        fprintf(stderr, "SDL_SetVideoMode failed\n");
        exit(1);
    }
    SDL_ShowCursor(0);
    SDL_WM_SetCaption(WINDOW_CAPTION, WINDOW_CAPTION);
    screen_init(width, height);
}
