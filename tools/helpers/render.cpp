// quillmora-render: renders one stretch of the show, frames and sound, as the
// program's captures would give them, at any frame rate.
//
//   quillmora-render [--from SECONDS] [--to SECONDS] [--frames FIRST END]
//                    [--fps RATE] [--sound FILE] [--plan] [-q]
//
// Writes the frames of the stretch to descriptor 7, 800 x 600 RGB, bottom row
// first. Without --fps there is one frame per audio block, 44100/1024 frames
// a second, and each is byte for byte what frame capture (-dg) writes for it.
// --fps RATE (24 to 240, whole or a fraction such as 60000/1001) shows the
// show as a display refreshing RATE times a second would: frame k at song
// time k / RATE, with the position of the block sounding then and the
// schedule's knob writes made at every one of its frames (see replay.h).
// --fps 11025/256 is the capture's own rate, the frames of -dg again.
//
// The stretch is the frames whose moments lie in [from, to), each end taken to
// the nearest frame; --from defaults to the start, --to to the end of the
// show (the frame that first sees the song stopped is the last, as in the
// program). --frames FIRST END names the frames themselves, FIRST up to but
// not including END, as --plan prints them. A stretch shorter than one frame,
// or that ends before the show's first frame, is refused; so is one that
// starts after the show's end, once the replay gets there (all status 2).
//
// With --sound it also writes the sound of exactly those frames to FILE,
// headerless signed 16-bit little-endian stereo at 44100 Hz: the song's
// samples from the moment of the first frame to the moment of the frame after
// the last, the exact song whatever the rate. At the capture's rate that is
// the block after each frame's own, 4096 bytes a frame. Laid side by side at
// the frame rate, picture and sound are in step to the sample at every
// frame's start, and stretches rendered separately join without a gap or an
// overlap.
//
// Up to the start it replays the song clock and the schedule's knob writes
// without drawing (the shared replay module, as the shot tool does), drawing
// only the warm-up frames, so a stretch late in the show starts in seconds.
// The frames read back are written by a thread of their own through a short
// queue, so that drawing goes on while the reader of descriptor 7 (an
// encoder) takes the frames before.
//
// --plan replays the song alone, with no window and nothing written, and
// prints the stretch's frames as "FIRST END" on standard output, END being one
// past the last frame the stretch has (the end of the show resolved): what a
// caller needs to cut a stretch into pieces.
//
// Unless -q, prints "frames FIRST END" on standard error when it knows the
// range (END may be "end"), then a progress line. Needs an X display (Xvfb
// works) unless --plan; opens no sound device. Exit status 0 on success, 1
// when descriptor 7 or the sound file cannot be written, 2 on a bad command
// line or stretch.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "shell/replay.h"
#include "shell/shell.h"
#include "timeline/timeline.h"
#include "tools/common/atomic_file.h"
#include "tools/common/song_time.h"

static constexpr int RENDER_FD = 7;
// Frames read back but not yet taken by descriptor 7's reader. Four let the
// drawing run a few frames ahead of an encoder that takes its frames in
// bursts (5.8 MB).
static constexpr int RENDER_QUEUE_FRAMES = 4;
// The frame rates the tool accepts, frames a second.
static constexpr int64_t RENDER_FPS_MIN = 24, RENDER_FPS_MAX = 240;
static_assert(FRAME_RATE_PART_MAX <= REPLAY_RATE_DEN_MAX, "a parsed rate must suit the replay's arithmetic");

struct RenderOptions {
    double from, to;    // song seconds; to < 0 for the end of the show
    int64_t first, end; // --frames, or first < 0
    FrameRate rate;
    const char *sound_path;
    bool plan, quiet;
};

static void usage()
{
    fprintf(stderr, "usage: quillmora-render [--from SECONDS] [--to SECONDS] [--frames FIRST END] [--fps RATE]\n"
                    "                        [--sound FILE] [--plan] [-q] 7>frames.raw\n");
    exit(2);
}

static double parse_seconds(const char *arg)
{
    double t = 0.0;
    if (!parse_song_seconds(arg, &t)) {
        fprintf(stderr, "quillmora-render: not a song time in seconds: %s\n", arg);
        exit(2);
    }
    return t;
}

