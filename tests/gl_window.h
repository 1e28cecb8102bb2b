// The show's window for the GL tests and benchmarks (run them under Xvfb):
// opened once per program as `-w` opens it, with or without the
// precalculation; frames read back as frame capture reads them; one scene
// frame drawn inside the attribute bracket, as the timeline draws it.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "gfx/draw.h"
#include "gfx/precalc.h"
#include "scenes/registry.h"
#include "shell/shell.h"

// Opens the window once per program; later calls do nothing. with_precalc
// also builds the show's tables and textures, as start-up does.
inline void gl_window_open(bool with_precalc)
{
    static bool opened = false;
    if (opened) return;
    static char arg0[] = "test", arg1[] = "-w";
    static char *argv[] = {arg0, arg1, nullptr};
    startup_video(2, argv, SCREEN_WIDTH, SCREEN_HEIGHT);
    if (with_precalc) precalculate(scene_precalc);
    opened = true;
}

// One window-sized frame, RGB, bottom row first.
struct Frame {
    std::vector<uint8_t> px = std::vector<uint8_t>(size_t(SCREEN_FRAME_BYTES));
    const uint8_t *at(int x, int y) const { return &px[(size_t(y) * SCREEN_WIDTH + x) * 3]; }
    bool operator==(const Frame &o) const { return px == o.px; }
    // Mean of each channel over the whole frame.
    void mean(double out[3]) const
    {
        double sum[3] = {};
        for (size_t i = 0; i < px.size(); ++i) sum[i % 3] += px[i];
        for (int c = 0; c < 3; ++c) out[c] = sum[c] / (double(SCREEN_WIDTH) * SCREEN_HEIGHT);
    }
    // Mean of channel ch over the square of side 2r + 1 around (x, y).
    double mean_near(int x, int y, int r, int ch) const
    {
        double sum = 0;
        for (int j = -r; j <= r; ++j)
            for (int i = -r; i <= r; ++i) sum += at(x + i, y + j)[ch];
        return sum / ((2 * r + 1) * (2 * r + 1));
    }
    // Bytes (channels of pixels) that are not v.
    int64_t count_not(uint8_t v) const
    {
        int64_t n = 0;
        for (uint8_t b : px) n += b != v;
        return n;
    }
};

inline Frame read_frame()
{
    Frame f;
    glReadPixels(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, f.px.data());
    return f;
}

// Draws one frame of a scene the way the timeline does (inside the attribute
// bracket, knobs as they are) and reads it back.
template <typename Draw>
Frame draw_scene_frame(Draw draw)
{
    glPushAttrib(SCENE_ATTRIB_MASK);
    draw();
    glPopAttrib();
    return read_frame();
}
