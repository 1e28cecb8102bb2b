// quillmora-schedule: the show's schedule as the program itself has it, for
// the scripts that must know which scene plays when (the whole-show tests
// take their sections and moments from it, never from a list of their own).
//
//   quillmora-schedule [--moments MIN WIDE]
//
// Prints one line per stretch of the song drawn by one scene, in song order:
//
//   <first order>:<first row> <last order>:<last row> <from> <to> <scene> <flag>
//
// the heard positions, both included, the seconds of song time the stretch
// lasts from and to, the scene's short name (the frame log's), and "kept"
// where no row of it writes the scene flag (the f key's value stands) or
// "written" where the schedule writes it. Lines
// starting with '#' are for people, but for "# end <sample>": the song frame
// (counted from the first real block's first) at which the song ends, when
// the row step after the last order's last row stops it. Needs no display and
// no sound device.
//
// With --moments it prints instead "<seconds> <scene>" for moments inside
// the stretches: the middle of every stretch lasting at least MIN seconds,
// and the quarter and three-quarter points of one lasting at least WIDE
// (timeline_moments).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/sequencer.h"
#include "audio/song.h"
#include "audio/song_clock.h"
#include "timeline/timeline.h"

static constexpr int32_t RUNS_MAX = 256;

int main(int argc, char **argv)
{
    const bool moments = argc == 4 && strcmp(argv[1], "--moments") == 0;
    if (argc != 1 && !moments) {
        fprintf(stderr, "usage: quillmora-schedule [--moments MIN WIDE]\n");
        return 2;
    }
    sequencer_load_song(quill_song_image);
    static ScheduleRun runs[RUNS_MAX];
    const int32_t n = timeline_runs(song.order_count, runs, RUNS_MAX);
    if (n > RUNS_MAX) {
        fprintf(stderr, "quillmora-schedule: more than %d stretches\n", RUNS_MAX);
        return 1;
    }
    if (moments) {
        static ScheduleMoment at[3 * RUNS_MAX];
        const int32_t m = timeline_moments(runs, n, atof(argv[2]), atof(argv[3]), at, 3 * RUNS_MAX);
        for (int32_t i = 0; i < m; ++i) printf("%.3f %s\n", at[i].seconds, scene_name(at[i].scene));
        return fflush(stdout) == 0 ? 0 : 1;
    }
    printf("# first last from to scene flag\n");
    printf("# end %lld\n", (long long)(SONG_FIRST_ROW_SAMPLE + int64_t(song.order_count) * SONG_ORDER_SAMPLES));
    for (int32_t i = 0; i < n; ++i) {
        const ScheduleRun &r = runs[i];
        printf("%d:%d %d:%d %.3f %.3f %s %s\n", r.first_order, r.first_row, r.last_order, r.last_row, run_from_sec(r),
               run_to_sec(r), scene_name(r.scene), r.flag_kept ? "kept" : "written");
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
