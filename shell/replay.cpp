// Replaying the show as frame capture plays it; see replay.h.
#include "shell/replay.h"

#include <SDL.h>
#include <GL/gl.h>

#include <cmath>

#include "audio/sequencer.h"
#include "audio/song.h"
#include "gfx/precalc.h"
#include "scenes/registry.h"
#include "shell/shell.h"

KnobBank replay_open_video(const char *program_name)
{
    char program[64] = {}, windowed[] = "-w";
    for (int i = 0; i < 63 && program_name[i]; ++i) program[i] = program_name[i];
    char *video_args[] = {program, windowed, nullptr};
    startup_video(2, video_args, REPLAY_WIDTH, REPLAY_HEIGHT);
    capture_mode = CAPTURE_FRAMES;
    precalculate(scene_precalc);
    const KnobBank start_knobs = knobs;
    for (int i = 0; i < 2; ++i) {
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapBuffers();
    }
    return start_knobs;
}

int32_t replay_begin(const KnobBank &start_knobs)
{
    knobs = start_knobs;
    sequencer_load_song(quill_song_image);
    audio_prepare_clock();
    audio_start(0);
    SongPosition pos = {};
    uint8_t sound[AUDIO_BUFFER_BYTES];
    do {
        render_audio(nullptr, sound, AUDIO_BUFFER_BYTES);
        read_position(&pos);
    } while (pos.start_ticks == 0);
    return pos.buffer_count + 1;
}

SongPosition replay_next(uint8_t *sound)
{
    uint8_t scratch[AUDIO_BUFFER_BYTES];
    render_audio(nullptr, sound ? sound : scratch, AUDIO_BUFFER_BYTES);
    SongPosition pos = {};
    read_position(&pos);
    pos.elapsed = pos.buffer_count * AUDIO_BUFFER_SEC;
    return pos;
}

void replay_draw(const SongPosition &pos, uint8_t *pixels)
{
    timeline_frame(pos);
    if (pixels) glReadPixels(0, 0, REPLAY_WIDTH, REPLAY_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    SDL_GL_SwapBuffers();
}

int32_t replay_buffer_at(double seconds, int32_t first)
{
    const long want = std::lround(seconds / AUDIO_BUFFER_SEC);
    return want < first ? first : int32_t(want);
}

// Frame times are counted in 1/num of a sample, so that they stay whole:
// frame k is k * 44100 * den of them after the first real block starts.
static int64_t frame_ticks(int64_t k, FrameRate rate) { return k * AUDIO_RATE_HZ * rate.den; }

int64_t replay_frame_sample(int64_t k, FrameRate rate) { return frame_ticks(k, rate) / rate.num; }

// Which block's position a frame shows. Frame capture renders block b, then
// draws frame b with elapsed b * 1024 / 44100: the moment block b ends. Laid
// out as video that frame is on screen while block b + 1 sounds (the stretch
// renderer pairs it with that block's sound), so a captured frame shows the
// song as it stands at the first sample of the block heard with it, which is
// the position block b published. A display refreshing at another rate shows
// its frame at a moment m inside some block; the block heard at m starts from
// the position published by the block before it, the one that ends at or
// before m: b = floor(m / 1024). Taking the block that contains m instead
// would show the song up to one block (23 ms) ahead of what is heard; at a
// block boundary (m = 1024 b) both give b, which is why frame capture alone
// cannot tell them apart.
//
// Worked example, 60 frames a second. Frame 6000 is shown at 100 s, sample
// m = 6000 * 44100 / 60 = 4 410 000 = 4306 blocks and 656 samples: block
// 4307 is sounding (99.9851 s to 100.0083 s), and the frame shows the
// position block 4306 published, as frame capture's frame 4306 (99.9851 s)
// does, with elapsed 100 s. Frame 6001 (m = 4 410 735 = 4307 blocks and 367
// samples) is the first to show block 4307's position, 8.3 ms after frame
// capture's frame 4307 shows it at 100.0083 s: a new position reaches the
// screen within one frame of the moment it is heard.
int32_t replay_frame_block(int64_t k, FrameRate rate)
{
    return int32_t(replay_frame_sample(k, rate) / AUDIO_BUFFER_FRAMES);
}

double replay_frame_seconds(int64_t k, FrameRate rate)
{
    const int64_t ticks = frame_ticks(k, rate), block_ticks = int64_t(AUDIO_BUFFER_FRAMES) * rate.num;
    // Whole blocks as frame capture counts them, so that a frame on a block
    // boundary gets the very value of the captured frame there.
    return (ticks / block_ticks) * AUDIO_BUFFER_SEC + double(ticks % block_ticks) / (double(AUDIO_RATE_HZ) * rate.num);
}

int64_t replay_frame_at(double seconds, FrameRate rate)
{
    return std::llround(seconds * double(rate.num) / double(rate.den));
}

int64_t replay_first_frame(int32_t first_block, FrameRate rate)
{
    // The least k with k * 44100 * den >= first_block * 1024 * num.
    const int64_t need = int64_t(first_block) * AUDIO_BUFFER_FRAMES * rate.num,
                  per_frame = int64_t(AUDIO_RATE_HZ) * rate.den;
    return (need + per_frame - 1) / per_frame;
}
