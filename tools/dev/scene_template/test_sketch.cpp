// Sketch: the hue wheel worked by hand, without a window, and the frame
// under Xvfb: the glow lights the disc before the sky, the flash whitens the
// whole frame.
#include <gtest/gtest.h>

#include "scenes/scenes.h"
#include "scenes/sketch.h"
#include "tests/scene_test.h"

using SketchGl = SceneGl;

TEST(Sketch, HueWheelRunsRedYellowGreenCyanBlueMagentaRed)
{
    const struct {
        double h, r, g, b;
    } cases[] = {{0.0, 1, 0, 0},       {1.0 / 12.0, 1, 0.5, 0}, {1.0 / 6.0, 1, 1, 0},
                 {1.0 / 3.0, 0, 1, 0}, {0.5, 0, 1, 1},          {2.0 / 3.0, 0, 0, 1},
                 {5.0 / 6.0, 1, 0, 1}, {1.0, 1, 0, 0},          {11.0 / 12.0, 1, 0, 0.5}};
    for (const auto &c : cases) {
        const Vec3 rgb = sketch_hue(c.h);
        EXPECT_NEAR(rgb.x, c.r, 1e-12) << "hue " << c.h;
        EXPECT_NEAR(rgb.y, c.g, 1e-12) << "hue " << c.h;
        EXPECT_NEAR(rgb.z, c.b, 1e-12) << "hue " << c.h;
    }
}

TEST_F(SketchGl, TheGlowLightsTheDiscAndTheFlashWhitensTheFrame)
{
    // At t = 0 the disc faces the camera: its white centre is the window's.
    const int cx = SCREEN_WIDTH / 2, cy = SCREEN_HEIGHT / 2;
    const Frame dim = draw_scene_frame([] { sketch_draw(0.0); });
    knobs.knob[SKETCH_GLOW] = KNOB_FULL;
    const Frame lit = draw_scene_frame([] { sketch_draw(0.0); });
    EXPECT_GT(lit.mean_near(cx, cy, 4, 1), dim.mean_near(cx, cy, 4, 1) + 60.0);
    // The lit centre against the sky's dark lower corner.
    EXPECT_GT(lit.mean_near(cx, cy, 4, 1), lit.mean_near(8, 8, 4, 1) + 120.0);

    knobs.knob[SKETCH_FLASH] = KNOB_FULL;
    EXPECT_EQ(draw_scene_frame([] { sketch_draw(0.0); }).count_not(255), 0);
}
