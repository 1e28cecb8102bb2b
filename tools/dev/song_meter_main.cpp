// song-meter: renders the embedded song and prints what it measures: the
// loudness, true peak, DC and clipping; for the whole song the width, band
// balance, each instrument group's level, the loudness range, the bars that
// resemble earlier ones and the orders that bring something new; then per
// order the levels with each channel's share, and what a listener hears
// (width, balance, flatness, centroid, loudness, likeness to an earlier bar,
// group levels). With -o it also writes the rendering as raw 16-bit stereo,
// with -spectrogram a picture of the whole song. -song measures a song image
// that songc wrote (another version of the song, say) instead of the one built
// in.
//
//   song-meter [-song song.bin] [-o song.raw] [-tail seconds] [-spectrogram out.png] [-font file.ttf] [-q]
//
// -q prints nothing (for writing the files alone).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/common/png_write.h"
#include "tools/dev/song_meter.h"

static double db(double v) { return song_db(v); }

static void print_report(const SongMeasure &m, const SongHearing &h, const SongNovelty &nov, const SongForm &form)
{
    const int16_t *song_pcm = m.pcm.data() + 2 * m.preroll_frames;
    const int64_t frames = int64_t(m.pcm.size() / 2) - m.preroll_frames;
    std::printf("loudness %.2f LUFS  true peak %.2f dBTP  loudness range %.1f LU  dc %.1f %.1f  full-scale samples "
                "%lld  mix overflows %lld\n",
                song_loudness_lufs(song_pcm, frames), song_true_peak_dbtp(song_pcm, frames),
                song_loudness_range_lu(song_pcm, m.song_frames), m.dc_left, m.dc_right, (long long)m.full_scale_samples,
                (long long)m.mix_overflows);

    std::printf(
        "\nwidth: median L/R correlation over the louder half %.3f, lowest %.3f (order %d), side %.1f dB against mid\n",
        h.median_loud_correlation, h.min_correlation, h.min_correlation_order, h.side_mid_db);
    std::printf(
        "balance: 2-8 kHz %.1f dB against 250-500 Hz; 2-8 kHz share %.1f dB, at most %.1f dB above it (order %d)\n",
        h.high_minus_low_db, h.high_share_db, h.max_high_share_excess_db, h.max_high_share_order);
    std::printf("snare %.1f dB against the lead where both play\n", h.snare_minus_lead_db);
    std::printf("sparkle: 14-18 kHz %.1f dB against 2-8 kHz (median of %d beat orders)\n", h.top_minus_high_db,
                h.beat_orders);
    std::printf("drop: order %d %+.1f dB RMS over the two before; third-octave band %.0f Hz %+.1f dB over orders "
                "%d-%d\n",
                SONG_DROP_ORDER, h.drop_rms_rise_db, h.drop_band_hz, h.drop_band_rise_db, SONG_DROP_REFERENCE[0],
                SONG_DROP_REFERENCE[1]);
    std::printf("ending: rings out over %.2f s (-40 to -70 dBFS)\n", h.ring_out_sec);
    std::printf("sections LUFS:");
    for (int s = 0; s < SONG_SECTION_COUNT; ++s) std::printf("  %s %.1f", SONG_SECTIONS[s].name, h.section_lufs[s]);
    std::printf("\n");
    std::printf(
        "form: %d distinct 4-bar progressions in %d phrases; the commonest (first at order %d: %s %s %s %s) "
        "fills %d (%.0f %%)\n",
        form.distinct_progressions, form.phrases, form.top_progression_first,
        song_chord_name(form.chord_root[form.top_progression_first], form.chord_minor[form.top_progression_first]),
        song_chord_name(form.chord_root[form.top_progression_first + 1],
                        form.chord_minor[form.top_progression_first + 1]),
        song_chord_name(form.chord_root[form.top_progression_first + 2],
                        form.chord_minor[form.top_progression_first + 2]),
        song_chord_name(form.chord_root[form.top_progression_first + 3],
                        form.chord_minor[form.top_progression_first + 3]),
        form.top_progression_phrases, 100.0 * form.progression_share);
    std::printf("lead: the longest note-for-note replay is %d bars (orders %d.. replay %d..)\n",
                form.longest_lead_replay, form.replay_order, form.replay_source);
    std::printf("bars more than 0.7 like an earlier bar: %d of %d\n", h.similar_bars, h.order_count - 1);
    std::printf("group     rms dBFS  side/mid dB   (rms over the orders where the group sounds)\n");
    for (int g = 0; g < SONG_GROUP_COUNT; ++g)
        std::printf("%-8s  %7.1f  %10.1f\n", song_group_names[g], db(h.group_rms[g]), h.group_side_mid_db[g]);
    std::printf("first used (sequences s, instruments i, pattern/sequence pairs p:s):\n");
    for (int o = 0; o < nov.order_count; ++o) {
        const OrderNovelty &on = nov.orders[o];
        if (!on.new_pairs) continue;
        std::printf("%4d ", o);
        for (int k = 0; k < on.new_sequences && k < 8; ++k) std::printf(" s%d", on.sequences[k]);
        for (int k = 0; k < on.new_instruments && k < 8; ++k) std::printf(" i%d", on.instruments[k]);
        for (int k = 0; k < on.new_pairs && k < 8; ++k) std::printf(" %d:%d", on.pairs[k][0], on.pairs[k][1]);
        std::printf("\n");
    }

    std::printf("\norder   rms dB  peak dB  tp dB | channel rms dB 0..13\n");
    for (int o = 0; o <= m.order_count; ++o) {
        const OrderLevels &lv = o == m.order_count ? m.tail : m.orders[o];
        std::printf(o == m.order_count ? "tail " : "%4d ", o);
        std::printf("  %6.1f  %6.1f", db(lv.rms), db(lv.peak));
        const int64_t first = lv.first_frame;
        std::printf(" %6.1f |", lv.frames && first + lv.frames <= frames
                                    ? song_true_peak_dbtp(song_pcm + 2 * first, lv.frames)
                                    : 0.0);
        for (int c = 0; c < 14; ++c) std::printf(" %4.0f", db(lv.channel_rms[c]));
        std::printf("\n");
    }
    std::printf("channel peaks dB:");
    for (int c = 0; c < 14; ++c) std::printf(" %.1f", db(m.channel_peak[c]));
    std::printf("\n");
    std::printf("channel dc:");
    for (int c = 0; c < 14; ++c) std::printf(" %.1f", m.channel_dc[c]);
    std::printf("\n");

    std::printf("\norder chord  corr  side  hi-lo  share  top-hi  flat  centroid  LUFS  like bar |");
    for (int g = 0; g < SONG_GROUP_COUNT; ++g) std::printf(" %6.6s", song_group_names[g]);
    std::printf("\n");
    for (int o = 0; o < h.order_count; ++o) {
        const OrderHearing &oh = h.orders[o];
        const double share = oh.total_power > 0 && oh.high_band > 0
                                 ? 10.0 * std::log10(oh.high_band / oh.total_power) - h.high_share_db
                                 : -99.0;
        const double hi_lo =
            oh.low_band > 0 && oh.high_band > 0 ? 10.0 * std::log10(oh.high_band / oh.low_band) : -99.0;
        const double top_hi =
            oh.top_band > 0 && oh.high_band > 0 ? 10.0 * std::log10(oh.top_band / oh.high_band) : -99.0;
        std::printf("%4d  %-4s  %5.2f %5.1f %6.1f %6.1f  %6.1f  %4.2f  %7.0f %6.1f  %4.2f %3d |", o,
                    song_chord_name(form.chord_root[o], form.chord_minor[o]), oh.correlation, oh.side_mid_db, hi_lo,
                    share, top_hi, oh.flatness, oh.centroid_hz, oh.loudness_lufs, oh.similarity, oh.similar_to);
        for (int g = 0; g < SONG_GROUP_COUNT; ++g) std::printf(" %6.1f", db(m.orders[o].group_rms[g]));
        std::printf("\n");
    }
}

