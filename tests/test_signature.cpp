// The closing signature without a window: the typing, the cursor's blink
// and the stretch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/audio_device.h"
#include "scenes/signature.h"
#include "tests/scene_test.h"

TEST(Signature, Knob0TypesTheLineThenTheCursorBlinks)
{
    EXPECT_EQ(signature_chars(0.0), 0);
    EXPECT_EQ(signature_chars(14.1), 0);
    EXPECT_EQ(signature_chars(14.2), 1);
    EXPECT_EQ(signature_chars(112.8), 7);
    EXPECT_EQ(signature_chars(112.9), 8);
    EXPECT_EQ(signature_chars(127.0), 8);
    for (int32_t k = 0; k <= 8; ++k) EXPECT_EQ(signature_chars(127.0 / 9.0 * k + 0.01), k);

    for (double t : {0.0, 0.5, 0.6, 3.3}) EXPECT_TRUE(signature_cursor_shown(7, t)) << t;
    EXPECT_TRUE(signature_cursor_shown(8, 0.0));
    EXPECT_FALSE(signature_cursor_shown(8, 0.5)); // 1.4 t = 0.7: just off
    EXPECT_TRUE(signature_cursor_shown(8, 1.0 / 1.4 + 0.001));
    int on = 0;
    for (int i = 0; i < 10000; ++i) on += signature_cursor_shown(8, 261.0 + i * 0.001);
    EXPECT_NEAR(on, 7000, 20); // on for 70 % of the time
    EXPECT_DOUBLE_EQ(signature_stretch(127.0), 2.5);
}
