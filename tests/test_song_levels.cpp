// The rendered song: loudness, true peak, headroom, DC, that every channel
// and every order sounds, that the last chord rings out and has died away by
// the last buffer the program plays (it stops there), the mix's goals as the
// song meter measures them (width, band balance, sparkle, the tunnel's filter,
// the snare against the lead, the loudness range and the sections' levels,
// the build and the drop, the form), the meter itself on signals worked out
// by hand, and
// a per-order fingerprint (RMS and peak) compared with
// tests/song_fingerprint.txt so that an unintended change to the song or to
// the synthesizer shows up.
//
// To accept an intended change, rewrite the reference:
//   QUILL_WRITE_FINGERPRINT=tests/song_fingerprint.txt ./test_song_levels
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/song_fixture.h"
#include "tools/dev/song_meter.h"

namespace {

double db(double v) { return v > 0 ? 20.0 * std::log10(v / 32768.0) : -120.0; }

// One rendering shared by all tests (about ten seconds of work).
const SongMeasure &measure()
{
    static SongMeasure *m = [] {
        auto *s = new SongMeasure;
        song_meter_render(quill_song_image, 8.0, s);
        return s;
    }();
    return *m;
}
const SongHearing &hearing()
{
    static SongHearing *h = [] {
        auto *x = new SongHearing;
        song_meter_analyse(measure(), x);
        return x;
    }();
    return *h;
}
const int16_t *song_pcm() { return measure().pcm.data() + 2 * measure().preroll_frames; }
int64_t song_frames() { return int64_t(measure().pcm.size() / 2) - measure().preroll_frames; }

TEST(SongLevels, RendersTheWholeSong)
{
    const SongMeasure &m = measure();
    EXPECT_EQ(m.preroll_frames, 60 * 1024);
    // 121 orders of 99360 frames; the song ends on the first row step after
    // them, within one buffer's worth of ticks.
    EXPECT_GE(m.song_frames, 121 * 99360);
    EXPECT_LE(m.song_frames, 121 * 99360 + 3105 + 2048);
    for (int o = 0; o < 121; ++o) EXPECT_EQ(m.orders[o].frames, 99360) << o;
}

TEST(SongLevels, LoudnessPeakHeadroomAndDc)
{
    const SongMeasure &m = measure();
    const double lufs = song_loudness_lufs(song_pcm(), song_frames());
    EXPECT_GE(lufs, -16.0);
    EXPECT_LE(lufs, -14.0);
    EXPECT_LE(song_true_peak_dbtp(song_pcm(), song_frames()), -1.0);
    EXPECT_EQ(m.full_scale_samples, 0);
    EXPECT_EQ(m.mix_overflows, 0) << "the mix never needs to saturate";
    // At most 10 steps of DC on either side.
    EXPECT_LE(std::fabs(m.dc_left), 10.0);
    EXPECT_LE(std::fabs(m.dc_right), 10.0);
}

TEST(SongLevels, EveryChannelAndOrderSounds)
{
    const SongMeasure &m = measure();
    for (int c = 0; c < 14; ++c) EXPECT_GT(db(m.channel_peak[c]), -40.0) << "channel " << c;
    // The last order holds the last chord's ring-out (checked below).
    for (int o = 0; o < 120; ++o) {
        EXPECT_GT(db(m.orders[o].rms), -30.0) << "order " << o;
        EXPECT_GT(db(m.orders[o].peak), -20.0) << "order " << o;
    }
}

// The program, the sound capture and the export all stop at the first buffer
// that publishes the song's end; whatever still sounds there is cut off. So
// the close must have died away below -60 dBFS within that buffer. The last
// chord dies away as a struck key does (about 12 dB a second), so it is still
// heard two seconds before that buffer and rings out over at least 1.5 s
// from -40 to -70 dBFS rather than being faded.
TEST(SongLevels, TheCloseDiesAwayWithinTheLastBuffer)
{
    const SongMeasure &m = measure();
    const int64_t last = m.song_frames / 1024 * 1024; // first frame of the last buffer
    ASSERT_GT(song_frames(), last + 1024) << "the rendering goes past the last buffer";
    auto peak_db = [&](int64_t from, int64_t to) {
        int peak = 0;
        for (int64_t i = 2 * from; i < 2 * to; ++i) peak = std::max(peak, std::abs(int(song_pcm()[i])));
        return db(peak);
    };
    EXPECT_LT(peak_db(last, last + 1024), -60.0) << "the last buffer played";
    EXPECT_LT(peak_db(last, song_frames()), -60.0) << "and everything after it";
    EXPECT_GT(peak_db(last - 2 * 44100, last - 44100), -45.0) << "two seconds before, the last chord is still heard";
    EXPECT_GE(hearing().ring_out_sec, 1.5);
}

TEST(SongLevels, SectionsHaveTheirCharacter)
{
    const SongMeasure &m = measure();
    auto mean_db = [&](int from, int to) {
        double s = 0;
        for (int o = from; o <= to; ++o) s += m.orders[o].rms * m.orders[o].rms;
        return db(std::sqrt(s / (to - from + 1)));
    };
    const double title = mean_db(0, 5), projector = mean_db(6, 31), metaballs = mean_db(80, 86), eyes = mean_db(88, 99),
                 closing = mean_db(117, 120);
    EXPECT_LT(title, projector - 3.0) << "the title is an introduction";
    EXPECT_LT(metaballs, eyes - 2.0) << "the breakdown gives way to the drop";
    EXPECT_LT(closing, eyes - 3.0) << "the ending settles";
    // The last chord dies away over the last orders.
    EXPECT_LT(m.orders[120].rms, m.orders[118].rms / 2);
    // Build-ups: the order before a cut is louder than the one before it.
    for (int o : {31, 63, 99, 115}) EXPECT_GT(m.orders[o].rms, m.orders[o - 2].rms) << "order " << o;

    // The build before the drop rises bar by bar; its last bar, which ends in
    // a beat of silence, is no quieter than the one before; the drop lands at
    // least 3 dB (RMS) over the two bars before it, with a third-octave band at
    // least 6 dB over its mean in orders 72-87; and it is louder than the
    // greetings before it.
    const SongHearing &h = hearing();
    for (int o = 84; o <= 86; ++o)
        EXPECT_GT(h.orders[o].loudness_lufs, h.orders[o - 1].loudness_lufs + 0.4) << "order " << o;
    EXPECT_GE(h.orders[87].loudness_lufs, h.orders[86].loudness_lufs);
    EXPECT_GT(h.orders[88].loudness_lufs, h.orders[87].loudness_lufs + 2.0);
    EXPECT_GE(h.drop_rms_rise_db, 3.0);
    EXPECT_GE(h.drop_band_rise_db, 6.0);
    auto mean_lufs = [&](int from, int to) {
        double s = 0;
        for (int o = from; o <= to; ++o) s += std::pow(10.0, h.orders[o].loudness_lufs / 10.0);
        return 10.0 * std::log10(s / (to - from + 1));
    };
    EXPECT_GT(mean_lufs(88, 91), mean_lufs(64, 79) + 0.5) << "the drop lifts";
    EXPECT_LT(mean_lufs(80, 83), mean_lufs(88, 91) - 5.0) << "out of a quiet breakdown";

    // Dynamics: a loudness range of 7 to 9 LU; the quiet sections at least
    // 3 LU under the beat sections, the drop and the forest louder than them.
    EXPECT_GE(h.loudness_range_lu, 7.0);
    EXPECT_LE(h.loudness_range_lu, 9.0);
    const double *sec = h.section_lufs; // in the order of SONG_SECTIONS
    double beat = 0;
    for (int s : {1, 3, 4, 5}) beat += std::pow(10.0, sec[s] / 10.0) / 4;
    beat = 10.0 * std::log10(beat);
    for (int s : {0, 2, 6, 9}) EXPECT_LT(sec[s], beat - 3.0) << SONG_SECTIONS[s].name;
    for (int s : {1, 3, 4, 5}) {
        EXPECT_GT(sec[7], sec[s] + 1.0) << "eyes against " << SONG_SECTIONS[s].name;
        EXPECT_GT(sec[8], sec[s]) << "forest against " << SONG_SECTIONS[s].name;
    }
}

// The mix's goals. Width: the median left/right correlation over the louder
// half of the bars between 0.5 and 0.9, no bar below 0.3, with the kick, the
// bass and the lead in the middle. Brightness: 2-8 kHz at most 4.5 dB under
// 250-500 Hz over the song, no bar's 2-8 kHz share more than 5 dB over the
// song's. Sparkle without fizz: 14-18 kHz at least 12 dB under 2-8 kHz in
// the beat bars. Punch: the snare at most 6 dB under the lead where both play. The
// tunnel: its centroid rises an octave over 56-59 and falls back as the filter
// closes. The drop: its first bar starts a sequence and an instrument that no
// earlier bar plays. The form: no 4-bar progression fills more than 40 % of
// the phrases, and the lead replays no earlier stretch of 8 bars note for
// note.
TEST(SongLevels, MeetsTheMixGoals)
{
    const SongHearing &h = hearing();
    ASSERT_EQ(h.order_count, 121);
    EXPECT_GE(h.median_loud_correlation, 0.5);
    EXPECT_LE(h.median_loud_correlation, 0.9);
    EXPECT_GE(h.min_correlation, 0.3) << "order " << h.min_correlation_order;
    for (SongGroup g : {GROUP_KICK, GROUP_BASS, GROUP_LEAD}) {
        EXPECT_LT(h.group_side_mid_db[g], -40.0) << song_group_names[g];
        EXPECT_GT(h.group_rms[g], SONG_GROUP_PLAYING_RMS) << song_group_names[g] << " plays";
    }
    for (SongGroup g : {GROUP_CHORDS, GROUP_HATS, GROUP_ARP, GROUP_PLUCK})
        EXPECT_GT(h.group_side_mid_db[g], -12.0) << song_group_names[g] << " spread out";

    EXPECT_GE(h.high_minus_low_db, -4.5);
    EXPECT_LE(h.max_high_share_excess_db, 5.0) << "order " << h.max_high_share_order;
    EXPECT_GE(h.snare_minus_lead_db, -6.0);
    EXPECT_LE(h.top_minus_high_db, -12.0);
    EXPECT_GT(h.beat_orders, 90);

    const double octaves = std::log2(h.orders[59].centroid_hz / h.orders[56].centroid_hz);
    EXPECT_GE(octaves, 1.0);
    for (int o = 57; o <= 59; ++o)
        EXPECT_GT(h.orders[o].high_band / h.orders[o].total_power,
                  h.orders[o - 1].high_band / h.orders[o - 1].total_power)
            << "opening, order " << o;
    EXPECT_LT(h.orders[61].high_band / h.orders[61].total_power,
              h.orders[59].high_band / h.orders[59].total_power / 1.5)
        << "closing";

    static SongNovelty nov;
    song_meter_novelty(quill_song_image, &nov);
    EXPECT_GT(nov.orders[88].new_sequences, 0);
    EXPECT_GT(nov.orders[88].new_instruments, 0);

    static SongForm form;
    song_meter_form(quill_song_image, &form);
    EXPECT_EQ(form.phrases, 30);
    EXPECT_LE(form.progression_share, 0.40);
    EXPECT_LT(form.longest_lead_replay, 8);
}

// The analysis on two bars whose measures follow from the signal alone: a
// 300 Hz tone the same on both sides, then independent white noise on each.
TEST(SongMeter, AnalysisOfSignalsWorkedOutByHand)
{
    static SongMeasure m;
    m.order_count = 2;
    m.preroll_frames = 0;
    m.song_frames = 2 * 99360 + 3105;
    m.pcm.assign(size_t(m.song_frames) * 2, 0);
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> uniform(-2048, 2047); // about -29 dBFS RMS
    for (int o = 0; o < 2; ++o) {
        m.orders[o].first_frame = 3105 + int64_t(o) * 99360;
        m.orders[o].frames = 99360;
        m.orders[o].rms = o ? 1000 : 2000;
    }
    for (int64_t t = 3105; t < m.song_frames; ++t) {
        const bool tone = t < 3105 + 99360;
        const int16_t v = int16_t(8000 * std::sin(2 * M_PI * 300.0 * double(t) / 44100));
        m.pcm[size_t(2 * t)] = tone ? v : int16_t(uniform(rng));
        m.pcm[size_t(2 * t + 1)] = tone ? v : int16_t(uniform(rng));
    }
    static SongHearing h;
    song_meter_analyse(m, &h);
    EXPECT_NEAR(h.orders[0].correlation, 1.0, 1e-9);
    EXPECT_NEAR(h.orders[1].correlation, 0.0, 0.02);
    EXPECT_NEAR(h.orders[1].side_mid_db, 0.0, 0.2);
    EXPECT_NEAR(h.orders[0].centroid_hz, 300.0, 15.0);
    EXPECT_NEAR(h.orders[1].centroid_hz, (20.0 + 22050.0) / 2, 400.0);
    // White noise: power in proportion to bandwidth; 6000 Hz against 250 Hz.
    EXPECT_NEAR(10 * std::log10(h.orders[1].high_band / h.orders[1].low_band), 10 * std::log10(6000.0 / 250.0), 0.5);
    EXPECT_LT(h.orders[0].high_band, h.orders[0].low_band * 1e-6);
    // Flatness of a noise periodogram is e^-0.5772 (the mean of log of an
    // exponential variable); a pure tone is far from flat.
    EXPECT_NEAR(h.orders[1].flatness, std::exp(-0.5772), 0.03);
    EXPECT_LT(h.orders[0].flatness, 0.01);
    EXPECT_DOUBLE_EQ(h.median_loud_correlation, 1.0) << "the louder bar is the tone";
    EXPECT_EQ(h.min_correlation_order, 1);
    EXPECT_LT(h.orders[1].similarity, 0.5);
}

// First uses from the tables of a three-bar song: bar 1 repeats bar 0's
// pattern on another channel; bar 2 plays a pattern whose sequence starts an
// instrument nothing has played.
TEST(SongMeter, NoveltyFromTheTables)
{
    SongFixture fx;
    fx.channels = 2;
    fx.orders = 3;
    fx.resize();
    fx.order(0, 0) = {1, 0};
    fx.order(1, 1) = {1, 5};
    fx.order(2, 0) = {2, 0};
    fx.row(1, 0) = {48, 3, 0, 0, 0, 0};
    fx.row(2, 8) = {50, 4, 0, 0, 0, 0};
    fx.sequence(3, -1, {{48, 0, 1, 0, 0, 0, 0}});
    fx.sequence(4, -1, {{48, 0, 0, 0, 0, 0, 0}, {50, 0, 2, 0, 0, 0, 0}});
    static SongNovelty n;
    song_meter_novelty(fx.build(), &n);
    EXPECT_EQ(n.orders[0].new_sequences, 1);
    EXPECT_EQ(n.orders[0].sequences[0], 3);
    EXPECT_EQ(n.orders[0].instruments[0], 1);
    EXPECT_EQ(n.orders[1].new_pairs, 0) << "the same pattern and sequence, elsewhere";
    EXPECT_EQ(n.orders[2].new_sequences, 1);
    EXPECT_EQ(n.orders[2].new_instruments, 1);
    EXPECT_EQ(n.orders[2].instruments[0], 2);
    EXPECT_EQ(n.first_order_of_instrument[2], 2);
    EXPECT_EQ(n.first_order_of_sequence[5], -1);
}

TEST(SongLevels, MatchesTheFingerprint)
{
    const SongMeasure &m = measure();
    if (const char *out = std::getenv("QUILL_WRITE_FINGERPRINT")) {
        FILE *f = std::fopen(out, "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "# Written by test_song_levels from the rendered song; do not edit. order rms_db peak_db\n");
        for (int o = 0; o < 121; ++o) std::fprintf(f, "%d %.2f %.2f\n", o, db(m.orders[o].rms), db(m.orders[o].peak));
        std::fclose(f);
    }
    std::ifstream in(QUILL_SONG_FINGERPRINT);
    ASSERT_TRUE(in) << QUILL_SONG_FINGERPRINT;
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        int o = -1;
        double rms = 0, peak = 0;
        ASSERT_TRUE(ls >> o >> rms >> peak) << line;
        ASSERT_GE(o, 0);
        ASSERT_LT(o, 121);
        EXPECT_NEAR(db(m.orders[o].rms), rms, 0.1) << "order " << o;
        EXPECT_NEAR(db(m.orders[o].peak), peak, 0.2) << "order " << o;
        ++rows;
    }
    EXPECT_EQ(rows, 121);
}

} // namespace