int main(int argc, char **argv)
{
    const char *raw_path = nullptr, *picture_path = nullptr, *song_path = nullptr;
    const char *font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    double tail = 6.0;
    bool quiet = false;
    for (int i = 1; i < argc; i += 2) {
        if (!std::strcmp(argv[i], "-q")) {
            quiet = true, --i;
            continue;
        }
        if (i + 1 == argc) argv[i] = const_cast<char *>("?"); // an option without its value
        if (!std::strcmp(argv[i], "-o")) raw_path = argv[i + 1];
        else if (!std::strcmp(argv[i], "-tail")) tail = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "-spectrogram")) picture_path = argv[i + 1];
        else if (!std::strcmp(argv[i], "-font")) font = argv[i + 1];
        else if (!std::strcmp(argv[i], "-song")) song_path = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: song-meter [-song song.bin] [-o song.raw] [-tail seconds] [-spectrogram "
                                 "out.png] [-font file.ttf] [-q]\n");
            return 2;
        }
    }
    const uint8_t *image = quill_song_image;
    std::vector<uint8_t> loaded;
    if (song_path) {
        FILE *f = std::fopen(song_path, "rb");
        if (!f) {
            std::fprintf(stderr, "song-meter: cannot read %s\n", song_path);
            return 1;
        }
        for (int c; (c = std::fgetc(f)) != EOF;) loaded.push_back(uint8_t(c));
        std::fclose(f);
        if (loaded.size() < sizeof(SongHeader)) {
            std::fprintf(stderr, "song-meter: %s is not a song image\n", song_path);
            return 1;
        }
        image = loaded.data();
    }
    static SongMeasure m;
    song_meter_render(image, tail, &m);
    static SongHearing h;
    song_meter_analyse(m, &h);
    static SongNovelty nov;
    song_meter_novelty(image, &nov);
    static SongForm form;
    song_meter_form(image, &form);
    if (!quiet) print_report(m, h, nov, form);
    if (raw_path) {
        FILE *f = std::fopen(raw_path, "wb");
        if (!f || std::fwrite(m.pcm.data(), 2, m.pcm.size(), f) != m.pcm.size()) return 1;
        std::fclose(f);
    }
    if (picture_path) {
        int w = 0, ht = 0;
        const std::vector<uint8_t> rgb = song_meter_spectrogram(m, font, &w, &ht);
        const char *origin = "Generated by song-meter from the song's own rendering; do not edit.";
        if (png_write_rgb(picture_path, rgb.data(), w, ht, origin) != 0) {
            std::fprintf(stderr, "song-meter: cannot write %s\n", picture_path);
            return 1;
        }
    }
    return 0;
}
