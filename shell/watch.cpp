// The crew's reload (see watch.h).
#include "shell/watch.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "audio/snapshots.h"
#include "audio/song.h"
#include "audio/song_clock.h"
#include "shell/explore.h"
#include "tools/generators/song/song_source.h"

#ifndef QUILL_SONG_SOURCE_NAMES
#error "QUILL_SONG_SOURCE_NAMES is set by the build: the song's sources under data/, header first"
#endif
static const char *const SONG_SOURCES[] = {QUILL_SONG_SOURCE_NAMES};
static constexpr int SOURCE_COUNT = int(sizeof SONG_SOURCES / sizeof SONG_SOURCES[0]);
static constexpr auto LOOK_EVERY = std::chrono::milliseconds(250);
// An editor may write a file in several steps: a change is read once the
// files have stood still this long.
static constexpr auto SETTLE = std::chrono::milliseconds(100);
// The new song is rendered this far past where the show is when it starts,
// so that the show reaches it while the hand-over waits.
static constexpr int32_t AHEAD_BLOCKS = 8;

static std::string dir;
static std::thread *watcher = nullptr;
static std::atomic<bool> stopping{false};
// Set by the watcher when a new song is ready, cleared by the frame loop
// once it plays it.
static std::atomic<bool> ready{false};
static Synth next_state;
static int32_t next_at = 0; // next_state is after this song block
// The block up to which the new song is the old one's snapshots (0: none).
static int32_t kept_at = 0;
static std::chrono::steady_clock::time_point changed_at;
// Every song compiled here, kept for the rest of the program: the show (and
// its snapshots) may play from any of them.
static std::vector<std::vector<uint8_t> *> images;

struct SourceStamp {
    long long mtime_ns, size;
};

static SourceStamp stamp_of(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return {-1, -1};
    return {(long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, (long long)st.st_size};
}

static bool read_text(const std::string &path, std::string *text)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text->append(chunk, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Compiles the sources; the image, or null after saying what is wrong.
static std::vector<uint8_t> *compile_song()
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const char *name : SONG_SOURCES) {
        const std::string path = dir + "/" + name;
        std::string text;
        if (!read_text(path, &text)) {
            fprintf(stderr, "quillmora: %s: cannot read it; the song plays on as it was\n", path.c_str());
            return nullptr;
        }
        files.emplace_back(path, std::move(text));
    }
    try {
        return new std::vector<uint8_t>(song_compile(files));
    } catch (const SongError &e) {
        fprintf(stderr, "quillmora: %s; the song plays on as it was\n", e.what());
    } catch (const std::exception &e) {
        fprintf(stderr, "quillmora: the song could not be compiled (%s); it plays on as it was\n", e.what());
    }
    return nullptr;
}

// The song playing: the one built in, or the last one compiled here.
static const uint8_t *playing_image = quill_song_image;
static size_t playing_size = size_t(quill_song_image_end - quill_song_image);

// How many row steps the new song takes exactly as the old one does: both
// the same but for their order lists and pattern rows (the usual edit, to the
// notes), the rows up to the first order entry or pattern row that differs.
// 0 when anything else differs (a sound, the tempo, the number of patterns).
static int32_t rows_alike(const uint8_t *old_image, size_t old_size, const uint8_t *new_image, size_t new_size)
{
    const SongHeader &a = *song_header_of(old_image), &b = *song_header_of(new_image);
    if (std::memcmp(&a, &b, sizeof a) != 0 || old_size != new_size) return 0;
    // Sequences, instruments and samples, the rest of the image after the rows.
    if (std::memcmp(old_image + a.sequences, new_image + b.sequences, old_size - a.sequences) != 0) return 0;
    const OrderEntry *ao = song_orders_of(old_image), *bo = song_orders_of(new_image);
    const PatternRow *ap = song_patterns_of(old_image), *bp = song_patterns_of(new_image);
    const int32_t rows = a.rows_per_pattern, channels = a.channel_count;
    for (int32_t o = 0; o < a.order_count; ++o)
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < channels; ++c) {
                const OrderEntry &x = ao[o * channels + c], &y = bo[o * channels + c];
                if (x.pattern != y.pattern || x.transpose != y.transpose) return o * rows + r;
                if (std::memcmp(&ap[x.pattern * rows + r], &bp[y.pattern * rows + r], sizeof(PatternRow)) != 0)
                    return o * rows + r;
            }
    return a.order_count * rows;
}

