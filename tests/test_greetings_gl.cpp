// The greetings of the blob tube read on the brightest frame of their time
// on screen: the frame that -dg records, found and measured by the survey
// that draws the greetings sheet (tools/dev/greeting_survey.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "shell/replay.h"
#include "tools/dev/greeting_survey.h"

namespace {

// sRGB bytes of the sunburst's bright ray, (0.9, 0.53, 0.3).
constexpr uint8_t CREAM[3] = {230, 135, 77};

} // namespace

// One run of the survey (about half a minute) serves every check.
TEST(GreetingsGl, EveryNameStandsOutThreeToOneOnItsBrightestFrame)
{
    const KnobBank start_knobs = replay_open_video("test_greetings_gl");
    const std::vector<GreetingShot> shots = greeting_survey(start_knobs);
    ASSERT_EQ(shots.size(), size_t(BLOB_GREETINGS));
    double brightest = 0.0;
    for (const GreetingShot &s : shots) {
        SCOPED_TRACE(s.key);
        ASSERT_FALSE(s.frame.empty()) << "never wholly on screen";
        // A whole name's worth of lettering and of pixels around it was found.
        EXPECT_GT(s.measured.text_pixels, 150);
        EXPECT_GT(s.measured.surround_pixels, 1000);
        EXPECT_GE(s.measured.contrast, 3.0) << "at " << s.pos.elapsed << " s: text " << s.measured.text_luminance
                                            << ", surroundings " << s.measured.surround_luminance;
        brightest = std::max(brightest, s.background);
    }
    // The search faced the bright rays: behind one name at least, a quarter
    // of the light of white before the glow.
    EXPECT_GT(brightest, 0.2);

    // Without its outline a name would not pass: in the first name's frame,
    // every pixel darker than the sunburst's cream ray repainted cream. White
    // itself stands only 2.6:1 against cream.
    const GreetingShot &first = shots[0];
    std::vector<uint8_t> washed = first.frame;
    const double cream = srgb_luminance(CREAM);
    for (size_t i = 0; i < washed.size(); i += 3)
        if (srgb_luminance(&washed[i]) < cream) std::copy(CREAM, CREAM + 3, &washed[i]);
    const GreetingContrast bare = greeting_contrast(washed, first.slot, first.scene_t);
    EXPECT_EQ(bare.text_pixels, first.measured.text_pixels);
    EXPECT_GE(bare.surround_luminance, cream - 1e-9);
    EXPECT_LT(bare.contrast, 2.7);
}
