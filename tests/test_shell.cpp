// Pieces of the shell and the helpers that need no window: the command line,
// complete writes to the capture descriptor, the replay's clock at any frame
// rate and the rates the tools read, the shared random generator and the 2-D
// rotation.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <thread>
#include <vector>

#include "gfx/draw.h"
#include "gfx/vec.h"
#include "shell/replay.h"
#include "shell/shell.h"
#include "tools/common/song_time.h"

namespace {

CommandLine parse(std::vector<const char *> args)
{
    args.insert(args.begin(), "quillmora");
    return parse_command_line(int(args.size()), const_cast<char **>(args.data()));
}

} // namespace

TEST(CommandLine, SwitchesAreComparedWholeAndTheLastCaptureWins)
{
    CommandLine cl = parse({});
    EXPECT_FALSE(cl.windowed);
    EXPECT_EQ(cl.capture_mode, CAPTURE_NONE);

    cl = parse({"-w", "-dg"});
    EXPECT_TRUE(cl.windowed);
    EXPECT_EQ(cl.capture_mode, CAPTURE_FRAMES);

    cl = parse({"-ds", "-dg"});
    EXPECT_EQ(cl.capture_mode, CAPTURE_FRAMES);
    cl = parse({"-dg", "-w", "-ds"});
    EXPECT_EQ(cl.capture_mode, CAPTURE_SOUND);
    EXPECT_TRUE(cl.windowed);

    cl = parse({"-wx", "-d", "-dsx", "w", "--w", "-DG", "", "--helpx", "-help", "--Version", "-version"});
    EXPECT_FALSE(cl.windowed);
    EXPECT_EQ(cl.capture_mode, CAPTURE_NONE);
    EXPECT_FALSE(cl.help);
    EXPECT_FALSE(cl.version);

    cl = parse({"-dg", "--version", "-w", "--help"});
    EXPECT_TRUE(cl.help);
    EXPECT_TRUE(cl.version);
    EXPECT_EQ(cl.capture_mode, CAPTURE_FRAMES);
}

TEST(Capture, WritesEveryByteThroughASlowPipe)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // A small pipe forces many partial writes while the reader drains it slowly.
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    std::vector<uint8_t> data(3 * 1440000 + 7);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131 + (i >> 11));
    std::vector<uint8_t> got;
    std::thread reader([&] {
        uint8_t chunk[1000];
        ssize_t n;
        while ((n = read(fds[0], chunk, sizeof chunk)) > 0) got.insert(got.end(), chunk, chunk + n);
    });
    EXPECT_EQ(write_fully(fds[1], data.data(), long(data.size())), 0);
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_EQ(got, data);
}

TEST(Capture, ReportsAReaderThatWentAway)
{
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    const uint8_t byte = 1;
    EXPECT_EQ(write_fully(fds[1], &byte, 1), -1);
    EXPECT_EQ(errno, EPIPE) << "the reader went away";
    close(fds[1]);
    EXPECT_EQ(write_fully(fds[1], &byte, 1), -1) << "a closed descriptor";
    // Any other failure keeps its own reason, which the capture reports.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(write_fully(full, &byte, 1), -1);
    EXPECT_EQ(errno, ENOSPC);
    close(full);
}

TEST(ReplayClock, AtTheCaptureRateEveryFrameIsItsBlock)
{
    // Bit for bit the clock frame capture keeps, over more than the show.
    for (int64_t k = 0; k < 20000; ++k) {
        ASSERT_EQ(replay_frame_block(k, REPLAY_CAPTURE_RATE), k);
        ASSERT_EQ(replay_frame_sample(k, REPLAY_CAPTURE_RATE), 1024 * k);
        ASSERT_EQ(replay_frame_seconds(k, REPLAY_CAPTURE_RATE), int32_t(k) * AUDIO_BUFFER_SEC);
    }
    EXPECT_EQ(replay_first_frame(2, REPLAY_CAPTURE_RATE), 2);
    EXPECT_EQ(replay_frame_at(13.0, REPLAY_CAPTURE_RATE), 560); // 559.86
    EXPECT_EQ(replay_frame_at(14.5, REPLAY_CAPTURE_RATE), 624); // 624.46
}

