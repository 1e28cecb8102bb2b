// The fur metaballs without a window: the field with the polygonizer, the
// fin rule and the dot shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/audio_device.h"
#include "gfx/marching_cubes.h"
#include "scenes/metaballs.h"
#include "tests/scene_test.h"

static GridSampleD test_grid[METABALL_GRID_N * METABALL_GRID_N * METABALL_GRID_N];

static void polygonize_test_grid()
{
    polygonize_direct(test_grid, METABALL_GRID_N, METABALL_ISO, {-11.0, -11.0, -11.0},
                      {METABALL_STEP, METABALL_STEP, METABALL_STEP});
}

TEST(Metaballs, CentresCountAsInsideAndLoneBallsAreSpheresOfTheIsoRadius)
{
    Vec3 centre[3];
    metaball_centres(1.7, centre);
    for (const Vec3 &c : centre) {
        GridSampleD s = {0.0, 1, 0};
        metaball_sample(&s, c, centre);
        EXPECT_TRUE(std::isinf(s.value));
        EXPECT_EQ(s.below, 0);
    }

    // One ball in the middle, the other two too far away to matter.
    const Vec3 lone[3] = {{0.31, -0.47, 0.13}, {1e7, 0.0, 0.0}, {0.0, -1e7, 0.0}};
    const int32_t n = METABALL_GRID_N;
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = 0; b < n; ++b)
            for (int32_t c = 0; c < n; ++c)
                metaball_sample(&test_grid[(a * n + b) * n + c],
                                {-11.0 + METABALL_STEP * a, -11.0 + METABALL_STEP * b, -11.0 + METABALL_STEP * c},
                                lone);
    polygonize_test_grid();
    ASSERT_GT(mc_direct_triangles.count, 100);
    const double radius = std::sqrt(1.4 / 0.18);
    EXPECT_NEAR(radius, 2.79, 0.005);
    // Interpolating 1/d^2 linearly along 1.1-unit edges puts a vertex up to
    // about 0.15 off the true sphere, on average a little outside it.
    double sum = 0.0;
    for (int32_t t = 0; t < mc_direct_triangles.count; ++t)
        for (int32_t k = 0; k < 3; ++k) {
            const EdgeVertexSlotD &s = mc_direct_cache.slots[mc_direct_triangles.tri[t][k]];
            const Vec3 d = {s.position.x - lone[0].x, s.position.y - lone[0].y, s.position.z - lone[0].z};
            const double dist = std::sqrt(vec_dot(d, d));
            sum += dist;
            ASSERT_NEAR(dist, radius, 0.16);
            ASSERT_GT(vec_dot(d, s.normal) / dist, 0.95); // normals point outwards
        }
    EXPECT_NEAR(sum / (3 * mc_direct_triangles.count), radius + 0.02, 0.03);
}

TEST(Metaballs, NoFrameOfTheShowOverflowsTheTriangleTable)
{
    // The metaball section and its later cut-aways, frame by frame.
    const double stretches[][2] = {{180.0, 198.5}, {243.0, 244.0}, {256.0, 257.2}, {259.0, 261.0}};
    int32_t most = 0, frames = 0;
    for (const auto &s : stretches)
        for (double t = s[0]; t < s[1]; t += AUDIO_BUFFER_SEC, ++frames) {
            metaball_sample_field(test_grid, t);
            polygonize_test_grid();
            most = std::max(most, mc_direct_triangles.count);
        }
    EXPECT_GT(frames, 900);
    EXPECT_GT(most, 500);
    EXPECT_LT(most, MC_DIRECT_MAX_TRIANGLES - 1);
}

TEST(Metaballs, FinRule)
{
    const Vec3 view = {0.0, 0.0, -1.0};
    auto tilted = [](double rad) { return Vec3{std::sin(rad), 0.0, -std::cos(rad)}; };
    // Normal perpendicular to the view: fully opaque; 60 degrees from it,
    // either way round: just gone.
    EXPECT_DOUBLE_EQ(fin_alpha({1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, view), 1.0);
    EXPECT_NEAR(fin_alpha(tilted(M_PI / 3), tilted(M_PI / 3), view), 0.0, 1e-12);
    EXPECT_NEAR(fin_alpha(tilted(2 * M_PI / 3), tilted(2 * M_PI / 3), view), 0.0, 1e-12);
    EXPECT_GT(fin_alpha(tilted(1.2217), tilted(1.2217), view), 0.0);
    EXPECT_LT(fin_alpha(tilted(0.8727), tilted(0.8727), view), 0.0);
    // The edge's normals are averaged before the test: each alone would pass.
    const Vec3 left = {std::sin(1.08), 0.0, std::cos(1.08)}, right = {-left.x, 0.0, left.z};
    EXPECT_GT(fin_alpha(left, left, view), 0.0);
    EXPECT_GT(fin_alpha(right, right, view), 0.0);
    EXPECT_LT(fin_alpha(left, right, view), 0.0);
}

TEST(Metaballs, DotShellSurroundsTheCameraAndTurns)
{
    static DotQuad dots[METABALL_DOT_QUADS], later[METABALL_DOT_QUADS];
    ASSERT_EQ(metaball_dot_shell(3.0, dots), 5600);
    metaball_dot_shell(3.1, later);
    const double eye = std::hypot(8.897637795275589, 30.0);
    int above = 0, below = 0, front = 0, back = 0, moved = 0;
    for (int32_t q = 0; q < METABALL_DOT_QUADS; ++q) {
        const Vec3 &c = dots[q].centre;
        const double r = std::sqrt(vec_dot(c, c));
        ASSERT_TRUE(r >= 40.0 - 1e-9 && r <= 60.0 + 1e-9 && r > eye) << r;
        ASSERT_TRUE(dots[q].half >= 1.0 && dots[q].half <= 3.0);
        above += c.y > 10.0, below += c.y<-10.0, front += c.z> 10.0, back += c.z < -10.0;
        moved += std::fabs(later[q].centre.x - c.x) + std::fabs(later[q].centre.z - c.z) > 0.1;
    }
    for (int side : {above, below, front, back}) EXPECT_GT(side, 1000);
    EXPECT_GT(moved, 5000);
    // The dot texture is a cone from 255 at its centre to 0 at radius 32.
    EXPECT_EQ(metaball_dot_texel(32, 32), 255);
    EXPECT_EQ(metaball_dot_texel(48, 32), 127);
    EXPECT_EQ(metaball_dot_texel(32, 16), metaball_dot_texel(16, 32));
    EXPECT_EQ(metaball_dot_texel(0, 32), 0);
}
