// av_compare: measures a rendered video against the program's own frames and
// song, for the video tests.
//
//   av_compare colours REFERENCE.rgb DECODED.rgb WIDTH HEIGHT
//   av_compare lag SONG.raw HEARD.raw HEARD_AT SONG_AT
//   av_compare cut FRAMES.rgb WIDTH HEIGHT
//
// colours: both files hold headerless RGB frames of WIDTH x HEIGHT, as many
// in one as in the other: REFERENCE the program's frames (scaled, if the
// video is, the same way in RGB), DECODED the video's frames as a player
// converts them back. For every frame it prints the mean absolute error over
// all pixels and channels, and, over the saturated pixels (brightest channel
// at least SATURATED_SPREAD above the dimmest), each channel's mean signed
// error: a wrong matrix or range shows there as a bias that the mean error
// hides. Status 1 when a frame's mean error is over MAX_MEAN_ERROR, a bias
// over MAX_BIAS, or a frame has under MIN_SATURATED of its pixels saturated
// (the frame cannot show a matrix error then).
//
// lag: SONG is the song as quillmora-soundtrack --raw writes it, HEARD a
// video's sound decoded to the same format (44100 Hz 16-bit stereo). Takes
// LAG_WINDOW_SEC of HEARD from HEARD_AT seconds and finds where in SONG it
// matches best (normalized correlation of the two channels' sum), searching
// LAG_SEARCH_SEC either side of SONG_AT. Prints "lag SECONDS correlation C",
// SECONDS being the song time found minus SONG_AT; status 1 when the best
// correlation is under MIN_CORRELATION (not the song, or not there).
//
// cut: prints the index of the frame that differs most from the one before
// it (mean absolute difference), where a scene cut falls.
//
// Status 2 on bad input.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int SATURATED_SPREAD = 128;
constexpr double MAX_MEAN_ERROR = 3.0, MAX_BIAS = 1.5, MIN_SATURATED = 0.02;
constexpr long RATE = 44100;
constexpr double LAG_WINDOW_SEC = 0.5, LAG_SEARCH_SEC = 0.1, MIN_CORRELATION = 0.95;

