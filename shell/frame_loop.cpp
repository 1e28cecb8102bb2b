// The frame loop: one input event, (in capture modes) one audio buffer, one
// song-position copy, one timeline frame, (in frame capture) one frame of
// pixels to descriptor 7, one buffer swap; with QUILL_FRAME_LOG, one line of
// the frame log.
#include <SDL.h>
#include <GL/gl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio_device.h"
#include "shell/explore.h"
#include "shell/hud.h"
#include "shell/shell.h"
#include "shell/watch.h"
#include "timeline/timeline.h"

static bool running = true;
// One captured frame, RGB bottom row first; filled by glReadPixels.
static uint8_t frame_pixels[SCREEN_FRAME_BYTES];

// The frame log (QUILL_FRAME_LOG=FILE): one line per presented frame, taken
// just after the swap, for measuring how the show runs live. Each line goes
// out as its frame is presented (one write a frame), so a script can follow
// the show while it plays.
static FILE *frame_log = nullptr;
static char frame_log_buffer[256];

static void open_frame_log()
{
    const char *path = std::getenv("QUILL_FRAME_LOG");
    if (!path || !*path) return;
    frame_log = fopen(path, "w");
    if (!frame_log) {
        fprintf(stderr, "quillmora: cannot write the frame log %s: %s\n", path, strerror(errno));
        return;
    }
    setvbuf(frame_log, frame_log_buffer, _IOLBF, sizeof frame_log_buffer);
    fprintf(frame_log, "# seconds order row scene\n");
}

// The song seconds heard as the frame is presented, by the heard clock as it
// stands now (it moves after a stall, a seek, a pause), and the position the
// frame drew; while paused after a step, the moment shown. Captures have no
// heard clock: the frame's own song time.
static void log_frame(const SongPosition &pos, SceneId scene)
{
    double seconds = pos.elapsed;
    SongPosition heard = {};
    if (capture_mode == CAPTURE_NONE && !explore_still_shown() && read_heard_position(SDL_GetTicks(), &heard))
        seconds = heard.elapsed;
    const SongClock clock = song_clock_from(pos);
    fprintf(frame_log, "%.3f %d %d %s\n", seconds, clock.order, clock.row, scene_name(scene));
}

static void close_frame_log()
{
    if (!frame_log) return;
    if (fclose(frame_log) != 0) fprintf(stderr, "quillmora: writing the frame log failed: %s\n", strerror(errno));
    frame_log = nullptr;
}

static void print_knobs()
{
    fprintf(stderr, "Knobs:");
    for (double k : knobs.knob) fprintf(stderr, " %f", k);
    fprintf(stderr, "\n");
}

// The stop signals (see shell.h). The handler only notes the signal; the
// frame loop and start-up look at it.
static volatile sig_atomic_t stop_signal = 0;

