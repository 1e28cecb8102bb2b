// av_sync: how far the picture is from the sound in a recording of the live
// show, for the desktop lanes.
//
//   av_sync AUDIO.raw AUDIO.pts VIDEO.gray WIDTH HEIGHT VIDEO.pts ORDER...
//
// One ffmpeg process recorded the screen (x11grab) and the sound server's
// monitor with one clock; the lane split that into the sound (AUDIO.raw:
// 16-bit stereo at 44100 Hz) with the time and size of each packet
// (AUDIO.pts: "seconds,bytes" a line), and small grey frames (VIDEO.gray,
// WIDTH x HEIGHT bytes each) with each frame's time (VIDEO.pts).
//
// The sound tells where the song is: its first frame is the first one after
// the pre-roll's constant level, and the frame where each ORDER begins comes
// from running the song's sequencer here. The picture tells when it changed:
// at the song's start the black screen turns to the title's white; at each
// order's cut the frame that differs most from the one before it, within
// half a second of the sound's cut. Prints the picture's offset from the
// sound at the start and at each cut (positive: the picture is late), and
// the cuts' mean. Status 0 when the start is within START_LIMIT_MS and the
// cuts' mean within CUT_MEAN_LIMIT_MS (environment, default 20 and 45), 1
// when not or when something was not found, 2 on bad input.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/audio_device.h"
#include "audio/sequencer.h"
#include "audio/voices.h"

namespace {

constexpr double RATE = AUDIO_RATE_HZ;
constexpr long PREROLL_RUN = AUDIO_RATE_HZ / 2; // frames of the constant level that make the pre-roll
constexpr double SEARCH_SEC = 0.5;              // around the sound's cut, where the picture's is looked for
constexpr double START_SEARCH_SEC = 2.0;        // around the song's start, where the title's is

[[noreturn]] void bad_input(const char *what, const char *path)
{
    fprintf(stderr, "av_sync: %s: %s\n", path, what);
    exit(2);
}

std::vector<uint8_t> read_file(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f) bad_input("cannot open", path);
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

// Each line's first number, and the second when asked for.
void read_times(const char *path, std::vector<double> *first, std::vector<long> *second)
{
    FILE *f = fopen(path, "r");
    if (!f) bad_input("cannot open", path);
    char line[256];
    while (fgets(line, sizeof line, f)) {
        char *end = nullptr;
        const double t = strtod(line, &end);
        if (end == line) continue;
        first->push_back(t);
        if (second) second->push_back(*end == ',' ? strtol(end + 1, nullptr, 10) : 0);
    }
    fclose(f);
}

// The song frame at which each order starts to be heard, from the sequencer
// itself: the frame whose row step loads it; and the song's samples that far
// and a little further, to find them in the recording.
struct SongStart {
    std::vector<long> order_frame;
    std::vector<int16_t> samples;
};

// Frames of the song compared to find an order's start in the recording.
constexpr long ANCHOR_FRAMES = 1024;

SongStart order_start_frames(int32_t orders)
{
    sequencer_load_song(quill_song_image);
    sequencer_start(0);
    SongStart song_start;
    std::vector<long> &start = song_start.order_frame;
    start.assign(size_t(orders), -1);
    long frame = 0;
    while (song.playing && sequencer.next_order <= orders + 1) {
        for (int i = 0; i < AUDIO_BUFFER_FRAMES; ++i, ++frame) {
            const int32_t before = sequencer.next_order;
            const StereoSample s = sequencer_render_frame();
            song_start.samples.push_back(s.left);
            song_start.samples.push_back(s.right);
            const int32_t heard = sequencer.next_order - 1;
            if (sequencer.next_order != before && heard >= 0 && heard < orders && start[size_t(heard)] < 0)
                start[size_t(heard)] = frame;
        }
        sequencer_end_buffer();
        sequencer_apply_seek();
    }
    return song_start;
}

// Where the song's frames from `song_frame` on lie in the recording, looked
// for from `from` on (the sound may have stood still before, and gone on
// later); -1 when they are not there.
long find_in_recording(const SongStart &s, long song_frame, const int16_t *rec, long rec_frames, long from)
{
    const int16_t *want = s.samples.data() + 2 * song_frame;
    if (long(s.samples.size()) / 2 < song_frame + ANCHOR_FRAMES) return -1;
    for (long i = from < 0 ? 0 : from; i + ANCHOR_FRAMES <= rec_frames; ++i)
        if (rec[2 * i] == want[0] && std::memcmp(rec + 2 * i, want, size_t(ANCHOR_FRAMES) * 4) == 0) return i;
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 7) {
        fprintf(stderr, "usage: av_sync AUDIO.raw AUDIO.pts VIDEO.gray WIDTH HEIGHT VIDEO.pts ORDER...\n");
        return 2;
    }
    const std::vector<uint8_t> audio_bytes = read_file(argv[1]);
    std::vector<double> packet_time;
    std::vector<long> packet_bytes;
    read_times(argv[2], &packet_time, &packet_bytes);
    const std::vector<uint8_t> video = read_file(argv[3]);
    const long width = atol(argv[4]), height = atol(argv[5]);
    std::vector<double> frame_time;
    read_times(argv[6], &frame_time, nullptr);
    const long pixels = width * height;
    if (pixels <= 0 || packet_time.empty()) bad_input("no picture size or no sound packets", argv[2]);
    const long frames = long(video.size()) / pixels;
    if (frames < 2 || long(frame_time.size()) < frames) bad_input("fewer frame times than frames", argv[6]);