std::vector<uint8_t> read_file(const char *path)
{
    std::vector<uint8_t> bytes;
    FILE *f = fopen(path, "rb");
    if (!f) {
        perror(path);
        exit(2);
    }
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

int colours(const char *ref_path, const char *dec_path, long width, long height)
{
    const std::vector<uint8_t> ref = read_file(ref_path), dec = read_file(dec_path);
    const size_t frame = size_t(width * height * 3);
    if (frame == 0 || ref.size() != dec.size() || ref.size() % frame != 0 || ref.empty()) {
        fprintf(stderr, "av_compare: %zu and %zu bytes are not the same whole number of %ldx%ld frames\n", ref.size(),
                dec.size(), width, height);
        return 2;
    }
    int status = 0;
    for (size_t f = 0; f < ref.size() / frame; ++f) {
        const uint8_t *a = ref.data() + f * frame, *b = dec.data() + f * frame;
        double error = 0.0, bias[3] = {0.0, 0.0, 0.0};
        long saturated = 0;
        for (long p = 0; p < width * height; ++p, a += 3, b += 3) {
            int lo = 255, hi = 0;
            for (int c = 0; c < 3; ++c) {
                error += std::abs(int(b[c]) - int(a[c]));
                lo = a[c] < lo ? a[c] : lo;
                hi = a[c] > hi ? a[c] : hi;
            }
            if (hi - lo < SATURATED_SPREAD) continue;
            ++saturated;
            for (int c = 0; c < 3; ++c) bias[c] += int(b[c]) - int(a[c]);
        }
        const double mean = error / double(width * height * 3), share = double(saturated) / double(width * height);
        for (double &x : bias) x = saturated ? x / double(saturated) : 0.0;
        const bool bad = mean > MAX_MEAN_ERROR || share < MIN_SATURATED || std::fabs(bias[0]) > MAX_BIAS ||
                         std::fabs(bias[1]) > MAX_BIAS || std::fabs(bias[2]) > MAX_BIAS;
        printf("frame %zu: mean error %.2f, %.0f%% saturated, bias R %+.2f G %+.2f B %+.2f%s\n", f, mean, 100.0 * share,
               bias[0], bias[1], bias[2], bad ? "  <-- out of bounds" : "");
        if (bad) status = 1;
    }
    return status;
}

// Mono, as doubles: the sum of the two channels.
std::vector<double> read_mono(const char *path)
{
    const std::vector<uint8_t> bytes = read_file(path);
    std::vector<double> mono(bytes.size() / 4);
    for (size_t i = 0; i < mono.size(); ++i) {
        int16_t l, r;
        memcpy(&l, &bytes[4 * i], 2);
        memcpy(&r, &bytes[4 * i + 2], 2);
        mono[i] = double(l) + double(r);
    }
    return mono;
}

int lag(const char *song_path, const char *heard_path, double heard_at, double song_at)
{
    const std::vector<double> song = read_mono(song_path), heard = read_mono(heard_path);
    const long window = long(LAG_WINDOW_SEC * RATE), search = long(LAG_SEARCH_SEC * RATE);
    const long h0 = std::lround(heard_at * RATE), s0 = std::lround(song_at * RATE);
    if (h0 < 0 || h0 + window > long(heard.size()) || s0 - search < 0 || s0 + search + window > long(song.size())) {
        fprintf(stderr, "av_compare: the windows lie outside the sound (%zu and %zu samples)\n", heard.size(),
                song.size());
        return 2;
    }
    double heard_energy = 0.0;
    for (long i = 0; i < window; ++i) heard_energy += heard[h0 + i] * heard[h0 + i];
    double best = -2.0;
    long best_shift = 0;
    for (long shift = -search; shift <= search; ++shift) {
        const double *s = song.data() + s0 + shift, *h = heard.data() + h0;
        double dot = 0.0, energy = 0.0;
        for (long i = 0; i < window; ++i) {
            dot += s[i] * h[i];
            energy += s[i] * s[i];
        }
        const double c = energy > 0.0 && heard_energy > 0.0 ? dot / std::sqrt(energy * heard_energy) : 0.0;
        if (c > best) {
            best = c;
            best_shift = shift;
        }
    }
    printf("lag %.6f correlation %.4f\n", double(best_shift) / RATE, best);
    return best >= MIN_CORRELATION ? 0 : 1;
}

int cut(const char *path, long width, long height)
{
    const std::vector<uint8_t> frames = read_file(path);
    const size_t frame = size_t(width * height * 3);
    if (frame == 0 || frames.size() % frame != 0 || frames.size() < 2 * frame) {
        fprintf(stderr, "av_compare: %zu bytes are not two or more %ldx%ld frames\n", frames.size(), width, height);
        return 2;
    }
    size_t best = 0;
    double best_change = -1.0;
    for (size_t f = 1; f < frames.size() / frame; ++f) {
        const uint8_t *a = frames.data() + (f - 1) * frame, *b = a + frame;
        double change = 0.0;
        for (size_t i = 0; i < frame; ++i) change += std::abs(int(b[i]) - int(a[i]));
        if (change > best_change) {
            best_change = change;
            best = f;
        }
    }
    printf("%zu\n", best);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 6 && strcmp(argv[1], "colours") == 0) return colours(argv[2], argv[3], atol(argv[4]), atol(argv[5]));
    if (argc == 6 && strcmp(argv[1], "lag") == 0) return lag(argv[2], argv[3], atof(argv[4]), atof(argv[5]));
    if (argc == 5 && strcmp(argv[1], "cut") == 0) return cut(argv[2], atol(argv[3]), atol(argv[4]));
    fprintf(stderr, "usage: av_compare colours REFERENCE.rgb DECODED.rgb WIDTH HEIGHT\n"
                    "       av_compare lag SONG.raw HEARD.raw HEARD_AT SONG_AT\n"
                    "       av_compare cut FRAMES.rgb WIDTH HEIGHT\n");
    return 2;
}