static void on_stop_signal(int sig)
{
    if (stop_signal != 0) {
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    stop_signal = sig;
}

void catch_stop_signals()
{
    static constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM};
    for (int sig : STOP_SIGNALS) {
        struct sigaction sa = {};
        sigaction(sig, nullptr, &sa);
        if (sa.sa_handler == SIG_IGN) continue; // started in the background by a shell: stays ignored
        sa = {};
        sa.sa_handler = on_stop_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

int stop_signal_number() { return stop_signal; }

int report_capture_cut_short()
{
    const int sig = stop_signal;
    const char *what = capture_mode == CAPTURE_FRAMES ? "frames" : "buffers of sound";
    const char *by = sig == SIGINT ? "an interrupt (SIGINT)" : sig == SIGTERM ? "SIGTERM" : "the viewer";
    fprintf(stderr, "quillmora: the capture was stopped by %s before the song's end: %lld %s written\n", by,
            (long long)capture_written, what);
    return sig != 0 ? 128 + sig : CAPTURE_CUT_SHORT_STATUS;
}

// The song seconds of the last frame drawn live, where seeks count from.
static double shown_sec = 0.0;

// Pause, steps, seeks and the heads-up display: live play only (a capture is
// a record of the show as it plays).
static void handle_explore_key(const SDL_keysym &key)
{
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    switch (key.sym) {
    case SDLK_p: explore_toggle_pause(); break;
    case SDLK_PERIOD: explore_step(1, shift); break;
    case SDLK_COMMA: explore_step(-1, shift); break;
    case SDLK_RIGHTBRACKET: explore_seek_by(EXPLORE_SHORT_SEEK_SEC, shown_sec); break;
    case SDLK_LEFTBRACKET: explore_seek_by(-EXPLORE_SHORT_SEEK_SEC, shown_sec); break;
    case SDLK_PAGEDOWN: explore_seek_by(EXPLORE_LONG_SEEK_SEC, shown_sec); break;
    case SDLK_PAGEUP: explore_seek_by(-EXPLORE_LONG_SEEK_SEC, shown_sec); break;
    case SDLK_HOME: explore_seek_home(); break;
    case SDLK_h: hud_toggle(); break;
    default: break;
    }
}

static void handle_key(const SDL_keysym &key)
{
    switch (key.sym) {
    case SDLK_ESCAPE:
    case SDLK_q: running = false; break;
    case SDLK_SPACE: print_knobs(); break;
    case SDLK_f: knobs.scene_flag = (key.mod & KMOD_SHIFT) ? 0 : 1; break;
    case SDLK_RIGHT: seek_forward(); break;
    case SDLK_LEFT: seek_back(); break;
    default:
        if (capture_mode == CAPTURE_NONE) handle_explore_key(key);
        break;
    }
}

// The capture cannot go on (its reader went away, the disk is full...): the
// rest of the show would go nowhere, so it ends here, cleanly, with a reason.
void capture_write_failed(int err)
{
    if (err == EPIPE)
        fprintf(stderr, "quillmora: the reader of file descriptor 7 has gone away; stopping the capture\n");
    else fprintf(stderr, "quillmora: writing to file descriptor 7 failed: %s; stopping the capture\n", strerror(err));
    exit(1);
}

// Live play draws each frame for the moment that is heard while it is seen.
// A frame is seen from its swap on, one frame's drawing after it starts, and
// stays until the next swap; the moment in the middle of that stay is on
// average as early as it is late, so a frame that starts at `start` is drawn
// for start + 1.5 frames. A frame's length is the last one seen for the
// scene it will draw (the warm-up gives each scene its first), at most
// FRAME_AHEAD_MAX_MS: so at a cut from a light scene to a heavy one the
// heavy scene's first frame starts early enough to be seen on the beat.
static constexpr uint32_t FRAME_AHEAD_MAX_MS = 100;
static uint32_t scene_frame_ms[SCENE_COUNT];

static uint32_t draw_ahead_ms(SceneId scene)
{
    const uint32_t ms =
        scene < SCENE_COUNT && scene_frame_ms[scene] < FRAME_AHEAD_MAX_MS ? scene_frame_ms[scene] : FRAME_AHEAD_MAX_MS;
    return ms + ms / 2;
}

// The scene the schedule would draw at pos (its knob writes go to a copy).
static SceneId scene_at(const SongPosition &pos)
{
    KnobBank scratch = knobs;
    return timeline_decide(pos, &scratch).scene;
}

// The position a live frame starting at `start` draws, after a frame of
// scene `last`. A heavier scene about to begin is started early: of the
// moments a scene's length ahead, the farthest whose scene is the one whose
// length put it there wins. A lighter scene that has begun is drawn for its
// own, shorter lead. The moment never goes back on the one before (*target).
static void read_live_position(uint32_t start, SceneId last, uint32_t *target, SongPosition *pos)
{
    uint32_t ahead = draw_ahead_ms(last);
    for (int32_t i = 0; i < SCENE_COUNT; ++i) {
        const uint32_t a = draw_ahead_ms(SceneId(i));
        if (a > ahead && read_heard_position(start + a, pos) && scene_at(*pos) == SceneId(i)) ahead = a;
    }
    if (read_heard_position(start + ahead, pos)) {
        const SceneId next = scene_at(*pos);
        if (next != last && draw_ahead_ms(next) < ahead) ahead = draw_ahead_ms(next);
    }
    uint32_t t = start + ahead;
    if (int32_t(t - *target) < 0) t = *target;
    *target = t;
    read_heard_position(t, pos);
}

// Orders searched for the scenes' first sections: more than the song has.
static constexpr int32_t WARM_UP_ORDERS = 256;
// Draws of each scene in its warm-up: the first pays for what the GL builds
// on first use, the second is timed.
static constexpr int32_t WARM_UP_DRAWS = 2;

// Where the warm-up is: the next order to search for a scene not yet drawn,
// the position of the scene being drawn and its draws so far.
static bool warmed[SCENE_COUNT];
static int32_t warm_next_order = 0;
static bool warming = false;
static SongPosition warm_pos = {};
static int32_t warm_draws = 0;

// One position a quarter into order o, as the song plays it.
static SongPosition warm_up_position(int32_t o)
{
    SongPosition pos = {};
    pos.order = o + 1;
    pos.row = 9;
    pos.playing = 1;
    pos.elapsed = ((32.0 * o + 8) * SONG_ROW_SAMPLES + SONG_LEAD_SAMPLES) / AUDIO_RATE_HZ;
    pos.buffer_count = int32_t(pos.elapsed / AUDIO_BUFFER_SEC);
    return pos;
}

bool warm_up_step()
{
    while (!warming && warm_next_order < WARM_UP_ORDERS) {
        const SongPosition pos = warm_up_position(warm_next_order++);
        const SceneId scene = scene_at(pos);
        if (scene >= SCENE_COUNT || warmed[scene]) continue;
        warmed[scene] = true;
        warm_pos = pos;
        warm_draws = 0;
        warming = true;
    }
    if (!warming) return false;
    const KnobBank saved = knobs;
    const uint32_t t0 = SDL_GetTicks();
    const SceneId scene = timeline_frame(warm_pos);
    glFinish();
    if (scene < SCENE_COUNT) scene_frame_ms[scene] = SDL_GetTicks() - t0;
    knobs = saved;
    warming = ++warm_draws < WARM_UP_DRAWS;
    return true;
}

// Live play while paused after a step: the moment stepped to, drawn as the
// replay draws it (the frames before it unseen, each swapped as in the show),
// once each time it changes; meanwhile the window keeps it. Returns true
// when it drew (or keeps) a still, false when the heard moment is to be drawn.
static bool draw_still(SongPosition *pos, SceneId *scene)
{
    static SongPosition last = {};
    static bool hud_was = false;
    SongPosition frames[EXPLORE_STILL_FRAMES];
    if (explore_still(frames) == 0) {
        last = {};
        return false;
    }
    *pos = frames[EXPLORE_STILL_FRAMES - 1];
    if (pos->elapsed == last.elapsed && hud_shown() == hud_was) {
        SDL_Delay(10);
        return true;
    }
    last = *pos;
    hud_was = hud_shown();
    for (int32_t i = 0; i < EXPLORE_STILL_FRAMES; ++i) {
        *scene = timeline_frame(frames[i]);
        if (i == EXPLORE_STILL_FRAMES - 1) hud_draw(*pos, *scene);
        SDL_GL_SwapBuffers();
    }
    if (frame_log) log_frame(*pos, *scene);
    return true;
}

bool frame_loop()
{
    SongPosition pos = {};
    running = true;
    bool song_ended = false;
    open_frame_log();
    uint32_t last_start = SDL_GetTicks(), target = last_start;
    SceneId scene = SCENE_TITLE;
    for (;;) {
        SDL_Event ev;
        if (SDL_PollEvent(&ev)) {
            if (ev.type == SDL_KEYDOWN) handle_key(ev.key.keysym);
            else if (ev.type == SDL_QUIT) running = false;
        }
        if (stop_signal != 0) running = false;
        if (capture_mode == CAPTURE_NONE && running && draw_still(&pos, &scene)) {
            audio_keep_time();
            continue;
        }
        if (capture_mode != CAPTURE_NONE && capture_audio_buffer() != 0) capture_write_failed(errno);

        audio_keep_time();
        // Captures follow the song block by block; live play draws what is
        // heard while the frame is seen, not what was just rendered.
        if (capture_mode != CAPTURE_NONE) {
            read_position(&pos);
            pos.elapsed = pos.buffer_count * AUDIO_BUFFER_SEC;
        } else {
            const uint32_t start = SDL_GetTicks();
            if (scene < SCENE_COUNT) scene_frame_ms[scene] = start - last_start;
            last_start = start;
            read_live_position(start, scene, &target, &pos);
            explore_before_frame(pos);
            shown_sec = pos.elapsed;
        }
        if (pos.playing == 0 && !explore_paused()) running = false, song_ended = true;

        scene = timeline_frame(pos);
        if (capture_mode == CAPTURE_NONE) hud_draw(pos, scene);

        if (capture_mode == CAPTURE_FRAMES) {
            glReadPixels(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, frame_pixels);
            if (write_fully(CAPTURE_FD, frame_pixels, SCREEN_FRAME_BYTES) != 0) capture_write_failed(errno);
            ++capture_written;
        }
        SDL_GL_SwapBuffers();
        if (frame_log) log_frame(pos, scene);
        explore_after_frame();
        if (capture_mode == CAPTURE_NONE) {
            watch_poll();
            // The title leaves most of each frame's time unused: the other
            // scenes' warm-up goes on there, a draw a frame, unseen (the
            // next frame draws over it), its time not counted as the title's.
            if (scene == SCENE_TITLE && warm_up_step()) last_start = SDL_GetTicks();
        }
        if (!running) break;
    }
    close_frame_log();
    return song_ended;
}
