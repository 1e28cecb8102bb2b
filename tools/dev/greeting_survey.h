// The greetings of the blob tube, each at its brightest moment, and how well
// its lettering stands out there: the shared measurement of the greetings
// sheet (tools/sheets/greetings_sheet.cpp) and of the test that holds every name to
// a contrast of 3:1.
//
// A name is on screen while its logo, both layers with a margin of
// GREETING_SURROUND_PX, lies wholly inside the window. Its brightest moment
// is the frame, among those, whose picture behind the name (the sunburst and
// the tube as the scene draws them, without the logos and before the glow) is
// brightest: the highest mean relative luminance over the name's text and
// surroundings. That frame is drawn whole, as -dg records it, and measured:
//   text          window pixels that both layers of the logo cover with
//                 lettering (picture grey 0.75 or more, sampled bilinearly
//                 as the rectangle texture is);
//   surroundings  pixels that neither layer touches (grey under 0.02) within
//                 GREETING_SURROUND_PX of one that a layer does, outside
//                 every other logo on screen: the first pixels beyond the
//                 name and whatever glow or shadow its picture gives it;
//   contrast      (L_text + 0.05) / (L_surroundings + 0.05), L the mean
//                 relative luminance of the sRGB pixels (the WCAG ratio).
//
// Build-time and test code: allocates freely. Needs the replay's window
// (replay_open_video) and runs the song clock from the start once.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/audio_device.h"
#include "scenes/blob.h"
#include "timeline/timeline.h"

inline constexpr int32_t GREETING_SURROUND_PX = 3;

struct GreetingContrast {
    int32_t text_pixels, surround_pixels;
    double text_luminance, surround_luminance; // means, 0..1
    double contrast;
};

// A window rectangle, x right and y up from the bottom-left pixel, inclusive.
struct PixelBox {
    int32_t x0, y0, x1, y1;
};

struct GreetingShot {
    int32_t slot;
    const char *key;
    SongPosition pos;  // the frame, as the replay published it
    double scene_t;    // the blob scene's time in that frame
    double background; // mean relative luminance behind the name, logos not drawn
    GreetingContrast measured;
    PixelBox box;               // the logo with its surroundings, clipped to the window
    std::vector<uint8_t> frame; // the whole frame as -dg writes it (bottom row first)
};

// Relative luminance of an sRGB pixel (bytes), 0..1.
double srgb_luminance(const uint8_t *rgb);

// The text and surroundings of slot in a drawn frame (REPLAY_FRAME_BYTES,
// bottom row first) whose blob scene time is scene_t.
GreetingContrast greeting_contrast(const std::vector<uint8_t> &frame, int32_t slot, double scene_t);

// Every greeting slot, in slot order, at its brightest moment. Replays the
// song from its start with the knobs that replay_open_video returned; the
// replay's window must be open.
std::vector<GreetingShot> greeting_survey(const KnobBank &start_knobs);
