// The blob tube in pixels (run under Xvfb): the sunburst's rays worked out
// from its geometry, the lit tube, and frames that do not depend on the
// frame drawn before them.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "gfx/subdiv_mesh.h"
#include "scenes/blob.h"
#include "scenes/scenes.h"
#include "tests/gl_history.h"
#include "tests/scene_test.h"

namespace {

constexpr int W = SCREEN_WIDTH, H = SCREEN_HEIGHT;
using BlobGl = SceneGl;

} // namespace

// The sunburst alone (an empty mesh): every fan triangle takes the colour of
// its last rim vertex, so with knob3 = 127 the triangle from rim i to rim i+1
// is black when i+1 is odd and (0.9, 0.53, 0.3) when it is even.
TEST_F(BlobGl, BlobSunburstDarkensEverySecondRayAndTurns)
{
    subdiv_mesh.face_count = 0;
    const double cx = 0.35, cy = -0.4;
    auto ray_pixel = [&](const Frame &f, int i) {
        // On the median of triangle (centre, rim i, rim i+1), well inside the window.
        const double a0 = i * M_PI / 8.0, a1 = (i + 1) * M_PI / 8.0;
        const double mx = std::cos(a0) + std::cos(a1), my = std::sin(a0) + std::sin(a1);
        return f.at(px_x(cx + 0.3 * (mx - cx)), px_y(cy + 0.3 * (my - cy)));
    };
    for (const double u : {0.0, 1.0 / 80.0}) {
        // After u = 1/80 the rim has turned back by one step: the parity flips.
        const int flip = u > 0.0;
        set_knobs({{3, 127.0}});
        glPushAttrib(SCENE_ATTRIB_MASK);
        blob_mesh_draw(u);
        glPopAttrib();
        const Frame dark = read_frame();
        for (int i = 0; i < 16; ++i) {
            if ((i + 1 + flip) % 2) expect_rgb(ray_pixel(dark, i), 0, 0, 0, 1, "dark ray");
            else expect_rgb(ray_pixel(dark, i), 230, 135, 77, 2, "bright ray");
        }
        set_knobs({{3, 0.0}});
        glPushAttrib(SCENE_ATTRIB_MASK);
        blob_mesh_draw(u);
        glPopAttrib();
        const Frame bright = read_frame();
        for (int i = 0; i < 16; ++i) expect_rgb(ray_pixel(bright, i), 230, 135, 77, 2, "undarkened ray");
    }
}

// The whole frame: the lit red tube covers a good part of the view, and the
// scene keeps nothing from one frame to the next.
TEST_F(BlobGl, BlobFrameShowsTheTubeAndHasNoMemory)
{
    set_knobs({{3, 127.0}});
    auto draw = [](double t) {
        glPushAttrib(SCENE_ATTRIB_MASK);
        blob_scene_draw(t);
        glPopAttrib();
        return read_frame();
    };
    const Frame first = draw(5.0);
    draw(-12.0);
    EXPECT_TRUE(draw(5.0) == first);
    for (const int history : HISTORY_VERTEX_COUNTS) {
        send_unseen_vertices(history);
        EXPECT_TRUE(draw(5.0) == first) << history;
    }

    int red = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t *p = first.at(x, y);
            red += p[0] > p[1] + 40 && p[0] > p[2] + 40;
        }
    EXPECT_GT(red, W * H / 4);
}
