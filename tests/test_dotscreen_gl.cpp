// The dot screen in pixels (run under Xvfb): the shade map holds the jack,
// the flag swaps the look, and a frame does not depend on the one before.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "scenes/dotscreen.h"
#include "scenes/scenes.h"
#include "tests/gl_history.h"
#include "tests/scene_test.h"

namespace {

constexpr int W = SCREEN_WIDTH, H = SCREEN_HEIGHT;
using DotScreenGl = SceneGl;

} // namespace

static Frame draw_dotscreen(double t, int32_t n, uint8_t flag)
{
    set_knobs({}, flag);
    glPushAttrib(SCENE_ATTRIB_MASK);
    dotscreen_draw(t, n);
    glPopAttrib();
    return read_frame();
}

// The shade map is the jack read back: white around it, shades where it
// turns from the light, and n moves it sideways by 4 sin n.
TEST_F(DotScreenGl, DotShadeMapHoldsTheJack)
{
    auto dark_columns = [](int *first, int *last) {
        *first = SHADE_MAP_WIDTH;
        *last = -1;
        int dark = 0;
        for (int r = 0; r < SHADE_MAP_HEIGHT; ++r)
            for (int c = 0; c < SHADE_MAP_WIDTH; ++c)
                if (shade_map[r * SHADE_MAP_WIDTH + c] < 224) {
                    ++dark;
                    *first = std::min(*first, c);
                    *last = std::max(*last, c);
                }
        return dark;
    };
    draw_dotscreen(104.0, 0, 0);
    for (int c = 0; c < SHADE_MAP_WIDTH; ++c) {
        EXPECT_EQ(shade_map[c], 255);                                            // bottom row
        EXPECT_EQ(shade_map[(SHADE_MAP_HEIGHT - 1) * SHADE_MAP_WIDTH + c], 255); // top row
    }
    int first = 0, last = 0;
    EXPECT_GT(dark_columns(&first, &last), 100);
    const int centred = first + last;
    // n = 11: sin 11 = -1.0, four units left; the jack is 9.75 across.
    draw_dotscreen(104.0, 11, 0);
    EXPECT_GT(dark_columns(&first, &last), 100);
    EXPECT_LT(first + last, centred - 20);
}

// With the flag clear the disc is plainly coloured (0.8, 0.5 + 0.3 sin t,
// 0.5) under white light and the dots only darken it, so at t = 3 pi / 2 no
// pixel is greener or bluer than it is red; the dots leave near-black marks.
// With the flag set the picture's blues show through and the dots lighten.
TEST_F(DotScreenGl, DotFlagSwapsTheLook)
{
    const double t = 3.0 * M_PI / 2.0;
    const Frame plain = draw_dotscreen(t, 7, 0);
    int redder = 0, black = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t *p = plain.at(x, y);
            redder += p[0] >= p[1] && p[0] >= p[2];
            black += p[0] < 24;
        }
    EXPECT_EQ(redder, W * H);
    EXPECT_GT(black, 500);

    const Frame pictured = draw_dotscreen(t, 7, 1);
    int bluer = 0, black_too = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t *p = pictured.at(x, y);
            bluer += p[2] > p[0] + 30;
            black_too += p[0] < 24 && p[1] < 24 && p[2] < 24;
        }
    EXPECT_GT(bluer, W * H / 20);
    EXPECT_LT(black_too, black / 10);
}

TEST_F(DotScreenGl, DotFrameHasNoMemory)
{
    const Frame first = draw_dotscreen(104.0, 54, 1);
    draw_dotscreen(93.0, 49, 0);
    EXPECT_TRUE(draw_dotscreen(104.0, 54, 1) == first);
    for (const int history : HISTORY_VERTEX_COUNTS) {
        send_unseen_vertices(history);
        EXPECT_TRUE(draw_dotscreen(104.0, 54, 1) == first) << history;
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], W);
    EXPECT_EQ(viewport[3], H);
}
