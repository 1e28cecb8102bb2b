// Song meter: renders the embedded song offline exactly as the audio
// callback does (pre-roll, sequencer ticks, mix, seek step after every
// buffer) and measures it: loudness by the ITU-R BS.1770 method (K-weighted,
// gated), true peak by 4x oversampling, DC, clipping, and per order and per
// channel the RMS and peak, so level targets can be checked and the song's
// character recorded as a fingerprint.
//
// song_meter_analyse then measures what a listener hears in each order (one
// bar): the stereo width (left/right correlation, side against mid), the
// band balance (250-500 Hz against 2-8 kHz), spectral flatness and centroid,
// the loudness of the bar, each instrument group's level, and how much the
// bar resembles an earlier one; song_meter_novelty reads the song's own
// tables for the orders that bring a pattern, sequence or instrument never
// used before. song_meter_spectrogram paints the whole song as a picture.
//
// Offline only (tests and tools); allocates. Uses the global sequencer and
// channel records, so nothing else may be playing.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "audio/song.h"

inline constexpr int SONG_METER_MAX_ORDERS = 256;

// Instrument groups, by the channel convention of the song source: 0 kick,
// 1 bass, 2-4 chords, 5 snare and clap, 6 hats, 7 lead, 8 pluck, 9 pulse
// arpeggio, 10 risers and sub boom, 11 percussion, 12 voice and stab, 13 crash.
// The channels are independent voices, so a channel's contribution to the
// mix is exactly what it plays solo.
enum SongGroup : int {
    GROUP_KICK,
    GROUP_BASS,
    GROUP_CHORDS,
    GROUP_SNARE,
    GROUP_HATS,
    GROUP_LEAD,
    GROUP_PLUCK,
    GROUP_ARP,
    GROUP_FX,
    GROUP_PERC,
    GROUP_VOICE,
    GROUP_CRASH,
    SONG_GROUP_COUNT
};
extern const char *const song_group_names[SONG_GROUP_COUNT];
SongGroup song_group_of_channel(int channel);

// The show's sections as the order list follows them: first order and name.
struct SongSection {
    int first_order;
    const char *name;
};
inline constexpr SongSection SONG_SECTIONS[] = {
    {0, "title"},      {6, "projector"},  {32, "meadow"}, {40, "dot screen"}, {56, "tunnel"},
    {64, "greetings"}, {80, "metaballs"}, {88, "eyes"},   {100, "forest"},    {116, "close"},
};
inline constexpr int SONG_SECTION_COUNT = int(sizeof SONG_SECTIONS / sizeof SONG_SECTIONS[0]);

struct OrderLevels {
    double rms = 0;                              // of the stereo mix, mean of both sides (full scale = 32768)
    int peak = 0;                                // largest |sample|, either side
    double channel_rms[SONG_MAX_CHANNELS] = {};  // each channel's contribution to the mix
    double group_rms[SONG_GROUP_COUNT] = {};     // each group's contribution, both sides
    double group_mid_sq[SONG_GROUP_COUNT] = {};  // mean square of the group's (l + r) / 2
    double group_side_sq[SONG_GROUP_COUNT] = {}; // mean square of the group's (l - r) / 2
    int64_t first_frame = 0;                     // where the order starts, in frames after the pre-roll
    int64_t frames = 0;
};

struct SongMeasure {
    std::vector<int16_t> pcm; // interleaved stereo, pre-roll included
    int64_t preroll_frames = 0;
    int64_t song_frames = 0; // frames rendered while the song was playing
    int32_t order_count = 0;
    OrderLevels orders[SONG_METER_MAX_ORDERS];
    OrderLevels tail; // after the last order, while the voices ring out
    double channel_peak[SONG_MAX_CHANNELS] = {};
    double channel_dc[SONG_MAX_CHANNELS] = {}; // mean contribution to one side
    double dc_left = 0, dc_right = 0;          // mean sample value after the pre-roll
    int64_t full_scale_samples = 0;            // samples at -32768 or 32767
    int64_t mix_overflows = 0;                 // frames where the unsaturated mix left 16 bits
};

