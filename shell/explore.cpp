// Exploring the show while it plays (see explore.h).
#include "shell/explore.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "audio/audio_device.h"
#include "audio/snapshots.h"
#include "shell/replay.h"
#include "shell/shell.h"
#include "timeline/timeline.h"

static_assert(EXPLORE_STILL_FRAMES == REPLAY_WARMUP_FRAMES + 1);
// A 60-a-second display's frames, as the stretch renderer draws them.
static constexpr FrameRate STILL_RATE = {60, 1};
// The first block a frame shows: block 1 is published before the first frame.
static constexpr int32_t FIRST_FRAME_BLOCK = 2;

static ExploreOptions options = {};
static KnobBank start_knobs = {};
static bool frame_seen = false;
static bool paused = false;
// After a step while paused: the moment shown, the positions of its frame
// and of the frames drawn before it (as the replay's warm-up), and the knobs
// before the first of them.
static bool still_active = false;
static double still_sec = 0.0;
static SongPosition still_frames[REPLAY_WARMUP_FRAMES + 1];
static KnobBank still_knobs = {};

// Positions of the blocks the snapshot thread has not made yet, filled when
// the song is rendered here instead; and the synthesizer it is rendered on.
static SongPosition positions[SNAPSHOT_POSITIONS_MAX + 1];
// The jump whose knobs are still to be set (0: none): when the frame loop
// first draws a position after it.
static int32_t knobs_wait_for_jump = 0;
static int32_t positions_from = 0, positions_to = 0;
static Synth scratch, scratch_ahead;
// How far past a moment state_after files the positions: more than the
// device holds before the moment is heard.
static constexpr int32_t POSITIONS_AHEAD_BLOCKS = 64;

static double song_end_sec() { return song_length_sec(song_image); }

// The synthesizer after song block `block`, from which block + 1 is
// rendered: from the newest snapshot before it, or from the song's start
// when none is made yet ("replays the song to that moment").
static void state_after(int32_t block, Synth *out)
{
    int32_t at = 0;
    if (!snapshot_before(block, out, &at)) {
        synth_load_song(*out, song_image);
        synth_start(*out, 0);
        at = 0;
    }
    positions_from = at + 1;
    positions_to = synth_render_to(out, at, block, positions);
    // The blocks just after it are heard next, and their knobs are replayed
    // when they are: their positions too, while the snapshots lack them.
    if (snapshots_made() < block + POSITIONS_AHEAD_BLOCKS) {
        scratch_ahead = *out;
        positions_to = synth_render_to(&scratch_ahead, block, block + POSITIONS_AHEAD_BLOCKS, positions);
    }
}

static SongPosition position_of(int32_t block)
{
    SongPosition p = {};
    if (snapshot_position(block, &p)) return p;
    if (block >= positions_from && block <= positions_to) return positions[block];
    Synth s;
    state_after(block, &s);
    return positions[block];
}

// The knobs the schedule has written by the 60-a-second frame `frame`, as
// the stretch renderer writes them: start-up's, then every frame before it.
static KnobBank knobs_before_frame(int64_t frame)
{
    KnobBank bank = start_knobs;
    const int64_t first = replay_first_frame(FIRST_FRAME_BLOCK, STILL_RATE);
    for (int64_t k = first; k < frame; ++k) {
        SongPosition p = position_of(replay_frame_block(k, STILL_RATE));
        p.elapsed = replay_frame_seconds(k, STILL_RATE);
        timeline_decide(p, &bank);
    }
    return bank;
}

// The knobs as a capture has them before it draws block `block`: start-up's,
// then one decision a block from the first frame's on.
static KnobBank knobs_before_block(int32_t block)
{
    KnobBank bank = start_knobs;
    for (int32_t k = FIRST_FRAME_BLOCK; k < block; ++k) {
        SongPosition p = position_of(k);
        p.elapsed = k * AUDIO_BUFFER_SEC;
        timeline_decide(p, &bank);
    }
    return bank;
}

// Live play: the song goes on from `target` seconds (its next block is the
// one that ends nearest it), the knobs as they would be there. counted_from:
// as song_clock_jump takes it.
static void jump_to(double target, int32_t counted_from = -1)
{
    const double end = song_end_sec();
    target = target < 0.0 ? 0.0 : target > end ? end : target;
    const int32_t next = std::max<int32_t>(1, int32_t(std::lround(target / AUDIO_BUFFER_SEC)));
    state_after(next - 1, &scratch);
    scratch.song.preroll_buffers = 0;
    // The knobs are replaced when the jump is heard: until then the frames
    // show (and the schedule decides) the moments before it.
    knobs_wait_for_jump = song_clock_jump(&scratch, next, counted_from);
}