static int64_t parse_frame(const char *arg)
{
    char *end = nullptr;
    errno = 0;
    const long long k = std::strtoll(arg, &end, 10);
    if (end == arg || *end != '\0' || errno != 0 || k < 0 || k > INT32_MAX || *arg < '0' || *arg > '9') {
        fprintf(stderr, "quillmora-render: not a frame number: %s\n", arg);
        exit(2);
    }
    return k;
}

static FrameRate parse_rate(const char *arg)
{
    FrameRate r = {};
    if (!parse_frame_rate(arg, &r.num, &r.den) || r.num < RENDER_FPS_MIN * r.den || r.num > RENDER_FPS_MAX * r.den) {
        fprintf(stderr,
                "quillmora-render: --fps takes %lld to %lld frames a second, whole or as a fraction "
                "(60, 60000/1001), not %s\n",
                (long long)RENDER_FPS_MIN, (long long)RENDER_FPS_MAX, arg);
        exit(2);
    }
    return r;
}

static RenderOptions parse_options(int argc, char **argv)
{
    RenderOptions opt = {0.0, -1.0, -1, -1, REPLAY_CAPTURE_RATE, nullptr, false, false};
    bool seconds = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(arg, "--from") == 0 && has_value) {
            opt.from = parse_seconds(argv[++i]);
            seconds = true;
        } else if (std::strcmp(arg, "--to") == 0 && has_value) {
            opt.to = parse_seconds(argv[++i]);
            seconds = true;
        } else if (std::strcmp(arg, "--frames") == 0 && i + 2 < argc) {
            opt.first = parse_frame(argv[++i]);
            opt.end = parse_frame(argv[++i]);
        } else if (std::strcmp(arg, "--fps") == 0 && has_value) {
            opt.rate = parse_rate(argv[++i]);
        } else if (std::strcmp(arg, "--sound") == 0 && has_value) {
            opt.sound_path = argv[++i];
        } else if (std::strcmp(arg, "--plan") == 0) {
            opt.plan = true;
        } else if (std::strcmp(arg, "-q") == 0) {
            opt.quiet = true;
        } else {
            usage();
        }
    }
    if (seconds && opt.first >= 0) {
        fprintf(stderr, "quillmora-render: give the stretch as --from/--to or as --frames, not both\n");
        exit(2);
    }
    if (opt.first >= 0 && opt.end <= opt.first) {
        fprintf(stderr, "quillmora-render: --frames %lld %lld holds no frame\n", (long long)opt.first,
                (long long)opt.end);
        exit(2);
    }
    if (opt.to >= 0.0 && opt.to <= opt.from) {
        fprintf(stderr, "quillmora-render: --to must lie after --from\n");
        exit(2);
    }
    const double frame_sec = double(opt.rate.den) / double(opt.rate.num);
    if (opt.to >= 0.0 && opt.to - opt.from < frame_sec) {
        fprintf(stderr,
                "quillmora-render: the stretch from %.3f s to %.3f s is shorter than one frame (%.4f s at %.3f "
                "frames a second)\n",
                opt.from, opt.to, frame_sec, 1.0 / frame_sec);
        exit(2);
    }
    return opt;
}

// The frames on their way to descriptor 7: a ring of RENDER_QUEUE_FRAMES
// buffers, filled in order by the drawing (main) thread and written out in
// order by the writer thread. `count` buffers from `head` are full; the one
// after them is the drawing's to fill.
struct FrameQueue {
    std::vector<uint8_t> frames[RENDER_QUEUE_FRAMES];
    int head, count;
    bool closing;    // no more frames: the writer drains the ring and stops
    int write_error; // errno of a failed write, 0 while writing works
    std::mutex lock;
    std::condition_variable changed;
};
// Never destroyed: the program may end by exit() from anywhere (the X
// library calls it when the display dies) while the writer thread waits on
// the queue, and tearing the queue down under a waiting thread never returns.
static FrameQueue &queue = *new FrameQueue;

