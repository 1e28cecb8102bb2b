// The meadow title on a real 800x600 window (Xvfb + Mesa): visible facts of
// its frame read back from the GL (the letterbox bars and their masked
// corners, the subtitle's alpha threshold, the flash).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "scenes/meadow_title.h"
#include "scenes/scenes.h"
#include "tests/scene_test.h"

namespace {

constexpr int W = SCREEN_WIDTH, H = SCREEN_HEIGHT;

Frame draw_meadow_title(double t, double k1, double k6, double k7)
{
    knobs = {};
    knobs.knob[0] = 64.0;
    knobs.knob[1] = k1;
    knobs.knob[4] = 127.0;
    knobs.knob[6] = k6;
    knobs.knob[7] = k7;
    return draw_scene_frame([t] { meadow_title_draw(t); });
}

using MeadowTitleGl = SceneGl;

} // namespace

TEST_F(MeadowTitleGl, LetterboxBarsAreBlackToTheirHeight)
{
    // knob7 = 63.5: each bar covers half of its half-screen, 150 rows.
    Frame f = draw_meadow_title(80.0, 0.0, 0.0, 63.5);
    int lit = 0;
    for (int y : {0, 75, 148, 452, 520, 599})
        for (int x = 0; x < W; ++x) lit += f.at(x, y)[0] + f.at(x, y)[1] + f.at(x, y)[2] > 0;
    EXPECT_EQ(lit, 0);
    int meadow = 0;
    for (int x = 100; x < 700; ++x) meadow += f.at(x, 300)[1] > 0;
    EXPECT_GT(meadow, 500);
    // The inner corners are masked black where bar edge and screen edge meet.
    EXPECT_LT(f.at(1, 151)[1], 10);
    EXPECT_LT(f.at(W - 2, 448)[1], 10);

    // No bars: only the outermost corners are masked; the edges' middles show the meadow.
    f = draw_meadow_title(80.0, 0.0, 0.0, 0.0);
    EXPECT_LT(f.at(0, 0)[1], 10);
    EXPECT_LT(f.at(W - 1, H - 1)[1], 10);
    EXPECT_GT(f.at(400, 0)[1], 0);
    EXPECT_GT(f.at(400, H - 1)[1], 0);
}

TEST_F(MeadowTitleGl, SubtitleFadesInOnlyAboveTheAlphaThresholdAndFlashWhitens)
{
    const Frame none = draw_meadow_title(80.0, 0.0, 0.0, 27.0);
    const Frame faint = draw_meadow_title(80.0, 12.7, 0.0, 27.0);
    const Frame full = draw_meadow_title(80.0, 127.0, 0.0, 27.0);
    EXPECT_EQ(faint.px, none.px);
    // At full opacity the light-yellow text shows in its band around y = -0.4
    // (window row 180), and nowhere else.
    int changed_band = 0, changed_elsewhere = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const bool differs = full.at(x, y)[0] != none.at(x, y)[0];
            (y > 150 && y < 210 ? changed_band : changed_elsewhere) += differs;
        }
    }
    EXPECT_GT(changed_band, 2000);
    EXPECT_EQ(changed_elsewhere, 0);

    const Frame white = draw_meadow_title(80.0, 127.0, 127.0, 27.0);
    int not_white = 0;
    for (uint8_t v : white.px) not_white += v != 255;
    EXPECT_EQ(not_white, 0);
}

// WCAG relative luminance of an sRGB pixel.
static double luminance(const uint8_t *p)
{
    double l = 0;
    const double w[3] = {0.2126, 0.7152, 0.0722};
    for (int c = 0; c < 3; ++c) {
        const double v = p[c] / 255.0;
        l += w[c] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return l;
}

// Through the subtitle's fade-in, over the white petals of 74-78 s, every
// frame that shows the line shows it at 4.5:1 or better: the light letters'
// median luminance against the brightest tenth of what lies around them
// (within two pixels) that is not a letter.
TEST_F(MeadowTitleGl, SubtitleReadsAtFourAndAHalfToOneThroughItsFadeIn)
{
    for (double t : {74.0, 76.0, 78.0})
        for (double k1 : {20.0, 32.0, 48.0, 64.0, 90.0, 127.0}) {
            SCOPED_TRACE(testing::Message() << "t " << t << " knob1 " << k1);
            const Frame none = draw_meadow_title(t, 0.0, 0.0, 27.0);
            const Frame f = draw_meadow_title(t, k1, 0.0, 27.0);
            std::vector<char> letter(size_t(W) * H, 0);
            std::vector<double> text;
            for (int y = 150; y < 210; ++y)
                for (int x = 0; x < W; ++x) {
                    const uint8_t *p = f.at(x, y);
                    const bool changed = !std::equal(p, p + 3, none.at(x, y));
                    // Yellow ink, its anti-aliased edge included; the core for the median.
                    if (changed && p[0] > p[2] + 30) letter[size_t(y) * W + x] = 1;
                    if (changed && p[0] > 150 && p[0] > p[2] + 60) text.push_back(luminance(p));
                }
            ASSERT_GT(text.size(), 20u) << "the line shows";
            if (text.empty()) continue;
            std::vector<double> around;
            for (int y = 152; y < 208; ++y)
                for (int x = 2; x < W - 2; ++x) {
                    if (letter[size_t(y) * W + x]) continue;
                    bool near = false;
                    for (int dy = -2; dy <= 2 && !near; ++dy)
                        for (int dx = -2; dx <= 2 && !near; ++dx) near = letter[size_t(y + dy) * W + x + dx];
                    if (near) around.push_back(luminance(f.at(x, y)));
                }
            ASSERT_FALSE(around.empty());
            std::sort(text.begin(), text.end());
            std::sort(around.begin(), around.end());
            const double fg = text[text.size() / 2], bg = around[around.size() * 9 / 10];
            EXPECT_GE((fg + 0.05) / (bg + 0.05), 4.5) << "letters " << fg << " around " << bg;
        }
}