    // The time of each sound frame: its packet's time plus its place in it.
    const long sound_frames = long(audio_bytes.size() / 4);
    const int16_t *sound = reinterpret_cast<const int16_t *>(audio_bytes.data());
    auto sound_time = [&](long frame) {
        long first = 0;
        for (size_t p = 0; p < packet_time.size(); ++p) {
            const long n = packet_bytes[p] / 4;
            if (frame < first + n) return packet_time[p] + (frame - first) / RATE;
            first += n;
        }
        return packet_time.back() + (frame - first) / RATE;
    };

    // The song's first frame: the first after a run of the pre-roll's level.
    long song_frame = -1, run = 0;
    for (long i = 0; i < sound_frames; ++i) {
        const bool level = sound[2 * i] == AUDIO_PREROLL_LEVEL && sound[2 * i + 1] == AUDIO_PREROLL_LEVEL;
        if (!level && run >= PREROLL_RUN) {
            song_frame = i;
            break;
        }
        run = level ? run + 1 : 0;
    }
    if (song_frame < 0) {
        printf("FAIL: the sound has no pre-roll followed by the song\n");
        return 1;
    }
    const double song_start = sound_time(song_frame);

    auto brightness = [&](long f) {
        long sum = 0;
        for (long i = 0; i < pixels; ++i) sum += video[size_t(f * pixels + i)];
        return double(sum) / pixels;
    };
    auto change = [&](long f) { // mean absolute difference from the frame before
        long sum = 0;
        for (long i = 0; i < pixels; ++i)
            sum += std::abs(int(video[size_t(f * pixels + i)]) - int(video[size_t((f - 1) * pixels + i)]));
        return double(sum) / pixels;
    };

    // The picture's start: the first frame much brighter than the one before
    // it, the black before the show turning to the title's white.
    long start_frame = -1;
    for (long f = 1; f < frames; ++f)
        if (frame_time[size_t(f)] > song_start - START_SEARCH_SEC && brightness(f) - brightness(f - 1) > 40.0) {
            start_frame = f;
            break;
        }
    if (start_frame < 0 || frame_time[size_t(start_frame)] > song_start + START_SEARCH_SEC) {
        printf("FAIL: the title does not appear within %.1f s of the song's start\n", START_SEARCH_SEC);
        return 1;
    }
    const double start_ms = (frame_time[size_t(start_frame)] - song_start) * 1000.0;
    printf("start: picture %+.1f ms from the sound (frames %.1f ms apart there)\n", start_ms,
           (frame_time[size_t(start_frame)] - frame_time[size_t(start_frame - 1)]) * 1000.0);

    int32_t last_order = 0; // with no ORDER, the start alone
    for (int a = 7; a < argc; ++a) last_order = std::max(last_order, int32_t(atoi(argv[a])));
    const SongStart song_sound = order_start_frames(last_order + 1);
    const std::vector<long> &starts = song_sound.order_frame;
    int failures = 0, cuts = 0;
    double sum_ms = 0.0;
    long searched_from = song_frame;
    for (int a = 7; a < argc; ++a) {
        const int32_t order = int32_t(atoi(argv[a]));
        if (order < 1 || starts[size_t(order)] < 0) bad_input("not an order of the song", argv[a]);
        // Where the order's start was heard: found by its samples, so that a
        // stretch where the sound stood still before it (the program
        // stopped, the device ran dry) is not counted as song. A silent
        // stretch matches anywhere, so the samples looked for start at the
        // first frame after the order's start that differs from it.
        long from = starts[size_t(order)];
        const int16_t *song_samples = song_sound.samples.data();
        while (2 * from + 1 < long(song_sound.samples.size()) &&
               song_samples[2 * from] == song_samples[2 * starts[size_t(order)]] &&
               song_samples[2 * from + 1] == song_samples[2 * starts[size_t(order)] + 1])
            ++from;
        const long at = find_in_recording(song_sound, from, sound, sound_frames, searched_from);
        if (at < 0) {
            printf("FAIL: the sound of order %d's start is not in the recording\n", order);
            ++failures;
            continue;
        }
        searched_from = at;
        const double heard = sound_time(at - (from - starts[size_t(order)]));
        long best = -1;
        double best_change = 0.0;
        for (long f = 1; f < frames; ++f) {
            if (std::fabs(frame_time[size_t(f)] - heard) > SEARCH_SEC) continue;
            const double c = change(f);
            if (c > best_change) best_change = c, best = f;
        }
        if (best < 0 || best_change < 8.0) {
            printf("FAIL: no cut in the picture within %.1f s of order %d's start\n", SEARCH_SEC, order);
            ++failures;
            continue;
        }
        const double ms = (frame_time[size_t(best)] - heard) * 1000.0;
        printf("cut to order %d (%.3f s into the song): picture %+.1f ms (change %.0f levels; frames %.1f ms apart)\n",
               order, starts[size_t(order)] / RATE, ms, best_change,
               (frame_time[size_t(best)] - frame_time[size_t(best - 1)]) * 1000.0);
        sum_ms += ms;
        ++cuts;
    }
    const double start_limit = getenv("START_LIMIT_MS") ? atof(getenv("START_LIMIT_MS")) : 20.0;
    const double cut_limit = getenv("CUT_MEAN_LIMIT_MS") ? atof(getenv("CUT_MEAN_LIMIT_MS")) : 45.0;
    if (cuts > 0) printf("cuts: mean %+.1f ms over %d\n", sum_ms / cuts, cuts);
    if (std::fabs(start_ms) > start_limit) {
        printf("FAIL: the picture starts %+.1f ms from the sound (limit %.0f)\n", start_ms, start_limit);
        ++failures;
    }
    if (cuts > 0 && std::fabs(sum_ms / cuts) > cut_limit) {
        printf("FAIL: at the cuts the picture is %+.1f ms from the sound on average (limit %.0f)\n", sum_ms / cuts,
               cut_limit);
        ++failures;
    }
    return failures > 0;
}
