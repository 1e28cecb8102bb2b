// Costs of the show's own bookkeeping: the fur-shell simulation that start-up
// pays once, one frame's schedule decision, and the title frame that is drawn
// every frame of the opening (the last one needs an X server: run under Xvfb).
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <SDL.h>

#include "audio/audio_device.h"
#include "audio/snapshots.h"
#include "gfx/draw.h"
#include "gfx/precalc.h"
#include "scenes/scenes.h"
#include "shell/explore.h"
#include "shell/hud.h"
#include "shell/shell.h"
#include "timeline/timeline.h"

static FurWork bench_fur;

static void BM_fur_shells_simulation(benchmark::State &state)
{
    for (auto _ : state) {
        fur_init_blades(&bench_fur);
        for (int layer = 1; layer <= PRECALC_FUR_LAYERS; ++layer) fur_step_layer(&bench_fur, layer);
        benchmark::DoNotOptimize(bench_fur.fin);
    }
}
BENCHMARK(BM_fur_shells_simulation)->Unit(benchmark::kMillisecond);

// One decision per frame, walking through the whole song so every section's
// rules are evaluated.
static void BM_timeline_decide(benchmark::State &state)
{
    KnobBank bank = {};
    int32_t buffer = 1;
    for (auto _ : state) {
        SongPosition pos = {};
        const int32_t rows = int32_t(int64_t(buffer) * 1024 / 3105) + 1;
        pos.order = (rows - 1) / 32 + 1;
        pos.row = rows % 32;
        pos.elapsed = buffer * AUDIO_BUFFER_SEC;
        pos.beat_level = 0.5;
        benchmark::DoNotOptimize(timeline_decide(pos, &bank));
        buffer = buffer % 11700 + 1;
    }
}
BENCHMARK(BM_timeline_decide);

// A seek in live play, the work done when ] or Page Down is pressed: the
// synthesizer from the snapshot before the target rendered up to it, and the
// knobs replayed from the start to there. Once the snapshots are made (they
// are here, before the timing), the worst case is a target late in the song
// and just before a snapshot; this seeks from the start to 272 s.
static void BM_seek_late_in_the_song(benchmark::State &state)
{
    sequencer_load_song(quill_song_image);
    audio_prepare_clock();
    sequencer_start(0);
    explore_begin({0.0, 0.0, 0.0});
    snapshots_go();
    while (snapshots_song_end() == 0) SDL_Delay(10);
    const double target = SNAPSHOT_BLOCKS * 272 * AUDIO_BUFFER_SEC - AUDIO_BUFFER_SEC;
    for (auto _ : state) {
        explore_seek_home();
        explore_seek_by(target, 0.0);
    }
    snapshots_stop();
}
BENCHMARK(BM_seek_late_in_the_song)->Unit(benchmark::kMillisecond);

static void BM_title_frame(benchmark::State &state)
{
    static char arg0[] = "bench", arg1[] = "-w";
    static char *argv[] = {arg0, arg1, nullptr};
    startup_video(2, argv, 800, 600);
    precalculate(scene_precalc);
    for (auto _ : state) {
        glPushAttrib(SCENE_ATTRIB_MASK);
        title_draw();
        glPopAttrib();
        glFinish();
    }
}
BENCHMARK(BM_title_frame)->Unit(benchmark::kMillisecond);

// The heads-up display over a frame, its texture made (the first call) before
// the timing: what h costs a frame.
static void BM_hud(benchmark::State &state)
{
    SongPosition pos = {};
    pos.order = 30;
    pos.row = 5;
    pos.elapsed = 70.0;
    hud_toggle();
    hud_draw(pos, SCENE_PROJECTOR);
    glFinish();
    for (auto _ : state) {
        hud_draw(pos, SCENE_PROJECTOR);
        glFinish();
    }
    hud_toggle();
}
BENCHMARK(BM_hud)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
