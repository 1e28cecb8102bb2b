// Song meter: offline rendering, the loudness, peak and per-order analysis,
// and what a listener hears in each bar.
#include "tools/dev/song_meter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

#include "audio/audio_device.h"
#include "audio/sequencer.h"
#include "audio/voices.h"

// One display name per group, read by group index; song_group_of_channel's results index this
// array.
const char *const song_group_names[SONG_GROUP_COUNT] = {"kick",  "bass", "chords", "snare", "hats",  "lead",
                                                        "pluck", "arp",  "fx",     "perc",  "voice", "crash"};

// Maps a channel number to the group it is measured in: channels 2, 3 and 4 all count as chords,
// and any channel outside 0..13, negative ones included, falls into GROUP_FX instead of reading
// past the table.
SongGroup song_group_of_channel(int channel)
{
    static constexpr SongGroup by_channel[14] = {GROUP_KICK,  GROUP_BASS, GROUP_CHORDS, GROUP_CHORDS, GROUP_CHORDS,
                                                 GROUP_SNARE, GROUP_HATS, GROUP_LEAD,   GROUP_PLUCK,  GROUP_ARP,
                                                 GROUP_FX,    GROUP_PERC, GROUP_VOICE,  GROUP_CRASH};
    return channel >= 0 && channel < 14 ? by_channel[channel] : GROUP_FX;
}

// Decibels against 16-bit full scale: an rms of 32768 gives 0 dB and 3277 about -20 dB; zero or
// negative rms gives a floor of -120 dB rather than log10 of zero.
double song_db(double rms) { return rms > 0 ? 20.0 * std::log10(rms / 32768.0) : -120.0; }

// Renders the song through the sequencer into m->pcm and accumulates per-frame statistics into a
// slot: the heard order's slot while song.playing holds, the tail slot after it stops. Rendering
// stops once tail_frames frames have been made after the stop. Pre-roll frames go into pcm only.
void song_meter_render(const uint8_t *image, double tail_sec, SongMeasure *m)
{
    sequencer_load_song(image);
    sequencer_start(0);
    m->order_count = song.order_count;
    m->pcm.clear();

    // The mixing gain per channel, as the mixer applies it (pan 0.5 taken as
    // the mean of both sides).
    const double gain = song.master_volume * 0.01 / song.channel_count * 0.5;
    // The whole per-side gain, without gain's 0.5; cl and cr then weight it by (1 - pan) and pan,
    // so both sides together carry the channel once. With master_volume 100 and 8 channels,
    // side_gain is 1/8 and gain 1/16.
    const double side_gain = song.master_volume * 0.01 / song.channel_count;
    // For example, 2.0 s at 44100 Hz is 88200 frames; with tail_sec 0 or less the loop below never
    // runs and nothing is rendered.
    const int64_t tail_frames = int64_t(tail_sec * AUDIO_RATE_HZ);
    int64_t after_end = 0;
    double sum_l = 0, sum_r = 0;
    int64_t counted = 0;
    // Slot SONG_METER_MAX_ORDERS is the tail after the song stops; lower slots are orders.
    double order_sq[SONG_METER_MAX_ORDERS + 1] = {};
    // Sums of squares of each channel's output scaled by gain, per slot, later turned into
    // channel_rms.
    double chan_sq[SONG_METER_MAX_ORDERS + 1][SONG_MAX_CHANNELS] = {};
    // Per order and group: the sums of l^2 + r^2, mid^2 and side^2.
    static double group_sq[SONG_METER_MAX_ORDERS + 1][SONG_GROUP_COUNT][3];
    // group_sq is static, so it lives outside the stack and is cleared here by hand; without it a
    // second render would add onto the first.
    for (auto &o : group_sq)
        for (auto &g : o) g[0] = g[1] = g[2] = 0;
    int64_t song_frame = 0; // frames rendered after the pre-roll

    // A whole buffer is rendered per pass, so the tail is rounded up to whole buffers of
    // AUDIO_BUFFER_FRAMES.
    while (after_end < tail_frames) {
        // Each pre-roll buffer adds AUDIO_BUFFER_FRAMES stereo frames at AUDIO_PREROLL_LEVEL but
        // advances neither song_frame nor the sequencer, so the song proper starts at pcm index 2
        // * preroll_frames, where song_meter_spectra and song_meter_analyse begin reading.
        if (song.preroll_buffers != 0) {
            --song.preroll_buffers;
            for (int i = 0; i < AUDIO_BUFFER_FRAMES * 2; ++i) m->pcm.push_back(AUDIO_PREROLL_LEVEL);
            m->preroll_frames += AUDIO_BUFFER_FRAMES;
            continue;
        }
        for (int i = 0; i < AUDIO_BUFFER_FRAMES; ++i, ++song_frame) {
            const StereoSample s = sequencer_render_frame();
            m->pcm.push_back(s.left);
            m->pcm.push_back(s.right);
            // next_order is the order to be loaded next, so the one being heard is one less; it is
            // -1 before order 0 is loaded.
            const int heard = sequencer.next_order - 1;
            int slot = SONG_METER_MAX_ORDERS; // the tail
            // Orders beyond the last slot fold into slot SONG_METER_MAX_ORDERS - 1; frames after
            // the stop go to the tail and advance after_end.
            if (song.playing) {
                ++m->song_frames;
                // These frames are in pcm and song_frames but in no slot; the continue also skips
                // the DC, full-scale and overflow counts for them.
                if (heard < 0) continue; // the first rows before order 0 is loaded
                slot = std::min(heard, SONG_METER_MAX_ORDERS - 1);
            } else {
                ++after_end;
            }
            OrderLevels &lv = slot == SONG_METER_MAX_ORDERS ? m->tail : m->orders[slot];
            // first_frame is counted from the end of the pre-roll, which is how song_meter_analyse
            // indexes pcm with it.
            if (!lv.frames) lv.first_frame = song_frame;
            const double l = s.left, r = s.right;
            // The mean of both sides' squares, so rms is per side: l = r = 1000 adds 1e6.
            order_sq[slot] += (l * l + r * r) * 0.5;
            // Converted to int before abs, so -32768 gives 32768 without overflowing 16 bits.
            lv.peak = std::max({lv.peak, std::abs(int(s.left)), std::abs(int(s.right))});
            ++lv.frames;
            sum_l += l, sum_r += r, ++counted;
            // Samples sitting at either 16-bit limit are counted as signs of clipping.
            if (s.left == 32767 || s.left == -32768) ++m->full_scale_samples;
            if (s.right == 32767 || s.right == -32768) ++m->full_scale_samples;
            // The mix is rebuilt from each channel's voice_out, volume and pan; a frame whose
            // rebuilt side exceeds 32767 in magnitude counts once in mix_overflows.
            double mix_l = 0, mix_r = 0;
            double group_l[SONG_GROUP_COUNT] = {}, group_r[SONG_GROUP_COUNT] = {};
            for (int c = 0; c < song.channel_count; ++c) {
                const ChannelState &ch = channels[c];
                // v is the channel at the mean of both sides (gain carries the 0.5), used for its
                // rms, peak and DC.
                const double v = ch.voice_out * ch.volume * gain;
                chan_sq[slot][c] += v * v;
                m->channel_peak[c] = std::max(m->channel_peak[c], std::fabs(v));
                m->channel_dc[c] += v;
                const double cl = ch.voice_out * ch.volume * (1 - ch.pan) * side_gain;
                const double cr = ch.voice_out * ch.volume * ch.pan * side_gain;
                mix_l += cl, mix_r += cr;
                const SongGroup g = song_group_of_channel(c);
                group_l[g] += cl, group_r[g] += cr;
            }
            // Per group, [0] sums the mean of both sides' squares, [1] the mid ((l + r) / 2)^2 and
            // [2] the side ((l - r) / 2)^2: gl = gr = 100 adds 10000 to mid and 0 to side, gl =
            // 100 and gr = -100 the reverse.
            for (int g = 0; g < SONG_GROUP_COUNT; ++g) {
                const double gl = group_l[g], gr = group_r[g];
                group_sq[slot][g][0] += (gl * gl + gr * gr) * 0.5;
                group_sq[slot][g][1] += (gl + gr) * (gl + gr) * 0.25;
                group_sq[slot][g][2] += (gl - gr) * (gl - gr) * 0.25;
            }
            if (std::fabs(mix_l) > 32767 || std::fabs(mix_r) > 32767) ++m->mix_overflows;
        }
        sequencer_end_buffer();
        sequencer_apply_seek();
    }
    // Sums become means over each slot's own frame count; slots that got no frames are left
    // untouched.
    for (int o = 0; o <= SONG_METER_MAX_ORDERS; ++o) {
        OrderLevels &lv = o == SONG_METER_MAX_ORDERS ? m->tail : m->orders[o];
        if (!lv.frames) continue;
        const double n = double(lv.frames);
        lv.rms = std::sqrt(order_sq[o] / n);
        for (int c = 0; c < SONG_MAX_CHANNELS; ++c) lv.channel_rms[c] = std::sqrt(chan_sq[o][c] / n);
        for (int g = 0; g < SONG_GROUP_COUNT; ++g) {
            lv.group_rms[g] = std::sqrt(group_sq[o][g][0] / n);
            lv.group_mid_sq[g] = group_sq[o][g][1] / n;
            lv.group_side_sq[g] = group_sq[o][g][2] / n;
        }
    }
    // DC offsets average over every counted frame, orders and tail together, and are 0 when none
    // was counted.
    for (double &dc : m->channel_dc) dc = counted ? dc / double(counted) : 0;
    m->dc_left = counted ? sum_l / double(counted) : 0;
    m->dc_right = counted ? sum_r / double(counted) : 0;
}

