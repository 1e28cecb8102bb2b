// Song meter: the spectrogram of the whole song. Time runs left to right in
// seconds of the song (the export's time), frequency bottom to top on a log
// scale from 30 Hz to 16 kHz; colour is the level of the mid signal in dB,
// from black through purple, red and orange to pale yellow. The show's
// sections are marked by thin lines and named above the picture.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/audio_device.h"
#include "tools/generators/images/image_raster.h"
#include "tools/generators/images/image_text.h"
#include "tools/dev/song_meter.h"

namespace {

constexpr int PLOT_W = 1456, PLOT_H = 400;
constexpr int LEFT = 64, RIGHT = 20, TOP = 44, BOTTOM = 40;
constexpr double F_LO = 30.0, F_HI = 16000.0;
// Level range of the colour scale, dB of power per bin against a full-scale
// sine, after the tilt.
constexpr double DB_LO = -95.0, DB_HI = -30.0;
constexpr double TILT_DB_PER_OCTAVE = 3.0;

const Rgb BACKGROUND = {0.06, 0.06, 0.08};
const Rgb INK = {0.86, 0.86, 0.88};
const Rgb FAINT = {0.55, 0.55, 0.6};

// Black, purple, red, orange, pale yellow at evenly spaced levels.
Rgb heat(double v)
{
    static const Rgb stops[] = {
        {0.0, 0.0, 0.02}, {0.26, 0.04, 0.42}, {0.72, 0.16, 0.36}, {0.97, 0.5, 0.1}, {0.99, 0.96, 0.62}};
    constexpr int n = int(sizeof stops / sizeof stops[0]) - 1;
    v = clamp01(v) * n;
    const int i = std::min(int(v), n - 1);
    return rgb_mix(stops[i], stops[i + 1], v - i);
}

double row_hz(double y) { return F_LO * std::pow(F_HI / F_LO, 1.0 - y / PLOT_H); } // y from the top

void line_v(Canvas &c, int x, int y0, int y1, Rgb colour, double alpha)
{
    for (int y = y0; y < y1; ++y) canvas_at(c, x, y) = rgb_mix(canvas_at(c, x, y), colour, alpha);
}

void line_h(Canvas &c, int x0, int x1, int y, Rgb colour, double alpha)
{
    for (int x = x0; x < x1; ++x) canvas_at(c, x, y) = rgb_mix(canvas_at(c, x, y), colour, alpha);
}

} // namespace

