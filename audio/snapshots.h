// Snapshots of the synthesizer across the whole song, so that the show can
// seek to any moment at once: a copy of the Synth record every
// SNAPSHOT_BLOCKS blocks of the song (about a second), and the position each
// block publishes (what the schedule reads).
//
// A thread of their own renders the song once from its start, on a Synth of
// its own, exactly as the show renders it (pre-roll, blocks, seek steps), and
// files them as it goes; from a snapshot the song goes on sample for sample
// as it would have. The thread is made at start-up and waits; it works only
// once snapshots_go is called (after the show's first frame, so that the
// first frame is not slowed), at a low priority. It takes about two and a
// half seconds of one processor for the whole song.
//
// Everything is in fixed tables: SNAPSHOT_MAX records of 9,168 bytes
// (2.75 MB) and SNAPSHOT_POSITIONS_MAX positions of 48 bytes (0.6 MB);
// nothing allocates after snapshots_start_thread. The tables
// are written by the thread only; a reader looks only at what
// snapshots_made() says is done (release/acquire on that count).
#pragma once

#include <cstdint>

#include "audio/sequencer.h"
#include "audio/song_clock.h"

inline constexpr int32_t SNAPSHOT_BLOCKS = 43;
inline constexpr int32_t SNAPSHOT_MAX = 300;             // the song has 274
inline constexpr int32_t SNAPSHOT_POSITIONS_MAX = 12800; // blocks of the song and then some
static_assert(SNAPSHOT_BLOCKS * SNAPSHOT_MAX >= SNAPSHOT_POSITIONS_MAX);

// Makes the thread, for the song image `image` (audio_init's). Live play only.
// keep_blocks > 0 (a song changed from the one before, alike up to there):
// the snapshots made up to that block are kept and the thread goes on from
// the last of them.
void snapshots_start_thread(const uint8_t *image, int32_t keep_blocks = 0);
// Lets it work.
void snapshots_go();
// Stops it and waits for it (shutdown; before another song is given).
void snapshots_stop();
// Song blocks done: every position and snapshot up to this block may be read
// (-1 before the first snapshot, the song's start, is made).
int32_t snapshots_made();
// The song's last block (the one that publishes the end), once reached; 0 before.
int32_t snapshots_song_end();
// The newest snapshot taken after a block at or before `buffer`: the Synth
// from which block *at + 1 is rendered. False when there is none yet.
bool snapshot_before(int32_t buffer, Synth *out, int32_t *at);
// The position song block `buffer` published (1 = the first real block).
// False when it is not made yet or out of the table.
bool snapshot_position(int32_t buffer, SongPosition *out);

// Renders from `state` (after block `at`) up to and including block `to`,
// discarding the sound, and files the positions in `positions` (indexed by
// block, null: not wanted). The seek requests in `state` are applied as the
// show applies them. Returns the block reached (less than `to` when the song
// ended first). Used by the thread, and by the show when a snapshot is not
// made yet.
int32_t synth_render_to(Synth *state, int32_t at, int32_t to, SongPosition *positions);
