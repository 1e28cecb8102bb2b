// The fur metaballs in pixels (run under Xvfb): the lit fur in the middle,
// the green dots around it, the flash and the fade.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "scenes/scenes.h"
#include "tests/scene_test.h"

namespace {

constexpr int W = SCREEN_WIDTH, H = SCREEN_HEIGHT;
using MetaballsGl = SceneGl;

} // namespace

TEST_F(MetaballsGl, MetaballsFurInTheMiddleGreenDotsAroundFlashAndFade)
{
    const Frame f = draw_scene_frame([] { metaball_scene_draw(183.0, 0); });
    // The lit fur is warm (red over green over blue); the dots are dim green.
    int64_t fur = 0, dots = 0;
    for (size_t i = 0; i < f.px.size(); i += 3) {
        const uint8_t *p = &f.px[i];
        fur += p[0] > 120 && p[0] > p[1] && p[1] > p[2] + 40;
        dots += p[1] > 20 && p[1] > p[0] + 10 && p[1] < 200;
    }
    EXPECT_GT(fur, 30000);
    EXPECT_GT(dots, 30000);
    knobs.knob[6] = 127.0;
    EXPECT_EQ(draw_scene_frame([] { metaball_scene_draw(190.0, 3); }).count_not(255), 0);
    knobs.knob[6] = 0.0;
    knobs.knob[7] = 127.0;
    EXPECT_EQ(draw_scene_frame([] { metaball_scene_draw(190.0, 3); }).count_not(0), 0);
}