// Row steps a song has taken when it publishes p: the sequencer's next order
// counts the order begun, its next row the rows of it done (0: all of them).
static int32_t rows_done(const SongPosition &p, int32_t rows)
{
    if (p.order == 0) return 0;
    return (p.order - 1) * rows + (p.row == 0 ? rows : p.row);
}

// Where the new song's rendering may start: the old song's newest snapshot
// before its first row step that differs (or before where the show is, when
// that is earlier), taken over with the new image (the two are alike up to
// there, state and all); else its own start. Sets next_state and next_at.
static void start_new_song(const std::vector<uint8_t> &image)
{
    const int32_t alike = rows_alike(playing_image, playing_size, image.data(), image.size());
    // The last block before row step `alike` (0-based) is made.
    int32_t block = 0;
    SongPosition p = {};
    const int32_t rows = song_header_of(image.data())->rows_per_pattern;
    SongPosition show = {};
    read_position(&show);
    while (alike > 0 && block < show.buffer_count && snapshot_position(block + 1, &p) && rows_done(p, rows) <= alike)
        ++block;
    int32_t at = 0;
    if (block > 0 && snapshot_before(block, &next_state, &at) && at > 0) {
        next_state.song_image = image.data();
        next_at = kept_at = at;
        return;
    }
    kept_at = 0;
    synth_load_song(next_state, image.data());
    synth_start(next_state, 0);
    next_at = 0;
}

static void watch_loop()
{
    SourceStamp seen[SOURCE_COUNT];
    for (int i = 0; i < SOURCE_COUNT; ++i) seen[i] = stamp_of(dir + "/" + SONG_SOURCES[i]);
    // The song as it stands, compiled once at the start: the compiler keeps
    // the samples it synthesizes, so that a change to the notes compiles at
    // once (synthesis is nearly all of a compile's time).
    delete compile_song();
    while (!stopping.load()) {
        std::this_thread::sleep_for(LOOK_EVERY);
        if (ready.load()) continue; // the last song is still being handed over
        bool changed = false;
        for (int i = 0; i < SOURCE_COUNT; ++i) {
            const SourceStamp now = stamp_of(dir + "/" + SONG_SOURCES[i]);
            changed = changed || now.mtime_ns != seen[i].mtime_ns || now.size != seen[i].size;
            seen[i] = now;
        }
        if (!changed) continue;
        changed_at = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(SETTLE);
        for (int i = 0; i < SOURCE_COUNT; ++i) seen[i] = stamp_of(dir + "/" + SONG_SOURCES[i]);
        std::vector<uint8_t> *image = compile_song();
        if (!image) continue;
        images.push_back(image);
        // The new song from its start up to a little past where the show is,
        // again while the show moved on meanwhile.
        start_new_song(*image);
        for (;;) {
            SongPosition pos = {};
            read_position(&pos);
            if (next_at > pos.buffer_count + 1) break;
            const int32_t to = pos.buffer_count + AHEAD_BLOCKS;
            next_at = synth_render_to(&next_state, next_at, to, nullptr);
            if (next_at < to) break; // the new song ends before there
        }
        ready.store(true);
    }
}

void watch_start(const char *folder)
{
    if (!folder) return;
    dir = folder;
    watcher = new std::thread(watch_loop);
}

void watch_poll()
{
    if (!ready.load()) return;
    // The new song takes over at the very block the old one would have played
    // next; until the show reaches where it was rendered to, a frame later.
    if (!song_clock_take_over(&next_state, next_at)) return;
    SongPosition pos = {};
    read_position(&pos);
    ready.store(false);
    explore_song_changed();
    playing_image = images.back()->data();
    playing_size = images.back()->size();
    snapshots_stop();
    snapshots_start_thread(images.back()->data(), kept_at);
    snapshots_go();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - changed_at).count();
    fprintf(stderr, "quillmora: the song from %s plays from %.3f s on (%.2f s after the change)\n", dir.c_str(),
            (pos.buffer_count + 1) * AUDIO_BUFFER_SEC, took);
}

void watch_stop()
{
    if (!watcher) return;
    stopping.store(true);
    watcher->join();
    delete watcher;
    watcher = nullptr;
}
