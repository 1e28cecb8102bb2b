// What the scene tests share: comparing points and colours, setting knobs,
// and for the pixel tests the fixture SceneGl: the show's window with its
// precalculation, the knobs cleared before each test and no GL error left
// behind after it. Pixel tests name their suites <Scene>Gl (`using BlobGl =
// SceneGl;`), so one program holds a scene's tests with and without a window
// and CTest runs them apart (--gtest_filter=*Gl.* under its own X server).
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <initializer_list>
#include <utility>

#include "gfx/vec.h"
#include "scenes/knobs.h"
#include "tests/gl_window.h"

inline void expect_point(const Vec3 &p, double x, double y, double z)
{
    EXPECT_NEAR(p.x, x, 1e-12);
    EXPECT_NEAR(p.y, y, 1e-12);
    EXPECT_NEAR(p.z, z, 1e-12);
}

inline void expect_rgb(const uint8_t *p, int r, int g, int b, int tol, const char *what)
{
    EXPECT_NEAR(p[0], r, tol) << what;
    EXPECT_NEAR(p[1], g, tol) << what;
    EXPECT_NEAR(p[2], b, tol) << what;
}

// Clears the bank, then sets the knobs given as (index, value) and the flag.
inline void set_knobs(std::initializer_list<std::pair<int, double>> values, uint8_t flag = 0)
{
    knobs = {};
    for (const auto &[k, v] : values) knobs.knob[k] = v;
    knobs.scene_flag = flag;
}

// Window pixel of a point in the unit square of an orthographic view.
inline int px_x(double x) { return int(std::lround((x + 1.0) * 0.5 * SCREEN_WIDTH)); }
inline int px_y(double y) { return int(std::lround((y + 1.0) * 0.5 * SCREEN_HEIGHT)); }

class SceneGl : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { gl_window_open(true); }
    void SetUp() override
    {
        knobs = {};
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
};