// Renders the whole song plus tail_sec seconds after its end.
void song_meter_render(const uint8_t *image, double tail_sec, SongMeasure *m);
// Integrated loudness in LUFS of interleaved stereo at 44100 Hz.
double song_loudness_lufs(const int16_t *stereo, int64_t frames);
// Loudness range in LU (EBU Tech 3342: 3 s windows every 100 ms, gated at
// -70 LUFS and 20 LU below their mean, 10th to 95th percentile).
double song_loudness_range_lu(const int16_t *stereo, int64_t frames);
// True peak in dBTP (4x oversampled), of interleaved stereo.
double song_true_peak_dbtp(const int16_t *stereo, int64_t frames);

// ---- what a listener hears, per order --------------------------------------

// Bands of the balance, in Hz.
inline constexpr double SONG_LOW_BAND_HZ[2] = {250.0, 500.0};
inline constexpr double SONG_HIGH_BAND_HZ[2] = {2000.0, 8000.0};
// The band where sample images fold, in Hz.
inline constexpr double SONG_TOP_BAND_HZ[2] = {14000.0, 18000.0};
// Third-octave bands, centred on 1000 * 2^(k/3) Hz for k = -16 .. 12 (25 Hz to 16 kHz).
inline constexpr int SONG_THIRD_OCTAVES = 29;
double song_third_octave_hz(int band);
// The drop: the order the build leads into, and the orders its bands are
// compared with.
inline constexpr int SONG_DROP_ORDER = 88;
inline constexpr int SONG_DROP_REFERENCE[2] = {72, 87};
// A bar is cut into this many slices (sixteenths) for the similarity.
inline constexpr int SONG_SIMILARITY_SLICES = 16;

struct OrderHearing {
    double correlation = 1;                       // left/right correlation of the mix, -1..1
    double side_mid_db = -120;                    // side energy against mid energy
    double low_band = 0;                          // mean power in 250-500 Hz (arbitrary unit, same for all orders)
    double high_band = 0;                         // mean power in 2-8 kHz
    double total_power = 0;                       // mean power from 20 Hz up
    double top_band = 0;                          // mean power in 14-18 kHz
    double third_octave[SONG_THIRD_OCTAVES] = {}; // mean power in each third-octave band
    double flatness = 0;                          // spectral flatness 0..1 (white noise about 0.56), mean over the bar
    double centroid_hz = 0;                       // power-weighted mean frequency of the bar
    double loudness_lufs = -120;                  // K-weighted loudness of the bar (a short-term loudness over 2.25 s)
    double similarity = 0;                        // the largest similarity to an earlier bar, -1..1
    int similar_to = -1;                          // that bar
};

struct SongHearing {
    int32_t order_count = 0;
    OrderHearing orders[SONG_METER_MAX_ORDERS];
    // Whole song.
    double median_loud_correlation = 1; // median over the louder half of the orders
    double min_correlation = 1;
    int min_correlation_order = -1;
    double side_mid_db = -120;
    double high_minus_low_db = 0;        // 2-8 kHz band energy against 250-500 Hz, dB
    double high_share_db = 0;            // 2-8 kHz energy share of the song, dB
    double max_high_share_excess_db = 0; // the largest order share above the song's, dB (bars
                                         // SONG_SHARE_FLOOR_DB under the song's RMS left out)
    int max_high_share_order = -1;
    int similar_bars = 0;                            // bars more than 0.7 similar to an earlier one
    double group_rms[SONG_GROUP_COUNT] = {};         // over the orders where the group sounds
    double group_side_mid_db[SONG_GROUP_COUNT] = {}; // the group's side against its mid
    double snare_minus_lead_db = -120;               // over the orders where both sound
    // Sparkle against fizz: the median over the beat orders (where the kick
    // sounds) of 14-18 kHz against 2-8 kHz, dB.
    double top_minus_high_db = 0;
    int beat_orders = 0;
    // The drop: its first bar's RMS against the two bars before it, and the
    // third-octave band that rises most over its first four bars against the
    // mean of SONG_DROP_REFERENCE, dB.
    double drop_rms_rise_db = 0;
    double drop_band_rise_db = 0;
    double drop_band_hz = 0;
    // Loudness of each section (gated like the integrated loudness) and the
    // song's loudness range.
    double section_lufs[SONG_SECTION_COUNT] = {};
    double loudness_range_lu = 0;
    // The ending: seconds from the last 50 ms above -40 dBFS to the first one
    // after it below -70 dBFS.
    double ring_out_sec = 0;
};