TEST(ReplayClock, OtherRatesShowTheBlockThatEndedLast)
{
    const FrameRate fps60 = {60, 1}, fps24 = {24, 1}, ntsc = {60000, 1001};
    // The worked example: frame 6000 at 100 s is 4306 blocks and 656 samples in.
    EXPECT_EQ(replay_frame_sample(6000, fps60), 4410000);
    EXPECT_EQ(replay_frame_block(6000, fps60), 4306);
    EXPECT_EQ(replay_frame_block(6001, fps60), 4307); // 4307 blocks and 367 samples
    EXPECT_NEAR(replay_frame_seconds(6000, fps60), 100.0, 1e-12);
    // Where a frame falls on a block boundary it gets frame capture's time.
    EXPECT_EQ(replay_frame_block(1024, fps60), 735);
    EXPECT_EQ(replay_frame_seconds(1024, fps60), 735 * AUDIO_BUFFER_SEC);
    // 24 fps: 1837.5 samples a frame, rounded down.
    EXPECT_EQ(replay_frame_sample(1, fps24), 1837);
    EXPECT_EQ(replay_frame_sample(3, fps24), 5512);
    EXPECT_EQ(replay_frame_block(3, fps24), 5);
    EXPECT_NEAR(replay_frame_seconds(3, fps24), 0.125, 1e-15);
    // 60000/1001: frame 60 is at 1.001 s, sample 44144.1.
    EXPECT_EQ(replay_frame_sample(60, ntsc), 44144);
    EXPECT_EQ(replay_frame_block(60, ntsc), 43);
    // The frame loop's first frame comes after the second real block (sample
    // 2048): at 60 fps frame 3 (sample 2205), at 24 fps frame 2 (3675).
    EXPECT_EQ(replay_first_frame(2, fps60), 3);
    EXPECT_EQ(replay_first_frame(2, fps24), 2);
    EXPECT_EQ(replay_frame_at(13.7, fps60), 822);
    // A whole show at 240 fps (the most the tools take) stays exact: the
    // block never runs ahead of the frame's moment, nor a block behind it.
    const FrameRate fast = {240, 1};
    for (int64_t k = 0; k < 300 * 240; ++k) {
        const int64_t m = replay_frame_sample(k, fast), b = replay_frame_block(k, fast);
        ASSERT_LE(b * 1024, m);
        ASSERT_LT(m, (b + 1) * 1024);
        ASSERT_NEAR(replay_frame_seconds(k, fast), k / 240.0, 1e-9);
    }
}

TEST(FrameRates, WholeOrAFractionInLowestTerms)
{
    struct Case {
        const char *text;
        int64_t num, den;
    };
    const Case good[] = {{"60", 60, 1},
                         {"24", 24, 1},
                         {"60000/1001", 60000, 1001},
                         {"11025/256", 11025, 256},
                         {"120/2", 60, 1},
                         {"1000000/1", 1000000, 1}};
    for (const Case &c : good) {
        int64_t num = 0, den = 0;
        EXPECT_TRUE(parse_frame_rate(c.text, &num, &den)) << c.text;
        EXPECT_EQ(num, c.num) << c.text;
        EXPECT_EQ(den, c.den) << c.text;
    }
    for (const char *bad : {"", "0", "59.94", "60/0", "0/5", "+60", "-60", " 60", "60 ", "1/2/3", "/5", "5/", "1000001",
                            "99999999999999999999", "6O", "60/1001x"}) {
        int64_t num = 7, den = 7;
        EXPECT_FALSE(parse_frame_rate(bad, &num, &den)) << bad;
        EXPECT_EQ(num, 7) << bad;
        EXPECT_EQ(den, 7) << bad;
    }
}

TEST(Random, SharedGeneratorStartsTheSameEveryTime)
{
    rand_reset();
    EXPECT_EQ(rand_next(), 767);
    EXPECT_EQ(rand_seed, 1013908223u);
    EXPECT_EQ(rand_next(), 42242);
    EXPECT_EQ(rand_next(), 8327);
    EXPECT_EQ(rand_next(), 22929);
    EXPECT_EQ(rand_next(), 21744);

    // A long run stays in range and repeats after a reset.
    std::vector<int32_t> first;
    rand_reset();
    for (int i = 0; i < 10000; ++i) {
        const int32_t v = rand_next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 65535);
        first.push_back(v);
    }
    rand_reset();
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(rand_next(), first[i]);
}

TEST(Vectors, RotationCrossAndNormalize)
{
    double a = 1.0, b = 0.0;
    rotate_pair(&a, &b, 0.0);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, 0.0);
    rotate_pair(&a, &b, M_PI / 2);
    EXPECT_NEAR(a, 0.0, 1e-15);
    EXPECT_NEAR(b, 1.0, 1e-15);
    a = 3.0;
    b = -2.0;
    rotate_pair(&a, &b, 0.7);
    EXPECT_NEAR(std::hypot(a, b), std::hypot(3.0, -2.0), 1e-12) << "rotation keeps length";
    EXPECT_NEAR(a, 3.0 * std::cos(0.7) + 2.0 * std::sin(0.7), 1e-12) << "uses both old values";

    Vec3 x = {1, 0, 0}, y = {0, 1, 0}, z;
    vec_cross(&z, x, y);
    EXPECT_EQ(z.z, 1.0);
    vec_cross(&x, x, y); // aliasing the output with an input
    EXPECT_EQ(x.x, 0.0);
    EXPECT_EQ(x.z, 1.0);
    Vec3f p = {2, 0, 0}, q = {0, 0, 3}, r;
    vec_cross_f(&r, p, q);
    EXPECT_EQ(r.y, -6.0f);
    Vec3 v = {3, 4, 12};
    vec_normalize(&v);
    EXPECT_NEAR(v.x, 3.0 / 13, 1e-15);
    EXPECT_NEAR(vec_dot(v, v), 1.0, 1e-15);
}
