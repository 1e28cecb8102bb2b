// Quillmora: the entry point and the start-up order.
//
// Window first, then everything the scenes need (precalculation), then the
// sound device. The two cleared swaps hide whatever the precalculation left in
// the buffers; the wait loop spins until the first real audio buffer has been
// published (live: until its first frame is heard), so the frame loop starts
// with the song (or, when the device never takes any sound, until the main
// thread has rendered it in its place).
#include <SDL.h>
#include <GL/gl.h>

#include <cerrno>
#include <cstdio>

#include "audio/audio_device.h"
#include "audio/snapshots.h"
#include "gfx/draw.h"
#include "gfx/precalc.h"
#include "scenes/registry.h"
#include "shell/explore.h"
#include "shell/shell.h"
#include "shell/watch.h"

// Pre-roll blocks (23 ms each) that must be left for a warm-up draw to
// begin before the show starts: the longest draw takes about 150 ms.
static constexpr int32_t WARM_UP_PREROLL_MARGIN = 16;

int main(int argc, char **argv)
{
    // Asking how to use it must work anywhere, without a display or a sound
    // device, so these come before anything is opened.
    const CommandLine cl = parse_command_line(argc, argv);
    if (cl.help) return print_usage();
    if (cl.version) return print_version();
    if (cl.error) {
        fprintf(stderr, "quillmora: %s\n", cl.error);
        return 1;
    }

    catch_stop_signals();
    startup_video(argc, argv, SCREEN_WIDTH, SCREEN_HEIGHT);
    precalculate(scene_precalc);
    audio_init();
    // The window stays black until the song's first frame is heard: the
    // title appears with the sound (the pre-roll before it is silent).
    for (int i = 0; i < 2; ++i) {
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapBuffers();
    }
    // A show that does not open on the title has no title frames to warm
    // the scenes up in: all of it before the song starts.
    if (capture_mode == CAPTURE_NONE && cl.start_sec > 0.0)
        while (stop_signal_number() == 0 && warm_up_step()) {}
    audio_start(0);
    explore_begin({cl.start_sec, cl.loop_from_sec, cl.loop_to_sec});
    if (capture_mode == CAPTURE_NONE) watch_start(cl.watch_dir);

    // Live, the show starts when the song's first frame is heard, which is
    // the device's lag after it was rendered. A capture that starts later in
    // the song writes nothing before its first frame, the pre-roll neither.
    SongPosition pos = {};
    for (bool started = false; !started && stop_signal_number() == 0;) {
        if (capture_mode != CAPTURE_NONE && cl.start_sec > 0.0) {
            int16_t sound[AUDIO_BUFFER_FRAMES * 2];
            render_song_block(sound);
        } else if (capture_mode != CAPTURE_NONE && capture_audio_buffer() != 0) {
            capture_write_failed(errno);
        }
        audio_keep_time();
        if (capture_mode != CAPTURE_NONE) {
            read_position(&pos);
            started = pos.start_ticks != 0;
        } else {
            started = read_heard_position(SDL_GetTicks(), &pos);
            // While the pre-roll plays, the scenes warm up, unseen, as long
            // as a draw cannot hold up the song's first frame; the title's
            // frames take the rest.
            if (!started && song_clock_preroll_left() > WARM_UP_PREROLL_MARGIN) warm_up_step();
        }
    }

    if (capture_mode != CAPTURE_NONE) explore_capture_start();
    const bool song_ended = frame_loop();
    watch_stop();
    snapshots_stop();
    audio_shutdown();
    if (capture_mode != CAPTURE_NONE && !song_ended) return report_capture_cut_short();
    return 0;
}