static void frame_writer()
{
    std::unique_lock<std::mutex> held(queue.lock);
    for (;;) {
        queue.changed.wait(held, [] { return queue.count > 0 || queue.closing; });
        if (queue.count == 0) return;
        const uint8_t *frame = queue.frames[queue.head].data();
        held.unlock();
        const int failed = write_fully(RENDER_FD, frame, REPLAY_FRAME_BYTES) != 0 ? errno : 0;
        held.lock();
        if (failed) {
            queue.write_error = failed;
            queue.changed.notify_all();
            return;
        }
        queue.head = (queue.head + 1) % RENDER_QUEUE_FRAMES;
        --queue.count;
        queue.changed.notify_all();
    }
}

// The buffer for the next frame, once the ring has room; null when the writer
// has failed (errno set).
static uint8_t *queue_free_frame()
{
    std::unique_lock<std::mutex> held(queue.lock);
    queue.changed.wait(held, [] { return queue.count < RENDER_QUEUE_FRAMES || queue.write_error; });
    if (queue.write_error) {
        errno = queue.write_error;
        return nullptr;
    }
    return queue.frames[(queue.head + queue.count) % RENDER_QUEUE_FRAMES].data();
}

static void queue_push_frame()
{
    std::lock_guard<std::mutex> held(queue.lock);
    ++queue.count;
    queue.changed.notify_all();
}

// Waits until every frame is written; returns 0, or -1 with errno set.
static int queue_finish(std::thread *writer)
{
    {
        std::lock_guard<std::mutex> held(queue.lock);
        queue.closing = true;
        queue.changed.notify_all();
    }
    writer->join();
    if (queue.write_error) {
        errno = queue.write_error;
        return -1;
    }
    return 0;
}

// Ends the program at once, the writer thread perhaps still blocked in a
// write: _exit, since the queue it waits on must not be torn down under it.
[[noreturn]] static void fail(const char *what, AtomicFile *sound)
{
    fprintf(stderr, "\nquillmora-render: %s: %s\n", what, std::strerror(errno));
    atomic_file_abort(sound);
    _exit(1);
}

// The sound of the stretch: song samples [begin, end) in the numbering of
// replay_frame_sample. Each rendered block hands over its share.
struct SoundSpan {
    int64_t begin, end;
    AtomicFile *file; // null: nothing is written
};

static void write_block_share(const SoundSpan &span, int32_t block, const uint8_t *sound)
{
    if (!span.file) return;
    const int64_t block_start = int64_t(block - 1) * AUDIO_BUFFER_FRAMES;
    const int64_t from = std::max(span.begin, block_start);
    const int64_t to = std::min(span.end, block_start + AUDIO_BUFFER_FRAMES);
    if (to <= from) return;
    if (atomic_file_write(span.file, sound + (from - block_start) * 4, size_t(to - from) * 4) != 0)
        fail("cannot write the sound", span.file);
}

// Set when the whole stretch is written; an exit before that says so (the
// sound file, unfinished, is removed by atomic_file's own exit handler).
static bool render_done = false;

static void say_if_unfinished()
{
    if (!render_done) fprintf(stderr, "\nquillmora-render: stopped before the stretch was complete\n");
}

