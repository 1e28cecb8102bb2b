// Snapshots of the synthesizer across the song (see snapshots.h).
#include "audio/snapshots.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// The thread renders this much nicer than the thread that made it (the main
// thread, already nicer than the sound: audio_device.h): the sound comes
// first and the drawing a little before it, yet it is done within seconds of
// the first frame (at 15 the GL driver's threads starved it for a minute).
static constexpr int SNAPSHOT_NICENESS = 0;

static Synth snapshot_table[SNAPSHOT_MAX];
static SongPosition position_table[SNAPSHOT_POSITIONS_MAX + 1];
// The newest block done; -1 while not even the start's snapshot is made.
static std::atomic<int32_t> made{-1};
static std::atomic<int32_t> song_end{0};
static std::atomic<bool> stopping{false};
static const uint8_t *snapshot_image = nullptr;

// The thread and its go signal, made once at start-up (the thread object
// lives for the program; a later song restarts the work, not the thread).
static std::mutex go_lock;
static std::condition_variable go_changed;
static bool go = false;
static bool thread_made = false;
static std::thread *worker = nullptr;

int32_t synth_render_to(Synth *state, int32_t at, int32_t to, SongPosition *positions)
{
    int16_t discard[AUDIO_BUFFER_FRAMES * 2];
    int32_t block = at;
    while (block < to) {
        if (!synth_song_block(*state, discard)) continue; // the pre-roll
        synth_apply_seek(*state);
        ++block;
        if (positions) {
            SongPosition &p = positions[block];
            p = SongPosition{};
            p.order = state->sequencer.next_order;
            p.row = state->sequencer.next_row;
            p.start_ticks = 1;
            p.elapsed = block * AUDIO_BUFFER_SEC;
            p.playing = state->song.playing;
            p.beat_level = state->sequencer.beat_accent * 0.001;
            p.buffer_count = block;
        }
        if (state->song.playing == 0) break;
    }
    return block;
}

// Snapshots kept from the song before (snapshots_start_thread): the first
// block the thread renders from.
static int32_t kept_blocks = 0;

static void make_snapshots()
{
    static Synth s;
    int32_t block = kept_blocks;
    if (block > 0) {
        s = snapshot_table[block / SNAPSHOT_BLOCKS];
    } else {
        synth_load_song(s, snapshot_image);
        synth_start(s, 0);
        snapshot_table[0] = s; // before the pre-roll: block 0
    }
    made.store(block, std::memory_order_release);
    while (!stopping.load(std::memory_order_relaxed) && block < SNAPSHOT_POSITIONS_MAX) {
        const int32_t to =
            block + SNAPSHOT_BLOCKS < SNAPSHOT_POSITIONS_MAX ? block + SNAPSHOT_BLOCKS : SNAPSHOT_POSITIONS_MAX;
        const int32_t reached = synth_render_to(&s, block, to, position_table);
        if (reached / SNAPSHOT_BLOCKS < SNAPSHOT_MAX && reached % SNAPSHOT_BLOCKS == 0)
            snapshot_table[reached / SNAPSHOT_BLOCKS] = s;
        made.store(reached, std::memory_order_release);
        if (reached < to || s.song.playing == 0) {
            song_end.store(reached, std::memory_order_release);
            break;
        }
        block = reached;
    }
}

static void snapshot_thread()
{
    setpriority(PRIO_PROCESS, id_t(gettid()), getpriority(PRIO_PROCESS, 0) + SNAPSHOT_NICENESS);
    for (;;) {
        {
            std::unique_lock<std::mutex> held(go_lock);
            go_changed.wait(held, [] { return go; });
            go = false;
        }
        if (stopping.load()) return;
        make_snapshots();
        if (stopping.load()) return;
    }
}

void snapshots_start_thread(const uint8_t *image, int32_t keep_blocks)
{
    // What is kept plays as the new song does: it only needs the new image.
    const int32_t done = made.load() < 0 ? 0 : made.load();
    kept_blocks = std::min(keep_blocks, done) / SNAPSHOT_BLOCKS * SNAPSHOT_BLOCKS;
    for (int32_t k = 0; k <= kept_blocks / SNAPSHOT_BLOCKS; ++k) snapshot_table[k].song_image = image;
    snapshot_image = image;
    made.store(-1);
    song_end.store(0);
    stopping.store(false);
    if (thread_made) return;
    thread_made = true;
    worker = new std::thread(snapshot_thread);
}

void snapshots_go()
{
    std::lock_guard<std::mutex> held(go_lock);
    go = true;
    go_changed.notify_all();
}

void snapshots_stop()
{
    if (!worker) return;
    stopping.store(true);
    snapshots_go();
    worker->join();
    delete worker;
    worker = nullptr;
    thread_made = false;
}

int32_t snapshots_made() { return made.load(std::memory_order_acquire); }
int32_t snapshots_song_end() { return song_end.load(std::memory_order_acquire); }

bool snapshot_before(int32_t buffer, Synth *out, int32_t *at)
{
    const int32_t done = snapshots_made();
    if (done < 0) return false;
    int32_t k = buffer < done ? buffer : done;
    if (k < 0) return false;
    k /= SNAPSHOT_BLOCKS;
    if (k >= SNAPSHOT_MAX) k = SNAPSHOT_MAX - 1;
    if (k * SNAPSHOT_BLOCKS > done) return false;
    *out = snapshot_table[k];
    *at = k * SNAPSHOT_BLOCKS;
    return true;
}

bool snapshot_position(int32_t buffer, SongPosition *out)
{
    if (buffer < 1 || buffer > snapshots_made() || buffer > SNAPSHOT_POSITIONS_MAX) return false;
    *out = position_table[buffer];
    return true;
}
