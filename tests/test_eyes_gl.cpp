// The eyes and double helix in pixels (run under Xvfb): the fibre textures,
// the haze's colours by the flag, the fade and the haze discs seen edge on.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "gfx/draw.h"
#include "scenes/eyes.h"
#include "scenes/scenes.h"
#include "tests/scene_test.h"

namespace {

constexpr int W = SCREEN_WIDTH, H = SCREEN_HEIGHT;
using EyesGl = SceneGl;

} // namespace

TEST_F(EyesGl, FibreTexturesAreVioletAndRedAndRiseFromRowZero)
{
    const int n = EYES_STROKE_TEX_SIZE;
    std::vector<uint8_t> tex(size_t(n) * n * 3);
    for (int which : {1, 2}) {
        glBindTexture(GL_TEXTURE_2D, eyes_tex[which]);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, tex.data());
        double sum[3] = {}, roots = 0, tips = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                for (int c = 0; c < 3; ++c) {
                    const uint8_t v = tex[(size_t(y) * n + x) * 3 + c];
                    sum[c] += v;
                    if (y < 8) roots += v;
                    if (y >= 48) tips += v;
                }
        if (which == 1) {
            EXPECT_GT(sum[2], sum[0]); // violet: blue over red over green
            EXPECT_GT(sum[0], sum[1]);
            EXPECT_GT(sum[1], 0.0);
        } else {
            EXPECT_GT(sum[0], 1000.0); // red only
            EXPECT_EQ(sum[1], 0.0);
            EXPECT_EQ(sum[2], 0.0);
        }
        // Every stroke starts on row 0; few reach the top rows.
        EXPECT_GT(roots / 8, 3 * (tips / 16)) << which;
    }
}

TEST_F(EyesGl, EyesHazeIsVioletOrOrangeByTheFlag)
{
    double mean[3];
    for (uint8_t flag : {0, 1}) {
        knobs.knob[0] = 64.0;
        knobs.knob[4] = 127.0; // the eyeball grid
        knobs.scene_flag = flag;
        draw_scene_frame([] { eyes_draw(203.5); }).mean(mean);
        EXPECT_GT(mean[0] + mean[1] + mean[2], 60.0) << "haze too dark to judge";
        if (flag == 0) {
            EXPECT_GT(mean[2], mean[0]);
            EXPECT_GT(mean[0], mean[1]);
        } else {
            EXPECT_GT(mean[0], mean[1]);
            EXPECT_GT(mean[1], mean[2]);
        }
    }
}

TEST_F(EyesGl, EyesKnob6FadesTheFinishedFrameTo20Percent)
{
    knobs.knob[0] = 90.0;
    knobs.knob[4] = 0.0; // the whole helix
    const Frame full = draw_scene_frame([] { eyes_draw(212.0); });
    knobs.knob[6] = 127.0;
    const Frame faded = draw_scene_frame([] { eyes_draw(212.0); });
    ASSERT_GT(full.count_not(0), 400000);
    int64_t off = 0;
    for (size_t i = 0; i < full.px.size(); ++i) off += std::abs(faded.px[i] - 0.2 * full.px[i]) > 1.5;
    EXPECT_EQ(off, 0);
}

TEST_F(EyesGl, HazeDiscAddsNothingSeenEdgeOn)
{
    knobs.knob[0] = 127.0;
    // A disc off to the left, seen obliquely in perspective; turned so that
    // its plane contains the viewing direction (m[10] = 0) it must vanish,
    // though it still covers pixels.
    for (double turn : {90.0, 60.0}) {
        glPushAttrib(SCENE_ATTRIB_MASK);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60.0, 4.0 / 3.0, 1.0, 500.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslated(-40.0, 0.0, -100.0);
        glRotated(turn, 0.0, 1.0, 0.0);
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        haze_disc(0.0, 0.0);
        glPopAttrib();
        const Frame f = read_frame();
        if (turn == 90.0) {
            EXPECT_EQ(f.count_not(0), 0);
        } else {
            // Half brightness at its centre, violet (0.8, 0.5, 1).
            const uint8_t *c = f.at(W / 2 - int(40.0 / 100.0 * (H / 2) / std::tan(M_PI / 6)), H / 2);
            EXPECT_NEAR(c[2], 127, 6);
            EXPECT_NEAR(c[0], 0.8 * c[2], 3);
            EXPECT_NEAR(c[1], 0.5 * c[2], 3);
        }
    }
}
