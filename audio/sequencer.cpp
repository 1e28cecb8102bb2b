// The sequencer: order list, pattern rows and per-note sequences at tick rate.
//
// Timing. A tick is 345 samples: tick_samples_left counts 344 down to 0 and
// the tick runs on the sample that finds it at 0, before that sample is mixed.
// A row lasts speed + 1 ticks (9 at speed 8, 3105 samples), an order 32 rows.
//
// Start. sequencer_start leaves next_row at 10 and seek_request at 0. The
// first real buffer's first tick therefore processes the (empty) row 10 and
// loads the tick countdown; the publish step of that buffer treats the 0 as a
// back request, which at next_row > 7 only moves to row 0. Row 0 of the first
// order is thus processed 3105 samples into the first real buffer, and the
// start row keeps the first adjustment from stepping the order back.
//
// End. When the row step finds next_order == order_count at row 0, playing
// drops to 0 for good; sequences, envelopes and voices keep running so the
// last notes ring out.
#include "audio/sequencer.h"

#include <cmath>
#include <cstring>

#include "audio/voices.h"

Synth synth = {};

double note_to_hz(int32_t note) { return 110.0 * std::pow(2.0, (note - 51) / 12.0); }

void synth_load_song(Synth &s, const uint8_t *image)
{
    s.song_image = image;
    std::memcpy(&s.song, image, sizeof s.song);
    s.sequencer = SequencerState{};
    std::memset(s.channels, 0, sizeof s.channels);
}

void synth_start(Synth &s, int32_t first_order)
{
    s.sequencer.next_row = SEQUENCER_START_ROW;
    s.song.playing = 1;
    s.sequencer.speed = s.song.initial_speed;
    s.sequencer.next_order = first_order;
}

// A new note from a pattern row: the voice fields a note resets.
static void start_note(ChannelState *ch, int32_t seq)
{
    ch->volume = 1.0;
    ch->volume_slope = 0.0;
    ch->sequence = seq;
    ch->seq_speed = 1;
    ch->seq_countdown = 0;
    ch->seq_step = 0;
    ch->vibrato_depth = 0;
    ch->vibrato_rate = 0;
    ch->pitch_slide = 0;
    ch->pan = 0.5;
    ch->pan_slope = 0.0;
}

static void row_step(Synth &s)
{
    if (s.sequencer.tick_countdown != 0) {
        --s.sequencer.tick_countdown;
        return;
    }
    if (s.sequencer.next_row == 0) {
        if (s.sequencer.next_order == s.song.order_count) {
            s.song.playing = 0;
            return;
        }
        const OrderEntry *entry = song_orders_of(s.song_image) + s.sequencer.next_order * s.song.channel_count;
        for (int c = 0; c < s.song.channel_count; ++c) {
            s.channels[c].pattern = entry[c].pattern;
            s.channels[c].transpose = entry[c].transpose;
        }
        ++s.sequencer.next_order;
    }
    const PatternRow *patterns = song_patterns_of(s.song_image);
    for (int c = 0; c < s.song.channel_count; ++c) {
        ChannelState *ch = &s.channels[c];
        if (ch->pattern == 0) continue;
        const PatternRow &row = patterns[ch->pattern * s.song.rows_per_pattern + s.sequencer.next_row];
        if (row.note != 0) {
            ch->base_freq = note_to_hz(row.note + ch->transpose);
            if (row.sequence != 0) {
                start_note(ch, row.sequence);
                if (row.sequence == 12) s.sequencer.beat_accent = 1000;
            } else {
                ch->freq = ch->target_freq = ch->base_freq;
            }
        }
        synth_apply_effect(s, ch, row.effect1, row.param1);
        synth_apply_effect(s, ch, row.effect2, row.param2);
    }
    s.sequencer.next_row = (s.sequencer.next_row + 1) % s.song.rows_per_pattern;
    // Read after the row's effects: a speed command sets the length of its own row.
    s.sequencer.tick_countdown = s.sequencer.speed;
}

static void sequence_step(Synth &s, ChannelState *ch)
{
    if (ch->seq_countdown != 0) {
        --ch->seq_countdown;
        return;
    }
    const SequenceDef &def = song_sequences_of(s.song_image)[ch->sequence];
    if (ch->seq_step < def.length) {
        const SequenceStep &step = song_steps_of(s.song_image, def)[ch->seq_step];
        if (step.note != 0) {
            const double f =
                step.absolute ? note_to_hz(step.note) : ch->base_freq * std::pow(2.0, (step.note - 48) / 12.0);
            ch->target_freq = f;
            if (ch->portamento == 0) ch->freq = f;
            if (step.instrument != 0) {
                for (OperatorState &op : ch->op) {
                    op.level = 0.0;
                    op.stage = 0;
                }
                ch->sample_pos = 0.0;
                ch->instrument = step.instrument;
            }
        }
        synth_apply_effect(s, ch, step.effect1, step.param1);
        synth_apply_effect(s, ch, step.effect2, step.param2);
    }
    ++ch->seq_step;
    ch->seq_countdown = ch->seq_speed;
    if (ch->seq_step == def.length && def.loop_step != -1) ch->seq_step = def.loop_step;
}

void synth_tick(Synth &s)
{
    if (s.song.playing != 0) row_step(s);
    for (int c = 0; c < s.song.channel_count; ++c)
        if (s.channels[c].sequence != 0) sequence_step(s, &s.channels[c]);
    s.sequencer.tick_samples_left = SEQUENCER_TICK_SAMPLES - 1;
}

StereoSample synth_render_frame(Synth &s)
{
    if (s.sequencer.tick_samples_left != 0) --s.sequencer.tick_samples_left;
    else synth_tick(s);
    return synth_mix_sample(s);
}

void synth_end_buffer(Synth &s)
{
    if (s.sequencer.beat_accent != 0) s.sequencer.beat_accent = int32_t(s.sequencer.beat_accent * 0.9);
}

void synth_apply_seek(Synth &s)
{
    SequencerState &q = s.sequencer;
    const int32_t order_count = s.song.order_count;
    if (q.seek_request > 1) {
        // Forward: finish the order being heard at once by loading the next one.
        // Several presses within one buffer act once.
        q.seek_request = 1;
        if (q.next_order < order_count - 1) q.next_row = 0;
    } else if (q.seek_request <= 0) {
        // Back, once per press plus the resting 0: two orders per step, so a
        // press late in an order loads the order before the one being heard,
        // and a press in its first rows goes back one step further.
        const int32_t repeats = 1 - q.seek_request;
        for (int32_t i = 0; i < repeats; ++i) {
            if (i == 0 && q.next_row > 7) continue;
            q.next_order = q.next_order - 2 < 0 ? 0 : q.next_order - 2;
        }
        q.next_row = 0;
        q.seek_request = 1;
    }
}

void sequencer_load_song(const uint8_t *image) { synth_load_song(synth, image); }
void sequencer_start(int32_t first_order) { synth_start(synth, first_order); }
void sequencer_tick() { synth_tick(synth); }
StereoSample sequencer_render_frame() { return synth_render_frame(synth); }
void sequencer_end_buffer() { synth_end_buffer(synth); }
void sequencer_apply_seek() { synth_apply_seek(synth); }