namespace {

// Direct-form biquad.
struct Biquad {
    // Coefficients with a0 already divided out, in the order k_weighting's initialisers fill them.
    double b0, b1, b2, a1, a2;
    // Previous two inputs and outputs, starting at zero so the filter starts from silence.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x)
    {
        // Direct form I: y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// The two K-weighting stages (a high shelf of about +4 dB above 1.7 kHz and a
// high-pass near 38 Hz), derived for the sample rate from their analogue
// prototypes as BS.1770 gives them for 48 kHz.
void k_weighting(double rate, Biquad &shelf, Biquad &hp)
{
    const double pi = 3.14159265358979323846;
    {
        // Analogue parameters of the shelf; k = tan(pi f0 / rate) maps them to whatever rate is
        // passed.
        const double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(pi * f0 / rate);
        // vh is the linear shelf gain, about 1.585 for 4 dB.
        const double vh = std::pow(10.0, gain_db / 20.0), vb = std::pow(vh, 0.4996667741545416);
        // The common denominator that every coefficient is divided by, so Biquad::run needs no a0.
        const double a0 = 1.0 + k / q + k * k;
        shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(pi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        // The numerator 1, -2, 1 is a double zero at DC, so a constant input settles to zero
        // output.
        hp = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
}

} // namespace

namespace {

// K-weighted power of every frame, both sides added.
std::vector<double> k_weighted_power(const int16_t *stereo, int64_t frames)
{
    // One filter pair per side, since each Biquad keeps its own history.
    Biquad shelf[2], hp[2];
    for (int c = 0; c < 2; ++c) k_weighting(AUDIO_RATE_HZ, shelf[c], hp[c]);
    // A negative frame count yields an empty vector.
    std::vector<double> power(size_t(std::max<int64_t>(frames, 0)));
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            // Samples scaled so full scale is 1, shelf then high-pass; both sides' squares add
            // into the frame's power with equal weight.
            const double y = hp[c].run(shelf[c].run(stereo[2 * i + c] / 32768.0));
            power[size_t(i)] += y * y;
        }
    return power;
}

// Mean K-weighted power per 100 ms step.
std::vector<double> loudness_steps(const int16_t *stereo, int64_t frames)
{
    const std::vector<double> power = k_weighted_power(stereo, frames);
    // Steps of a tenth of a second (4410 frames at 44100 Hz); frames that do not fill a last step
    // are dropped.
    const size_t step = size_t(AUDIO_RATE_HZ / 10);
    std::vector<double> steps;
    for (size_t i = 0; i + step <= power.size(); i += step) {
        double acc = 0;
        for (size_t k = 0; k < step; ++k) acc += power[i + k];
        steps.push_back(acc / double(step));
    }
    return steps;
}

// Mean square 1 gives -0.691 LUFS; zero or negative gives -120.
double lufs_of(double mean_square) { return mean_square > 0 ? -0.691 + 10.0 * std::log10(mean_square) : -120.0; }

// Blocks of n consecutive steps, every step.
std::vector<double> loudness_blocks(const std::vector<double> &steps, size_t n)
{
    std::vector<double> blocks;
    // Block i averages steps i - n + 1 through i, so with n = 4 and 10 steps there are 7 blocks;
    // fewer than n steps give none.
    for (size_t i = n - 1; i < steps.size(); ++i) {
        double acc = 0;
        for (size_t k = 0; k < n; ++k) acc += steps[i - k];
        blocks.push_back(acc / double(n));
    }
    return blocks;
}

} // namespace

// Gated integrated loudness: blocks over -70 LUFS set a relative gate 10 LU under their mean
// loudness, and the result is the loudness of the mean power of blocks passing both gates. Under
// 400 ms of audio, or only silent blocks, returns -HUGE_VAL.
double song_loudness_lufs(const int16_t *stereo, int64_t frames)
{
    // Blocks are four steps (400 ms, 75 % overlap).
    const std::vector<double> blocks = loudness_blocks(loudness_steps(stereo, frames), 4);
    double sum = 0;
    int count = 0;
    for (double b : blocks)
        if (b > 0 && lufs_of(b) > -70.0) sum += b, ++count;
    if (!count) return -HUGE_VAL;
    // For example, passing blocks averaging -14 LUFS set the gate at -24 LUFS.
    const double relative_gate = lufs_of(sum / count) - 10.0;
    sum = 0, count = 0;
    for (double b : blocks)
        if (b > 0 && lufs_of(b) > -70.0 && lufs_of(b) > relative_gate) sum += b, ++count;
    // At least one block passes here: some block is at or above the mean, which sits 10 LU above
    // the gate.
    return lufs_of(sum / count);
}

// Loudness range in LU: 3 s blocks (30 steps) every 100 ms, gated at -70 LUFS and 20 LU under
// their mean, then the spread from the 10th to the 95th percentile of the kept blocks' loudness; 0
// when no block passes the first gate.
double song_loudness_range_lu(const int16_t *stereo, int64_t frames)
{
    const std::vector<double> blocks = loudness_blocks(loudness_steps(stereo, frames), 30);
    double sum = 0;
    int count = 0;
    for (double b : blocks)
        if (lufs_of(b) > -70.0) sum += b, ++count;
    if (!count) return 0;
    const double relative_gate = lufs_of(sum / count) - 20.0;
    std::vector<double> kept;
    for (double b : blocks)
        if (lufs_of(b) > -70.0 && lufs_of(b) > relative_gate) kept.push_back(lufs_of(b));
    std::sort(kept.begin(), kept.end());
    // Nearest rank: with 21 kept blocks, 0.95 picks index 19 and 0.10 index 2.
    const auto at = [&](double q) { return kept[size_t(std::lround(q * double(kept.size() - 1)))]; };
    return at(0.95) - at(0.10);
}

// Peak of the 4x-interpolated waveform over both sides, in dB against 32768; a peak below one step
// is raised to 1, so silence gives about -90.3 dBTP instead of log of zero.
double song_true_peak_dbtp(const int16_t *stereo, int64_t frames)
{
    // 4x oversampling by a windowed-sinc interpolator, 12 taps per phase.
    constexpr int PHASES = 4, TAPS = 12;
    const double pi = 3.14159265358979323846;
    double h[PHASES][TAPS];
    for (int p = 0; p < PHASES; ++p)
        for (int t = 0; t < TAPS; ++t) {
            // Tap t weights input i - t, and phase p yields the point 5 + p/4 samples before input
            // i; for p = 0 only tap 5 is non-zero, so sample i - 5 passes unchanged.
            const double x = (t - TAPS / 2 + 1) - double(p) / PHASES; // distance in input samples
            const double sinc = x == 0 ? 1.0 : std::sin(pi * x) / (pi * x);
            // A Hann taper that reaches zero at 6 samples either side.
            const double w = 0.5 + 0.5 * std::cos(pi * x / (TAPS / 2));
            h[p][t] = sinc * w;
        }
    double peak = 0;
    for (int c = 0; c < 2; ++c)
        for (int64_t i = TAPS; i < frames; ++i)
            for (int p = 0; p < PHASES; ++p) {
                double v = 0;
                for (int t = 0; t < TAPS; ++t) v += h[p][t] * stereo[2 * (i - t) + c];
                peak = std::max(peak, std::fabs(v));
            }
    return 20.0 * std::log10(std::max(peak, 1.0) / 32768.0);
}

// ---- spectra -------------------------------------------------------------------

namespace {

// In-place radix-2 FFT of n = 2^k complex values.
void fft(std::vector<std::complex<double>> &x, const std::vector<std::complex<double>> &twiddle)
{
    // Bit-reversal permutation: j follows i's reversed index by a carry that runs from the top bit
    // down, and each pair swaps once, when i < j. n must be a power of two, with twiddle holding
    // the n/2 values e^(-2 pi i k / n).
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // Each stage of length len takes every (n / len)-th twiddle, the len-th roots of unity from
    // the n-point table.
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t stride = n / len;
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * twiddle[k * stride];
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
    }
}

// With 4096-point windows at 44100 Hz, for example, bin 1 would be about 10.77 Hz.
double bin_hz(int k) { return k * AUDIO_RATE_HZ / double(SONG_FFT_SIZE); }

} // namespace

// Short-time power spectra of the mid (L + R) / 2 of the song frames, pre-roll skipped: one Hann
// window per SONG_FFT_HOP frames, centred on that hop's middle. f gets the window index and N / 2
// + 1 powers in a buffer reused for the next window.
void song_meter_spectra(const SongMeasure &m, const std::function<void(int64_t index, const double *power)> &f)
{
    constexpr int N = SONG_FFT_SIZE;
    const double pi = 3.14159265358979323846;
    std::vector<std::complex<double>> twiddle(N / 2), x(N);
    std::vector<double> window(N), power(N / 2 + 1);
    for (int k = 0; k < N / 2; ++k) twiddle[size_t(k)] = std::polar(1.0, -2.0 * pi * k / N);
    double window_power = 0;
    for (int i = 0; i < N; ++i) {
        // Hann sampled at half-sample offsets, so no sample is exactly zero; window_power, the sum
        // of its squares, normalises the power.
        window[size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * pi * (i + 0.5) / N);
        window_power += window[size_t(i)] * window[size_t(i)];
    }
    const int16_t *pcm = m.pcm.data() + 2 * m.preroll_frames;
    const int64_t frames = m.song_frames;
    // Only whole hops count: frames past the last whole hop start no window.
    for (int64_t b = 0; (b + 1) * SONG_FFT_HOP <= frames; ++b) {
        // Window b is centred on b * hop + hop / 2; the first and last windows reach past the song
        // frames, and those samples read as zero.
        const int64_t start = b * SONG_FFT_HOP + SONG_FFT_HOP / 2 - N / 2;
        for (int i = 0; i < N; ++i) {
            const int64_t t = start + i;
            const double v = t >= 0 && t < frames ? (pcm[2 * t] + pcm[2 * t + 1]) * (0.5 / 32768.0) : 0.0;
            x[size_t(i)] = v * window[size_t(i)];
        }
        fft(x, twiddle);
        // Scaled so that a full-scale sine's bins add up to its mean square, 0.5.
        for (int k = 0; k <= N / 2; ++k)
            power[size_t(k)] = std::norm(x[size_t(k)]) * (k && k < N / 2 ? 2.0 : 1.0) / (N * window_power);
        f(b, power.data());
    }
}

// ---- what a listener hears ----------------------------------------------------

namespace {

// Bands of the similarity features: twelve, log-spaced from 40 Hz to 16 kHz.
constexpr int SIM_BANDS = 12;
// Bands are equal ratios of 400^(1/12), about 1.65: 1 kHz gives log(25) / log(400) * 12 = 6.45,
// band 6. Bins outside 40 Hz..16 kHz give -1, and the min holds rounding at the top in band 11.
int similarity_band(int bin)
{
    const double hz = bin_hz(bin);
    if (hz < 40.0 || hz >= 16000.0) return -1;
    return std::min(SIM_BANDS - 1, int(std::log(hz / 40.0) / std::log(400.0) * SIM_BANDS));
}

} // namespace

// Reads the song frames of a rendering made by song_meter_render, after its pre-roll, and fills h:
// per-order stereo, loudness and spectra, bar similarity, group levels, the drop, section loudness
// and the ring-out.
void song_meter_analyse(const SongMeasure &m, SongHearing *h)
{
    // Orders beyond SONG_METER_MAX_ORDERS were folded into the last slot while rendering, so only
    // this many are analysed.
    const int orders = std::min<int>(m.order_count, SONG_METER_MAX_ORDERS);
    h->order_count = orders;
    const int16_t *pcm = m.pcm.data() + 2 * m.preroll_frames;

    // Stereo and loudness per order, straight from the samples.
    const std::vector<double> kpower = k_weighted_power(pcm, m.song_frames);
    double song_mid = 0, song_side = 0;
    for (int o = 0; o < orders; ++o) {
        const OrderLevels &lv = m.orders[o];
        OrderHearing &oh = h->orders[o];
        double ll = 0, rr = 0, lr = 0, k = 0;
        for (int64_t t = lv.first_frame; t < lv.first_frame + lv.frames && t < m.song_frames; ++t) {
            const double l = pcm[2 * t], r = pcm[2 * t + 1];
            ll += l * l, rr += r * r, lr += l * r;
            k += kpower[size_t(t)];
        }
        // Correlation of the two sides without removing means: mono gives 1, l = -r gives -1, and
        // a silent side gives 1.
        oh.correlation = ll > 0 && rr > 0 ? lr / std::sqrt(ll * rr) : 1.0;
        // Mid and side energies, (l + r)^2 and (l - r)^2 expanded; side_mid_db is -120 when either
        // is zero, as in pure mono.
        const double mid = ll + rr + 2 * lr, side = ll + rr - 2 * lr;
        oh.side_mid_db = mid > 0 && side > 0 ? 10.0 * std::log10(side / mid) : -120.0;
        song_mid += mid, song_side += side;
        oh.loudness_lufs = lv.frames ? lufs_of(k / double(lv.frames)) : -120.0;
    }
    h->side_mid_db = song_mid > 0 && song_side > 0 ? 10.0 * std::log10(song_side / song_mid) : -120.0;

    // Spectra: every order's mean power spectrum, flatness per window, and
    // the similarity features (band levels per sixteenth). Only the windows
    // that lie wholly inside a bar count for it, so a loud bar does not leak
    // into a quiet neighbour.
    constexpr int ORDER_FRAMES = 32 * 9 * SEQUENCER_TICK_SAMPLES; // a bar of 32 rows at speed 8
    // The static_assert checks that both divisions are exact, so a slice boundary always falls on
    // a window boundary.
    constexpr int BLOCKS_PER_ORDER = ORDER_FRAMES / SONG_FFT_HOP;
    constexpr int BLOCKS_PER_SLICE = BLOCKS_PER_ORDER / SONG_SIMILARITY_SLICES;
    static_assert(BLOCKS_PER_ORDER * SONG_FFT_HOP == ORDER_FRAMES &&
                  BLOCKS_PER_SLICE * SONG_SIMILARITY_SLICES == BLOCKS_PER_ORDER);
    const int bins = SONG_FFT_SIZE / 2 + 1;
    std::vector<double> order_power(size_t(orders) * size_t(bins), 0.0), order_blocks(size_t(orders), 0.0);
    std::vector<double> flat_sum(size_t(orders), 0.0), flat_count(size_t(orders), 0.0);
    constexpr int FEATURES = SONG_SIMILARITY_SLICES * SIM_BANDS;
    std::vector<double> features(size_t(orders) * FEATURES, 0.0),
        slice_blocks(size_t(orders) * SONG_SIMILARITY_SLICES, 0.0);
    // lo20 is the first bin at or above 20 Hz and hi16k the last at or below 16 kHz.
    const int lo20 = int(std::ceil(20.0 / bin_hz(1))), hi16k = int(16000.0 / bin_hz(1));
    song_meter_spectra(m, [&](int64_t index, const double *p) {
        // The window's placement, recomputed as song_meter_spectra places it.
        const int64_t centre = index * SONG_FFT_HOP + SONG_FFT_HOP / 2, start = centre - SONG_FFT_SIZE / 2;
        int o = -1;
        // A window counts for order q only if all SONG_FFT_SIZE samples lie inside it; windows
        // across a bar line are dropped.
        for (int q = 0; q < orders; ++q)
            if (start >= m.orders[q].first_frame &&
                start + SONG_FFT_SIZE <= m.orders[q].first_frame + m.orders[q].frames)
                o = q;
        if (o < 0) return;
        double *op = &order_power[size_t(o) * size_t(bins)];
        for (int k = 0; k < bins; ++k) op[k] += p[k];
        order_blocks[size_t(o)] += 1;
        double mean = 0, log_mean = 0;
        // Flatness is the geometric over the arithmetic mean of power from 20 Hz to 16 kHz: 1 for
        // white noise, near 0 for a few tones. The 1e-30 keeps the log of an empty bin finite.
        for (int k = lo20; k <= hi16k; ++k) mean += p[k], log_mean += std::log(p[k] + 1e-30);
        const double n = hi16k - lo20 + 1;
        mean /= n, log_mean /= n;
        if (mean > 1e-12) { // windows quieter than about -110 dBFS say nothing of the sound
            flat_sum[size_t(o)] += std::exp(log_mean) / mean;
            flat_count[size_t(o)] += 1;
        }
        // The slice comes from the window centre's hop within the order; the min holds late
        // centres in the last slice.
        const int slice = std::min(int((centre - m.orders[o].first_frame) / SONG_FFT_HOP) / BLOCKS_PER_SLICE,
                                   SONG_SIMILARITY_SLICES - 1);
        double *fv = &features[size_t(o) * FEATURES + size_t(slice) * SIM_BANDS];
        for (int k = 1; k < bins; ++k) {
            const int band = similarity_band(k);
            if (band >= 0) fv[band] += p[k];
        }
        slice_blocks[size_t(o) * SONG_SIMILARITY_SLICES + size_t(slice)] += 1;
    });
    for (int o = 0; o < orders; ++o) {
        for (int k = 0; k < bins; ++k)
            order_power[size_t(o) * size_t(bins) + size_t(k)] /= std::max(1.0, order_blocks[size_t(o)]);
        for (int sl = 0; sl < SONG_SIMILARITY_SLICES; ++sl)
            for (int b = 0; b < SIM_BANDS; ++b)
                features[size_t(o) * FEATURES + size_t(sl * SIM_BANDS + b)] /=
                    std::max(1.0, slice_blocks[size_t(o) * SONG_SIMILARITY_SLICES + size_t(sl)]);
    }

    double song_low = 0, song_high = 0, song_total = 0;
    for (int o = 0; o < orders; ++o) {
        OrderHearing &oh = h->orders[o];
        const double *op = &order_power[size_t(o) * size_t(bins)];
        double low = 0, high = 0, top = 0, total = 0, moment = 0;
        for (double &b : oh.third_octave) b = 0;
        // Sums start at lo20, so DC and below 20 Hz never count, and run up to Nyquist.
        for (int k = lo20; k < bins; ++k) {
            const double hz = bin_hz(k);
            total += op[k];
            moment += op[k] * hz;
            if (hz >= SONG_LOW_BAND_HZ[0] && hz < SONG_LOW_BAND_HZ[1]) low += op[k];
            if (hz >= SONG_HIGH_BAND_HZ[0] && hz < SONG_HIGH_BAND_HZ[1]) high += op[k];
            if (hz >= SONG_TOP_BAND_HZ[0] && hz < SONG_TOP_BAND_HZ[1]) top += op[k];
            // Band 16 is 1 kHz and each third of an octave adds one: 100 Hz gives 3 * log2(0.1) =
            // -9.97, floor(-9.47) = -10, band 6. Bands outside 0..SONG_THIRD_OCTAVES - 1 are
            // dropped.
            const int band = int(std::floor(3.0 * std::log2(hz / 1000.0) + 0.5)) + 16;
            if (band >= 0 && band < SONG_THIRD_OCTAVES) oh.third_octave[band] += op[k];
        }
        oh.low_band = low, oh.high_band = high, oh.top_band = top, oh.total_power = total;
        // Centroid: the power-weighted mean frequency.
        oh.centroid_hz = total > 0 ? moment / total : 0;
        oh.flatness = flat_count[size_t(o)] > 0 ? flat_sum[size_t(o)] / flat_count[size_t(o)] : 0;
        song_low += low, song_high += high, song_total += total;
    }
    h->high_minus_low_db = song_low > 0 && song_high > 0 ? 10.0 * std::log10(song_high / song_low) : -120.0;
    h->high_share_db = song_total > 0 && song_high > 0 ? 10.0 * std::log10(song_high / song_total) : -120.0;
    h->max_high_share_excess_db = -120.0;
    // A bar more than SONG_SHARE_FLOOR_DB under the song's level (the last
    // chord's tail, the silence after it) is heard as dying away, not judged
    // for its balance.
    double song_sq = 0;
    for (int o = 0; o < orders; ++o) song_sq += m.orders[o].rms * m.orders[o].rms;
    // The rms SONG_SHARE_FLOOR_DB under the quadratic mean of the orders' rms; 0 when there are no
    // orders.
    const double share_floor = orders ? std::sqrt(song_sq / orders) * std::pow(10.0, -SONG_SHARE_FLOOR_DB / 20) : 0;
    for (int o = 0; o < orders; ++o) {
        const OrderHearing &oh = h->orders[o];
        if (oh.total_power <= 0 || oh.high_band <= 0 || m.orders[o].rms < share_floor) continue;
        // How far, in dB, the bar's high-band share of its power exceeds the song's share.
        const double excess = 10.0 * std::log10(oh.high_band / oh.total_power) - h->high_share_db;
        if (excess > h->max_high_share_excess_db) h->max_high_share_excess_db = excess, h->max_high_share_order = o;
    }

    // Width over the louder half of the orders.
    std::vector<int> by_rms(static_cast<size_t>(orders));
    for (int o = 0; o < orders; ++o) by_rms[size_t(o)] = o;
    // Descending rms; the loud half is (orders + 1) / 2 orders, 4 of 7 for example.
    std::sort(by_rms.begin(), by_rms.end(), [&](int a, int b) { return m.orders[a].rms > m.orders[b].rms; });
    std::vector<double> loud;
    for (int i = 0; i < (orders + 1) / 2; ++i) loud.push_back(h->orders[by_rms[size_t(i)]].correlation);
    std::sort(loud.begin(), loud.end());
    // Median: with 4 values, the mean of the second and third.
    if (!loud.empty())
        h->median_loud_correlation =
            loud.size() % 2 ? loud[loud.size() / 2] : 0.5 * (loud[loud.size() / 2 - 1] + loud[loud.size() / 2]);
    for (int o = 0; o < orders; ++o)
        if (h->orders[o].correlation < h->min_correlation)
            h->min_correlation = h->orders[o].correlation, h->min_correlation_order = o;

    // Similarity: band levels in dB per sixteenth, each band's mean over the
    // song taken away, then the correlation of two bars' feature vectors. So
    // two bars are alike when the same bands are loud at the same sixteenths,
    // however loud the bars are overall.
    for (double &v : features) v = 10.0 * std::log10(v + 1e-9);
    // Taking each band's mean over all bars and slices away stops a band that is loud throughout
    // from making every bar look alike.
    for (int b = 0; b < SIM_BANDS; ++b) {
        double mean = 0;
        for (int o = 0; o < orders; ++o)
            for (int s = 0; s < SONG_SIMILARITY_SLICES; ++s)
                mean += features[size_t(o) * FEATURES + size_t(s * SIM_BANDS + b)];
        mean /= double(orders * SONG_SIMILARITY_SLICES);
        for (int o = 0; o < orders; ++o)
            for (int s = 0; s < SONG_SIMILARITY_SLICES; ++s)
                features[size_t(o) * FEATURES + size_t(s * SIM_BANDS + b)] -= mean;
    }
    // Each bar's vector is centred and scaled to unit length, so the dot products below are
    // correlations in -1..1; a flat vector becomes all zeros and correlates 0 with everything.
    for (int o = 0; o < orders; ++o) {
        double *v = &features[size_t(o) * FEATURES];
        double mean = 0, norm = 0;
        for (int i = 0; i < FEATURES; ++i) mean += v[i] / FEATURES;
        for (int i = 0; i < FEATURES; ++i) v[i] -= mean, norm += v[i] * v[i];
        norm = std::sqrt(norm);
        for (int i = 0; i < FEATURES; ++i) v[i] = norm > 0 ? v[i] / norm : 0;
    }
    h->similar_bars = 0;
    // From bar 1 on, each bar's best match among earlier bars; ties keep the earliest.
    for (int o = 1; o < orders; ++o) {
        OrderHearing &oh = h->orders[o];
        oh.similarity = -1, oh.similar_to = -1;
        for (int q = 0; q < o; ++q) {
            double dot = 0;
            for (int i = 0; i < FEATURES; ++i)
                dot += features[size_t(o) * FEATURES + size_t(i)] * features[size_t(q) * FEATURES + size_t(i)];
            if (dot > oh.similarity) oh.similarity = dot, oh.similar_to = q;
        }
        // Bars whose best earlier match correlates above 0.7.
        if (oh.similarity > 0.7) ++h->similar_bars;
    }

    // Groups: level over the orders where they sound, and their width.
    for (int g = 0; g < SONG_GROUP_COUNT; ++g) {
        double sq = 0, mid = 0, side = 0;
        int playing = 0;
        for (int o = 0; o < orders; ++o) {
            const OrderLevels &lv = m.orders[o];
            mid += lv.group_mid_sq[g], side += lv.group_side_sq[g];
            // Width sums every order, but level only orders where the group reaches
            // SONG_GROUP_PLAYING_RMS, so rests do not lower it.
            if (lv.group_rms[g] < SONG_GROUP_PLAYING_RMS) continue;
            sq += lv.group_rms[g] * lv.group_rms[g], ++playing;
        }
        h->group_rms[g] = playing ? std::sqrt(sq / playing) : 0;
        h->group_side_mid_db[g] = mid > 0 && side > 0 ? 10.0 * std::log10(side / mid) : -120.0;
    }
    double snare = 0, lead = 0;
    for (int o = 0; o < orders; ++o) {
        const OrderLevels &lv = m.orders[o];
        // Snare and lead are compared only in orders where both play.
        if (lv.group_rms[GROUP_SNARE] < SONG_GROUP_PLAYING_RMS || lv.group_rms[GROUP_LEAD] < SONG_GROUP_PLAYING_RMS)
            continue;
        snare += lv.group_rms[GROUP_SNARE] * lv.group_rms[GROUP_SNARE];
        lead += lv.group_rms[GROUP_LEAD] * lv.group_rms[GROUP_LEAD];
    }
    h->snare_minus_lead_db = snare > 0 && lead > 0 ? 10.0 * std::log10(snare / lead) : -120.0;

    // Fizz: 14-18 kHz against 2-8 kHz in the bars with a beat.
    std::vector<double> fizz;
    // Per bar with a playing kick, top_band against high_band in dB; the 1e-30 keeps an empty top
    // band finite. The median is taken, or 0 with no such bar.
    for (int o = 0; o < orders; ++o)
        if (m.orders[o].group_rms[GROUP_KICK] >= SONG_GROUP_PLAYING_RMS && h->orders[o].high_band > 0)
            fizz.push_back(10.0 * std::log10((h->orders[o].top_band + 1e-30) / h->orders[o].high_band));
    std::sort(fizz.begin(), fizz.end());
    h->beat_orders = int(fizz.size());
    h->top_minus_high_db = fizz.empty()      ? 0.0
                           : fizz.size() % 2 ? fizz[fizz.size() / 2]
                                             : 0.5 * (fizz[fizz.size() / 2 - 1] + fizz[fizz.size() / 2]);

    // The drop.
    if (orders > SONG_DROP_ORDER + 3) {
        // The two orders before the drop combined as a power mean: rms 1000 and 3000 give
        // sqrt(5e6), about 2236.
        const double before = std::sqrt(0.5 * (m.orders[SONG_DROP_ORDER - 2].rms * m.orders[SONG_DROP_ORDER - 2].rms +
                                               m.orders[SONG_DROP_ORDER - 1].rms * m.orders[SONG_DROP_ORDER - 1].rms));
        h->drop_rms_rise_db = song_db(m.orders[SONG_DROP_ORDER].rms) - song_db(before);
        h->drop_band_rise_db = -120.0;
        // Per third octave, the mean power of the four drop orders against the reference orders'
        // mean; the largest rise and its band's centre are kept. The guard above makes sure all
        // four drop orders exist.
        for (int b = 0; b < SONG_THIRD_OCTAVES; ++b) {
            double drop = 0, ref = 0;
            for (int o = SONG_DROP_ORDER; o < SONG_DROP_ORDER + 4; ++o) drop += h->orders[o].third_octave[b] / 4;
            for (int o = SONG_DROP_REFERENCE[0]; o <= SONG_DROP_REFERENCE[1]; ++o)
                ref += h->orders[o].third_octave[b] / (SONG_DROP_REFERENCE[1] - SONG_DROP_REFERENCE[0] + 1);
            if (drop <= 0 || ref <= 0) continue;
            const double rise = 10.0 * std::log10(drop / ref);
            if (rise > h->drop_band_rise_db) h->drop_band_rise_db = rise, h->drop_band_hz = song_third_octave_hz(b);
        }
    }

    // Loudness by section, and the range.
    for (int s = 0; s < SONG_SECTION_COUNT; ++s) {
        const int first = SONG_SECTIONS[s].first_order;
        // A section runs to the next section's first order, the last one to the last analysed
        // order.
        const int last = s + 1 < SONG_SECTION_COUNT ? SONG_SECTIONS[s + 1].first_order : orders;
        if (first >= orders) continue;
        const int64_t from = m.orders[first].first_frame;
        // Held to song_frames, so the tail is never counted in a section.
        const int64_t to = std::min(m.song_frames, m.orders[last - 1].first_frame + m.orders[last - 1].frames);
        h->section_lufs[s] = song_loudness_lufs(pcm + 2 * from, to - from);
    }
    h->loudness_range_lu = song_loudness_range_lu(pcm, m.song_frames);

    // The ring-out, in 50 ms windows over the whole rendering.
    constexpr int64_t WINDOW = 2205;
    // Every frame after the pre-roll, the tail included.
    const int64_t all = int64_t(m.pcm.size() / 2) - m.preroll_frames;
    int64_t last_loud = -1, first_quiet = -1;
    std::vector<double> level;
    for (int64_t w = 0; (w + 1) * WINDOW <= all; ++w) {
        double sq = 0;
        for (int64_t t = w * WINDOW; t < (w + 1) * WINDOW; ++t)
            sq += 0.5 * (double(pcm[2 * t]) * pcm[2 * t] + double(pcm[2 * t + 1]) * pcm[2 * t + 1]);
        level.push_back(song_db(std::sqrt(sq / WINDOW)));
        // last_loud ends as the last window at -40 dB or above.
        if (level.back() >= -40.0) last_loud = w;
    }
    // The ring-out is the time from the last loud window to the first one after it under -70 dB;
    // it stays 0 when no window is loud or the level never falls that far. last_loud 100 and
    // first_quiet 140 give 40 * 2205 / 44100 = 2.0 s.
    for (int64_t w = last_loud + 1; last_loud >= 0 && w < int64_t(level.size()); ++w)
        if (level[size_t(w)] < -70.0) {
            first_quiet = w;
            break;
        }
    h->ring_out_sec = first_quiet > last_loud ? double(first_quiet - last_loud) * WINDOW / AUDIO_RATE_HZ : 0.0;
}

// Inverse of the band index in song_meter_analyse: band 16 is 1000 Hz, band 19 2000 Hz, band 6
// about 99.2 Hz.
double song_third_octave_hz(int band) { return 1000.0 * std::exp2((band - 16) / 3.0); }

// ---- the form, from the tables ------------------------------------------------

const char *song_chord_name(int root, bool minor)
{
    static const char *const names[2][12] = {
        {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"},
        {"Cm", "C#m", "Dm", "D#m", "Em", "Fm", "F#m", "Gm", "G#m", "Am", "A#m", "Bm"}};
    // A root outside 0..11, as -1 before any chord is found, gives "-".
    return root < 0 || root > 11 ? "-" : names[minor][root];
}

// Reads the song tables directly: each order's chord from the chord channel, how often each
// four-bar progression recurs, and the longest run of lead bars that repeat an earlier stretch.
void song_meter_form(const uint8_t *image, SongForm *f)
{
    const SongHeader &hd = *song_header_of(image);
    const OrderEntry *orders = song_orders_of(image);
    const PatternRow *rows = song_patterns_of(image);
    const int n = std::min<int>(hd.order_count, SONG_METER_MAX_ORDERS);
    const int rpp = hd.rows_per_pattern;
    f->order_count = n;
    // root and minor carry over, so an order whose chord channel plays no chord keeps the previous
    // order's chord; -1 until the first.
    int root = -1;
    bool minor = false;
    for (int o = 0; o < n; ++o) {
        if (SONG_CHORD_CHANNEL < hd.channel_count) {
            const OrderEntry &e = orders[o * hd.channel_count + SONG_CHORD_CHANNEL];
            // Pattern 0 is an empty slot and is skipped; rows are found at pattern * rpp + r.
            for (int r = 0; e.pattern && r < rpp; ++r) {
                const PatternRow &pr = rows[e.pattern * rpp + r];
                // Only a row with a note on sequence 16 or 17 marks a chord, and the first such
                // row decides; 16 counts as minor.
                if (!pr.note || (pr.sequence != 16 && pr.sequence != 17)) continue;
                // The root comes from the order's transpose plus 2, not the row's note: transpose
                // 7 gives 9, "A" in song_chord_name.
                root = (2 + e.transpose) % 12, minor = pr.sequence == 16;
                break;
            }
        }
        f->chord_root[o] = root, f->chord_minor[o] = minor;
    }

    // Progressions: each phrase's four chords as a key, rotated to its
    // smallest form.
    std::vector<std::array<int, 4>> keys;
    // Phrases are whole groups of four orders from order 0; leftover orders are ignored.
    for (int p = 0; (p + 1) * 4 <= n; ++p) {
        std::array<int, 4> c{};
        // A chord packs as root * 2 + minor: Am is 9 * 2 + 1 = 19, and no chord yet (-1, major) is
        // -2.
        for (int i = 0; i < 4; ++i) c[size_t(i)] = f->chord_root[p * 4 + i] * 2 + f->chord_minor[p * 4 + i];
        std::array<int, 4> best = c;
        // The smallest rotation, so the same cycle started on another chord matches: (3, 1, 2, 0)
        // becomes (0, 3, 1, 2).
        for (int r = 1; r < 4; ++r) {
            std::array<int, 4> rot{};
            for (int i = 0; i < 4; ++i) rot[size_t(i)] = c[size_t((i + r) % 4)];
            best = std::min(best, rot);
        }
        keys.push_back(best);
    }
    f->phrases = int(keys.size());
    f->distinct_progressions = 0;
    f->top_progression_phrases = 0;
    // Each key is counted at its first phrase; a tie keeps the earlier progression, since only a
    // larger count replaces it.
    for (size_t p = 0; p < keys.size(); ++p) {
        bool seen = false;
        for (size_t q = 0; q < p; ++q) seen |= keys[q] == keys[p];
        if (seen) continue;
        ++f->distinct_progressions;
        const int count = int(std::count(keys.begin(), keys.end(), keys[p]));
        if (count > f->top_progression_phrases)
            f->top_progression_phrases = count, f->top_progression_first = int(p) * 4;
    }
    f->progression_share = f->phrases ? double(f->top_progression_phrases) / f->phrases : 0.0;

    // Replays of the lead: two bars are the same when every row of the lead's
    // pattern starts the same sequence on the same sounding note with the same
    // effects.
    auto lead_bar_equal = [&](int a, int b) {
        const OrderEntry &ea = orders[a * hd.channel_count + SONG_LEAD_CHANNEL];
        const OrderEntry &eb = orders[b * hd.channel_count + SONG_LEAD_CHANNEL];
        if (!ea.pattern || !eb.pattern) return false;
        for (int r = 0; r < rpp; ++r) {
            const PatternRow &x = rows[ea.pattern * rpp + r], &y = rows[eb.pattern * rpp + r];
            // The raw notes must already match, so the second test only asks for equal transposes,
            // and only where a row has a note; a bar of rests matches whatever its transpose.
            if (x.note != y.note || (x.note && x.note + ea.transpose != y.note + eb.transpose)) return false;
            if (x.sequence != y.sequence || x.effect1 != y.effect1 || x.param1 != y.param1 || x.effect2 != y.effect2 ||
                x.param2 != y.param2)
                return false;
        }
        return true;
    };
    f->longest_lead_replay = 0;
    // Without a lead channel the replay length stays 0.
    if (SONG_LEAD_CHANNEL >= hd.channel_count) return;
    // For each distance d, runs of consecutive orders equal to the order d earlier; the longest is
    // kept. Orders 8..11 equal to 0..3 give run 4 at o = 11, replay_order 8, replay_source 0. Ties
    // keep the smallest d.
    for (int d = 1; d < n; ++d) {
        int run = 0;
        for (int o = d; o < n; ++o) {
            run = lead_bar_equal(o, o - d) ? run + 1 : 0;
            if (run > f->longest_lead_replay)
                f->longest_lead_replay = run, f->replay_order = o - run + 1, f->replay_source = o - run + 1 - d;
        }
    }
}

// ---- what the tables bring ------------------------------------------------------

void song_meter_novelty(const uint8_t *image, SongNovelty *n)
{
    // Marks per order what first appears there: new pattern and sequence pairs, new sequences, and
    // instruments first reached through the steps of a played sequence.
    const SongHeader &hd = *song_header_of(image);
    const OrderEntry *orders = song_orders_of(image);
    const PatternRow *rows = song_patterns_of(image);
    const SequenceDef *seqs = song_sequences_of(image);
    n->order_count = std::min<int>(hd.order_count, SONG_METER_MAX_ORDERS);
    for (int &f : n->first_order_of_sequence) f = -1;
    for (int &f : n->first_order_of_instrument) f = -1;
    // Static, so reset on each call; indexed by pattern number and sequence.
    static bool pair_seen[256][SONG_SEQUENCE_COUNT];
    for (auto &p : pair_seen)
        for (bool &b : p) b = false;
    for (int o = 0; o < n->order_count; ++o) {
        OrderNovelty &on = n->orders[o];
        on = {};
        for (int c = 0; c < hd.channel_count; ++c) {
            const int p = orders[o * hd.channel_count + c].pattern;
            if (!p) continue;
            for (int r = 0; r < hd.rows_per_pattern; ++r) {
                const PatternRow &pr = rows[p * hd.rows_per_pattern + r];
                // Rows without a note, with sequence 0 or one out of range are skipped.
                if (!pr.note || !pr.sequence || pr.sequence >= SONG_SEQUENCE_COUNT) continue;
                const int q = pr.sequence;
                if (!pair_seen[p][q]) {
                    pair_seen[p][q] = true;
                    // Only the first 8 are listed; new_pairs keeps counting, so it can exceed 8,
                    // as the other two counts can.
                    if (on.new_pairs < 8) on.pairs[on.new_pairs][0] = p, on.pairs[on.new_pairs][1] = q;
                    ++on.new_pairs;
                }
                if (n->first_order_of_sequence[q] < 0) {
                    n->first_order_of_sequence[q] = o;
                    if (on.new_sequences < 8) on.sequences[on.new_sequences] = q;
                    ++on.new_sequences;
                }
                // The sequence's steps are walked for each played note; a step counts only with a
                // note and an instrument in 1..SONG_INSTRUMENT_COUNT - 1 not yet seen.
                const SequenceStep *steps = song_steps_of(image, seqs[q]);
                for (int s = 0; s < seqs[q].length; ++s) {
                    const int i = steps[s].instrument;
                    if (!steps[s].note || !i || i >= SONG_INSTRUMENT_COUNT || n->first_order_of_instrument[i] >= 0)
                        continue;
                    n->first_order_of_instrument[i] = o;
                    if (on.new_instruments < 8) on.instruments[on.new_instruments] = i;
                    ++on.new_instruments;
                }
            }
        }
    }
}
