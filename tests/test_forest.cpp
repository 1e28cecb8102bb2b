// The forest without a window: its sections, flash and camera, and the
// sunburst sky.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/audio_device.h"
#include "scenes/forest.h"
#include "tests/scene_test.h"

TEST(Forest, SectionsFlashAndCamera)
{
    EXPECT_NEAR(1.0 / FOREST_SECTION_RATE, 4.5064, 1e-4);
    ForestSection s = forest_section(2.5 / FOREST_SECTION_RATE);
    EXPECT_EQ(s.k, 2);
    EXPECT_NEAR(s.f, 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(forest_flash(0.0), 1.0);
    EXPECT_NEAR(forest_flash(0.1), 0.5, 1e-12);
    EXPECT_EQ(forest_flash(0.2), 0.0);

    // Within a section the eye moves forward from 40 - 14 m to 26 - 84 m,
    // m = 0.02 t growing until t = 50.
    EXPECT_NEAR(forest_view(0, 10.0, 0.0).eye.z, 40.0 - 14.0 * 0.2, 1e-12);
    EXPECT_NEAR(forest_view(0, 10.0, 1.0).eye.z, 26.0 - 84.0 * 0.2, 1e-12);
    for (double t : {50.0, 61.3, 80.0}) {
        EXPECT_NEAR(forest_view(3, t, 0.0).eye.z, 26.0, 1e-12);
        EXPECT_NEAR(forest_view(3, t, 0.5).eye.z, -16.0, 1e-12);
    }
    // The look-at point swings back to the middle by the section's end.
    const ForestView v = forest_view(5, 33.0, 1.0);
    expect_point(v.centre, 0.0, 14.0, -80.0);
    // Eight beats per section; the height dips below 12 only just after one.
    const double beat = 1.0 / (8.0 * FOREST_SECTION_RATE);
    double lowest = 12.0;
    for (double b = 0.0; b < 1.0; b += 0.01) {
        const double h = forest_view(0, (60.0 + b) * beat, 0.0).eye.y;
        ASSERT_TRUE(b <= 0.41 || h == 12.0) << b;
        ASSERT_GE(h, 12.0 - 0.2);
        lowest = std::min(lowest, h);
    }
    EXPECT_LT(lowest, 11.9);
}

TEST(Forest, SunburstRaysAboutColumn16Row25TintedBlueGreenBlueRedGreenRed)
{
    static uint8_t sky[FOREST_SKY_SIZE * FOREST_SKY_SIZE * 3];
    const int bright_channel[6] = {2, 1, 2, 0, 1, 0};
    auto at = [](int column, int row, int channel) { return sky[(row * FOREST_SKY_SIZE + column) * 3 + channel]; };
    for (int32_t k = 0; k < 7; ++k) {
        forest_sunburst(3.7 + k, k, sky);
        const int b = bright_channel[k % 6];
        int least = 255, most = 0;
        for (int i = 0; i < FOREST_SKY_SIZE * FOREST_SKY_SIZE; ++i) {
            const uint8_t *p = &sky[i * 3];
            const int lo = p[(b + 1) % 3];
            ASSERT_EQ(p[(b + 2) % 3], lo) << k;
            ASSERT_TRUE(p[b] == 2 * lo || p[b] == 2 * lo + 1) << k;
            least = std::min(least, int(p[b]));
            most = std::max(most, int(p[b]));
        }
        EXPECT_LT(least, 40);
        EXPECT_GT(most, 215);
        // Along each ray from (16, 25) the texels are equal; rows grow downwards in y.
        for (const auto &r : {std::pair{1, 1}, {-1, 1}, {2, -1}, {-1, -2}, {0, 1}})
            EXPECT_EQ(at(16 + r.first, 25 - r.second, b), at(16 + 2 * r.first, 25 - 2 * r.second, b));
        EXPECT_NE(at(17, 24, b), at(15, 24, b));
    }
}