void explore_before_frame(const SongPosition &pos)
{
    if (knobs_wait_for_jump == 0 || pos.jumps < knobs_wait_for_jump) return;
    knobs = knobs_before_block(pos.buffer_count);
    knobs_wait_for_jump = 0;
}

void explore_begin(const ExploreOptions &opt)
{
    options = opt;
    start_knobs = knobs;
    if (capture_mode != CAPTURE_NONE) return;
    snapshots_start_thread(song_image);
    if (options.start_sec > 0.0) jump_to(options.start_sec);
}

void explore_capture_start()
{
    if (options.start_sec <= 0.0) return;
    const int32_t first = replay_buffer_at(options.start_sec, FIRST_FRAME_BLOCK);
    int16_t sound[AUDIO_BUFFER_FRAMES * 2];
    for (int32_t block = FIRST_FRAME_BLOCK; block < first; ++block) {
        render_song_block(sound);
        SongPosition pos = {};
        read_position(&pos);
        pos.elapsed = pos.buffer_count * AUDIO_BUFFER_SEC;
        // The frames just before the first are drawn, unseen, as the replay
        // draws them: a scene may build on the frame before.
        if (block >= first - REPLAY_WARMUP_FRAMES) replay_draw(pos, nullptr);
        else timeline_decide(pos, &knobs);
    }
}

void explore_after_frame()
{
    if (capture_mode != CAPTURE_NONE) return;
    if (!frame_seen) snapshots_go();
    frame_seen = true;
    if (options.loop_to_sec <= options.loop_from_sec || paused) return;
    SongPosition pos = {};
    read_position(&pos);
    if (pos.buffer_count * AUDIO_BUFFER_SEC >= options.loop_to_sec) jump_to(options.loop_from_sec);
}

void explore_toggle_pause()
{
    if (!paused) {
        song_clock_hold(true);
        paused = true;
        still_active = false;
        return;
    }
    if (still_active) jump_to(still_sec);
    still_active = false;
    song_clock_hold(false);
    paused = false;
}

bool explore_paused() { return paused; }

// Shows the moment `seconds` while paused: the 60-a-second frame nearest it.
static void show_still(double seconds)
{
    const double end = song_end_sec();
    still_sec = seconds < 0.0 ? 0.0 : seconds > end ? end : seconds;
    const int64_t first = replay_first_frame(FIRST_FRAME_BLOCK, STILL_RATE);
    const int64_t frame = std::max(replay_frame_at(still_sec, STILL_RATE), first + REPLAY_WARMUP_FRAMES);
    still_knobs = knobs_before_frame(frame - REPLAY_WARMUP_FRAMES);
    for (int32_t i = 0; i <= REPLAY_WARMUP_FRAMES; ++i) {
        const int64_t k = frame - REPLAY_WARMUP_FRAMES + i;
        still_frames[i] = position_of(replay_frame_block(k, STILL_RATE));
        still_frames[i].elapsed = replay_frame_seconds(k, STILL_RATE);
    }
    still_active = true;
}

void explore_step(int direction, bool whole_order)
{
    if (!paused) return;
    double from = still_sec;
    if (!still_active) {
        SongPosition pos = {};
        read_position(&pos);
        from = pos.buffer_count * AUDIO_BUFFER_SEC;
    }
    show_still(from + direction * (whole_order ? EXPLORE_ORDER_SEC : EXPLORE_STEP_SEC));
}

void explore_seek_by(double delta_sec, double heard_sec)
{
    if (paused) {
        show_still((still_active ? still_sec : heard_sec) + delta_sec);
        return;
    }
    // From what has been rendered: the jump is heard when the sound before it
    // has been, so what is heard then moves by delta_sec.
    SongPosition pos = {};
    read_position(&pos);
    jump_to(pos.buffer_count * AUDIO_BUFFER_SEC + delta_sec, pos.buffer_count);
}

void explore_seek_home()
{
    if (paused) show_still(0.0);
    else jump_to(0.0);
}

int32_t explore_still(SongPosition *frames)
{
    if (!still_active) return 0;
    // From the knobs before the first of them: each frame's decision is made
    // as it is drawn.
    knobs = still_knobs;
    for (int32_t i = 0; i <= REPLAY_WARMUP_FRAMES; ++i) frames[i] = still_frames[i];
    return REPLAY_WARMUP_FRAMES + 1;
}

bool explore_still_shown() { return still_active; }

void explore_song_changed() { positions_from = positions_to = 0; }
