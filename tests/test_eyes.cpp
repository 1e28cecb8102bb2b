// The eyes and double helix without a window: the helix path and its
// streaming, the crossbar profile and the eyes' blink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/audio_device.h"
#include "scenes/eyes.h"
#include "tests/scene_test.h"

TEST(Eyes, HelixPathAndTheKnobThatSwitchesToTheEyes)
{
    expect_point(helix_path(0.0, 0.0), -15.0, 0.0, 40.0);                  // near end
    expect_point(helix_path(50.0, 0.0), -15.0, -7.0 * std::sin(5.0), 0.0); // q = 0.5
    expect_point(helix_path(100.0, 10.0 * M_PI), -5.0, 0.0, -40.0);        // far end
    EXPECT_FALSE(eyes_show_grid(126.0));
    EXPECT_EQ(helix_first_segment(126.0), EYES_HELIX_SEGMENTS - 1); // a single segment
    EXPECT_TRUE(eyes_show_grid(127.0));
    EXPECT_EQ(helix_first_segment(0.0), 0);
    EXPECT_EQ(helix_first_segment(63.5), 50);
}

TEST(Eyes, HelixStreamsTowardsTheViewerWithoutJumps)
{
    // t = 0: crossbars at u = 0, 3, 6, ...; t = 1/6 (f = 0.5): all moved 1.5.
    const HelixStep start = helix_step(0.0), sixth = helix_step(1.0 / 6.0);
    for (int32_t n : {0, 3, 6, 51, 99}) {
        EXPECT_EQ(helix_segment_u(n, start), n);
        EXPECT_NEAR(helix_segment_u(n, sixth), n - 1.5, 1e-12);
    }
    // Across each third of a second, late in the show as well: the bar that
    // arrives at u stands where a bar with the same base stood just before.
    for (double third : {1.0, 630.0, 671.0}) {
        const HelixStep before = helix_step((third - 1e-9) / 3.0), after = helix_step(third / 3.0);
        EXPECT_EQ(after.whole, before.whole + 1);
        for (int32_t n = 0; n + 3 < EYES_HELIX_SEGMENTS; n += 3) {
            EXPECT_NEAR(helix_segment_u(n, after), helix_segment_u(n + 3, before), 1e-6);
            EXPECT_EQ(crossbar_base_index(n, after), crossbar_base_index(n + 3, before));
        }
    }
    EXPECT_EQ(crossbar_base_index(99, helix_step(21.0)), (63 + 33) & 63);
}

TEST(Eyes, CrossbarNarrowsToItsMiddleAndEyesBlinkEveryTwoAndAHalfSeconds)
{
    EXPECT_DOUBLE_EQ(crossbar_radius(16), 0.3);
    EXPECT_NEAR(crossbar_radius(20), 0.1, 1e-12);
    for (int32_t k = 0; k <= EYES_BAR_SECTIONS; ++k)
        EXPECT_NEAR(crossbar_radius(k), crossbar_radius(EYES_BAR_SECTIONS - k), 1e-12) << k;
    for (int32_t k = 16; k < 20; ++k) EXPECT_GT(crossbar_radius(k), crossbar_radius(k + 1)) << k;

    const double dt = 0.0005;
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 3; ++r) {
            int open = 0, shuttings = 0;
            double least = 22.0, previous = 22.0;
            for (double t = 200.0; t < 202.5; t += dt) {
                const double lid = eye_lid_opening(c, r, t);
                ASSERT_NEAR(lid, eye_lid_opening(c, r, t + 2.5), 1e-6);
                open += lid == 22.0;
                least = std::min(least, lid);
                shuttings += lid < 0.5 && previous >= 0.5;
                previous = lid;
            }
            // Open for 80 % of the period, shut (L = 0 at f = 0.1) once.
            EXPECT_NEAR(open * dt, 2.0, 0.01) << c << "," << r;
            EXPECT_LT(least, 0.05);
            EXPECT_EQ(shuttings, 1) << c << "," << r;
        }
}