std::vector<uint8_t> song_meter_spectrogram(const SongMeasure &m, const char *font_path, int *w, int *h)
{
    void *font = text_open_font(font_path);
    Canvas c = canvas_make(LEFT + PLOT_W + RIGHT, TOP + PLOT_H + BOTTOM, BACKGROUND);
    const double seconds = double(m.song_frames) / AUDIO_RATE_HZ;
    const double px_per_sec = PLOT_W / seconds;

    // Mean power per column and pixel row: a row averages the bins inside it,
    // or reads the nearest bin where it is narrower than one.
    const int bins = SONG_FFT_SIZE / 2 + 1;
    const double bin_hz = AUDIO_RATE_HZ / SONG_FFT_SIZE;
    int row_lo[PLOT_H], row_hi[PLOT_H];
    for (int y = 0; y < PLOT_H; ++y) {
        const double lo = row_hz(y + 1) / bin_hz, hi = row_hz(y) / bin_hz;
        row_lo[y] = std::clamp(int(std::ceil(lo)), 0, bins - 1);
        row_hi[y] = std::clamp(int(std::floor(hi)), 0, bins - 1);
        if (row_hi[y] < row_lo[y]) row_lo[y] = row_hi[y] = std::clamp(int(std::lround(0.5 * (lo + hi))), 0, bins - 1);
    }
    std::vector<double> column(size_t(PLOT_W) * PLOT_H, 0.0), count(size_t(PLOT_W), 0.0);
    song_meter_spectra(m, [&](int64_t index, const double *p) {
        const double t = (double(index) + 0.5) * SONG_FFT_HOP / AUDIO_RATE_HZ;
        const int x = std::min(PLOT_W - 1, int(t * px_per_sec));
        for (int y = 0; y < PLOT_H; ++y) {
            double sum = 0;
            for (int k = row_lo[y]; k <= row_hi[y]; ++k) sum += p[k];
            column[size_t(x) * PLOT_H + size_t(y)] += sum / (row_hi[y] - row_lo[y] + 1);
        }
        count[size_t(x)] += 1;
    });
    for (int x = 0; x < PLOT_W; ++x)
        for (int y = 0; y < PLOT_H; ++y) {
            const double p = count[size_t(x)] > 0 ? column[size_t(x) * PLOT_H + size_t(y)] / count[size_t(x)] : 0.0;
            const double db = 10.0 * std::log10(p + 1e-20) + TILT_DB_PER_OCTAVE * std::log2(row_hz(y + 0.5) / 1000.0);
            canvas_at(c, LEFT + x, TOP + y) = heat((db - DB_LO) / (DB_HI - DB_LO));
        }

    // Frequency axis: grid lines and labels.
    const struct {
        double hz;
        const char *text;
    } ticks[] = {{50, "50"},   {100, "100"}, {200, "200"}, {500, "500"},
                 {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}};
    for (const auto &t : ticks) {
        const int y = TOP + int(std::lround(PLOT_H * (1.0 - std::log(t.hz / F_LO) / std::log(F_HI / F_LO))));
        line_h(c, LEFT, LEFT + PLOT_W, y, INK, 0.18);
        line_h(c, LEFT - 5, LEFT, y, INK, 1.0);
        const Mask label = text_render(font, t.text, 12.0, TextStyle{});
        canvas_blend(c, label, LEFT - 8 - label.w, y - label.h / 2, INK);
    }
    const Mask hz = text_render(font, "Hz", 12.0, TextStyle{});
    canvas_blend(c, hz, LEFT - 8 - hz.w, TOP - 4 - hz.h, FAINT);
    const Mask tilt = text_render(font, "level in dB, +3 dB per octave", 10.0, TextStyle{});
    canvas_blend(c, tilt, c.w - RIGHT - tilt.w, TOP + PLOT_H + 24, FAINT);

    // Time axis: a tick every 10 s, a label every 30 s.
    for (int s = 0; s <= int(seconds); s += 10) {
        const int x = LEFT + int(std::lround(s * px_per_sec));
        const bool labelled = s % 30 == 0;
        line_v(c, x, TOP + PLOT_H, TOP + PLOT_H + (labelled ? 7 : 4), INK, 1.0);
        if (!labelled) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%d s", s);
        const Mask label = text_render(font, text, 12.0, TextStyle{});
        canvas_blend(c, label, std::min(x - label.w / 2, c.w - label.w - 2), TOP + PLOT_H + 11, INK);
    }

    // Sections: a line at each first order's downbeat, the name above.
    for (int i = 0; i < SONG_SECTION_COUNT; ++i) {
        const SongSection &s = SONG_SECTIONS[i];
        if (s.first_order >= m.order_count) continue;
        const double t = double(m.orders[s.first_order].first_frame) / AUDIO_RATE_HZ;
        const int x = LEFT + int(std::lround(t * px_per_sec));
        line_v(c, x, TOP - 16, TOP + PLOT_H, {1, 1, 1}, i == 0 ? 0.0 : 0.7);
        const Mask name = text_render(font, s.name, 12.0, TextStyle{});
        canvas_blend(c, name, x + 3, TOP - 14 - name.h / 2 - 4, INK);
        char when[16];
        std::snprintf(when, sizeof when, "%.1f", t);
        const Mask stamp = text_render(font, when, 10.0, TextStyle{});
        canvas_blend(c, stamp, x + 3, TOP - 6 - stamp.h / 2 - 2, FAINT);
    }

    *w = c.w, *h = c.h;
    std::vector<uint8_t> rgb;
    canvas_append_rgb(rgb, c, false);
    return rgb;
}