int main(int argc, char **argv)
{
    // Signals end the program (removing the sound file); SDL, started later,
    // keeps these handlers instead of turning the signals into quit events.
    atomic_file_catch_signals();
    const RenderOptions opt = parse_options(argc, argv);
    const FrameRate rate = opt.rate;
    if (!opt.plan && fcntl(RENDER_FD, F_GETFL) == -1) {
        fprintf(stderr, "quillmora-render: descriptor 7 is not open; run it as quillmora-render ... 7>frames.raw\n");
        return 2;
    }
    AtomicFile sound_file = {-1, -1, false};
    if (!opt.plan && opt.sound_path && atomic_file_open(&sound_file, opt.sound_path) != 0) {
        fprintf(stderr, "quillmora-render: cannot write %s: %s\n", opt.sound_path, std::strerror(errno));
        return 1;
    }

    atexit(say_if_unfinished);
    const KnobBank start_knobs = opt.plan ? knobs : replay_open_video("quillmora-render");
    uint8_t sound[AUDIO_BUFFER_BYTES];

    const int32_t first_block = replay_begin(start_knobs);
    const int64_t first_frame = replay_first_frame(first_block, rate);
    int64_t begin = opt.first, end = opt.end; // end: one past the last frame
    const char *refused = nullptr;
    if (begin >= 0) {
        if (begin < first_frame) refused = "--frames starts before the show's first frame";
    } else {
        begin = std::max(replay_frame_at(opt.from, rate), first_frame);
        end = opt.to < 0.0 ? INT64_MAX : replay_frame_at(opt.to, rate);
        if (end <= begin) refused = "the stretch ends before the show's first frame";
    }
    if (refused) {
        fprintf(stderr, "quillmora-render: %s (frame %lld, at %.3f s)\n", refused, (long long)first_frame,
                replay_frame_seconds(first_frame, rate));
        atomic_file_abort(&sound_file);
        render_done = true; // refused, and said why
        return 2;
    }
    if (!opt.quiet && !opt.plan) {
        if (end == INT64_MAX) fprintf(stderr, "frames %lld end\n", (long long)begin);
        else fprintf(stderr, "frames %lld %lld\n", (long long)begin, (long long)end);
    }

    std::thread writer;
    if (!opt.plan) {
        for (std::vector<uint8_t> &f : queue.frames) f.resize(REPLAY_FRAME_BYTES);
        // A bigger pipe to the encoder, where the system allows it: fewer
        // wake-ups per frame. Nothing depends on it.
        fcntl(RENDER_FD, F_SETPIPE_SZ, 1 << 20);
        writer = std::thread(frame_writer);
    }
    SoundSpan span = {replay_frame_sample(begin, rate), INT64_MAX, opt.plan || !opt.sound_path ? nullptr : &sound_file};
    // Progress about once a second of show.
    const int64_t progress_every = std::max<int64_t>(1, rate.num / rate.den);

    // The latest published position; replay_begin has published the block
    // before the first one the frame loop sees.
    SongPosition block = {};
    block.buffer_count = first_block - 1;
    int64_t k = first_frame, written = 0;
    double last_time = 0.0;
    bool last = false;
    for (; k < end && !last; ++k) {
        const int32_t want = replay_frame_block(k, rate);
        while (block.buffer_count < want) {
            block = replay_next(sound);
            write_block_share(span, block.buffer_count, sound);
        }
        SongPosition pos = block;
        pos.elapsed = replay_frame_seconds(k, rate);
        last = pos.playing == 0;
        last_time = pos.elapsed;
        if (opt.plan) continue;
        if (k >= begin) {
            uint8_t *pixels = queue_free_frame();
            if (!pixels) fail("cannot write frames to descriptor 7", &sound_file);
            replay_draw(pos, pixels);
            queue_push_frame();
            ++written;
            if (!opt.quiet && ((k - begin) % progress_every == 0 || last || k + 1 == end)) {
                if (end == INT64_MAX)
                    fprintf(stderr, "\rframe %lld (%.1f s), %lld written", (long long)k, pos.elapsed,
                            (long long)written);
                else
                    fprintf(stderr, "\rframe %lld (%.1f s), %lld of %lld", (long long)k, pos.elapsed,
                            (long long)written, (long long)(end - begin));
            }
        } else if (k >= begin - REPLAY_WARMUP_FRAMES) {
            replay_draw(pos, nullptr);
        } else {
            timeline_decide(pos, &knobs);
        }
    }
    // k is now one past the stretch's last frame.
    if (k <= begin) {
        fprintf(stderr, "quillmora-render: the show ends at %.3f s, before the stretch\n", last_time);
        render_done = true;
        if (!opt.plan) queue_finish(&writer);
        atomic_file_abort(&sound_file);
        return 2;
    }
    if (opt.plan) {
        render_done = true;
        printf("%lld %lld\n", (long long)begin, (long long)k);
        return fflush(stdout) == 0 ? 0 : 1;
    }
    // The sound up to the moment of the frame after the last.
    span.end = replay_frame_sample(k, rate);
    while (int64_t(block.buffer_count) * AUDIO_BUFFER_FRAMES < span.end) {
        block = replay_next(sound);
        write_block_share(span, block.buffer_count, sound);
    }
    if (queue_finish(&writer) != 0) fail("cannot write frames to descriptor 7", &sound_file);
    if (opt.sound_path && atomic_file_commit(&sound_file) != 0) fail("cannot write the sound", &sound_file);
    render_done = true;
    if (!opt.quiet) fprintf(stderr, "\n");
    return 0;
}