// Spectral, stereo and similarity measures of a rendered song.
void song_meter_analyse(const SongMeasure &m, SongHearing *h);
// Bars this far under the song's RMS (power mean over the orders) have no
// 2-8 kHz share to judge.
inline constexpr double SONG_SHARE_FLOOR_DB = 24.0;
// A group counts as playing in an order from this RMS up (-50 dBFS).
inline constexpr double SONG_GROUP_PLAYING_RMS = 32768.0 * 0.0031623;
double song_db(double rms); // 20 log10(rms / 32768), -120 for silence

// ---- what the song's tables bring, per order ---------------------------------

struct OrderNovelty {
    int new_sequences = 0, new_instruments = 0, new_pairs = 0; // counts of first uses
    int sequences[8] = {};                                     // sequences first started in this order (up to 8 listed)
    int instruments[8] = {};                                   // instruments first started in this order
    int pairs[8][2] = {};                                      // (pattern, sequence) first played in this order
};
struct SongNovelty {
    int32_t order_count = 0;
    OrderNovelty orders[SONG_METER_MAX_ORDERS];
    int first_order_of_sequence[SONG_SEQUENCE_COUNT];     // -1 = never started
    int first_order_of_instrument[SONG_INSTRUMENT_COUNT]; // -1 = never started
};
// Reads the order list, the patterns and the sequences: which orders start a
// sequence, an instrument or a (pattern, sequence) pair for the first time.
void song_meter_novelty(const uint8_t *image, SongNovelty *n);

// ---- what the song's tables say of its form -----------------------------------

// Chords as the arpeggio channel (9) plays them: its pattern's transposition
// gives the root (patterns are written on D), sequence 16 a minor chord, 17 a
// major one; a bar without an arpeggio start keeps the chord before it.
inline constexpr int SONG_CHORD_CHANNEL = 9;
inline constexpr int SONG_LEAD_CHANNEL = 7;
struct SongForm {
    int32_t order_count = 0;
    int chord_root[SONG_METER_MAX_ORDERS]; // pitch class, 0 = C; -1 before the first chord
    bool chord_minor[SONG_METER_MAX_ORDERS];
    // 4-bar progressions on the aligned phrases (orders 0-3, 4-7, ...), a
    // progression and its rotations counted as one.
    int phrases = 0;
    int distinct_progressions = 0;
    int top_progression_phrases = 0; // phrases that play the commonest one
    int top_progression_first = -1;  // the first order of its first phrase
    double progression_share = 0;    // top_progression_phrases / phrases
    // Bars where the lead plays, note for note, what it played in the bar d
    // orders earlier, for the same d over the longest run of bars.
    int longest_lead_replay = 0;
    int replay_order = -1, replay_source = -1;
};
void song_meter_form(const uint8_t *image, SongForm *f);
// "F#m", "D", "-": a chord's name for the reports.
const char *song_chord_name(int root, bool minor);

// The short-time spectra the measures are made of: the mid signal (l + r) / 2
// after the pre-roll, in Hann windows of SONG_FFT_SIZE frames centred every
// SONG_FFT_HOP frames (three ticks, a third of a row, so every bar holds the
// same whole number of windows), from the song's first frame to its end. f
// gets the window's index (its centre is at (index + 0.5) hops) and the power
// of the bins 0 .. SONG_FFT_SIZE / 2, bin k at k * 44100 / SONG_FFT_SIZE Hz.
inline constexpr int SONG_FFT_SIZE = 4096;
inline constexpr int SONG_FFT_HOP = 1035;
void song_meter_spectra(const SongMeasure &m, const std::function<void(int64_t index, const double *power)> &f);

// ---- the picture ----------------------------------------------------------------

// Paints a spectrogram of the song (log frequency 30 Hz to 16 kHz, time in
// seconds, the sections marked and named) as RGB pixels, top row first.
// font is a TrueType file for the labels. Returns the size in *w, *h.
std::vector<uint8_t> song_meter_spectrogram(const SongMeasure &m, const char *font, int *w, int *h);
