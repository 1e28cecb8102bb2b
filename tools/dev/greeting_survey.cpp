// The greetings at their brightest moments; see greeting_survey.h.
#include "tools/dev/greeting_survey.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gfx/draw.h"
#include "gfx/image_store.h"
#include "shell/replay.h"

namespace {

// The survey draws at the replay's size, and every pixel position and box below is counted in this
// window.
constexpr int32_t W = REPLAY_WIDTH, H = REPLAY_HEIGHT;
// The logo view: eye at z = 40 looking at the origin, 40 degrees high.
constexpr double EYE_Z = 40.0;
// Depths of the logo's two layers. Layer 1 lies 0.5 nearer the eye, so it projects slightly larger
// than layer 0.
constexpr double LAYER_Z[2] = {0.0, 0.5};
// A pixel is text only where both layers are at least TEXT_GREY, and clear only where both are
// below CLEAR_GREY.
constexpr double TEXT_GREY = 0.75, CLEAR_GREY = 0.02;

// Window pixels per logo-view unit at depth z: half the window height over tan 20° times the
// distance to the eye. At z = 0 the distance is 40, so one unit spans about H / 29.1 pixels.
double pixels_per_unit(double z) { return 0.5 * H / (std::tan(20.0 * std::numbers::pi / 180.0) * (EYE_Z - z)); }

// One logo as the scene places it in one frame.
struct Logo {
    // Half sizes are 0.05 units per picture pixel, so a picture 200 pixels wide spans 10 units.
    double x, y, hw, hh; // centre and half sizes in logo-view units
    int32_t w, h, stride;
    const uint8_t *pixels; // rows bottom first
};

Logo place_logo(int32_t slot, double u)
{
    Logo l = {};
    int32_t w = 0, h = 0, stride = 0;
    ImageDecoder(&l.pixels, &w, &h, &stride, blob_greeting_keys[slot]);
    l.w = w;
    l.h = h;
    l.stride = stride;
    l.x = greeting_x(slot, u);
    l.y = greeting_y(slot);
    l.hw = 0.05 * w;
    l.hh = 0.05 * h;
    return l;
}

// The window rectangle a layer covers, widened by margin pixels.
PixelBox layer_box(const Logo &l, int32_t layer, int32_t margin)
{
    // The quad's edges, measured out from the window's centre, are projected with floor and ceil,
    // so the box covers every pixel the quad touches at all. Boxes include both ends, as in_box
    // tests.
    const double k = pixels_per_unit(LAYER_Z[layer]);
    return {int32_t(std::floor(0.5 * W + (l.x - l.hw) * k)) - margin,
            int32_t(std::floor(0.5 * H + (l.y - l.hh) * k)) - margin,
            int32_t(std::ceil(0.5 * W + (l.x + l.hw) * k)) + margin,
            int32_t(std::ceil(0.5 * H + (l.y + l.hh) * k)) + margin};
}

PixelBox logo_box(const Logo &l, int32_t margin)
{
    // The two layers project to different sizes, so a logo's box is the union of both.
    const PixelBox a = layer_box(l, 0, margin), b = layer_box(l, 1, margin);
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// inside_window needs the whole box on screen, margin included; touches_window needs any overlap
// at all.
bool inside_window(const PixelBox &b) { return b.x0 >= 0 && b.y0 >= 0 && b.x1 < W && b.y1 < H; }
bool touches_window(const PixelBox &b) { return b.x1 >= 0 && b.y1 >= 0 && b.x0 < W && b.y0 < H; }
bool in_box(const PixelBox &b, int32_t x, int32_t y) { return x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1; }

// The picture's grey at window pixel (px, py) for one layer, sampled
// bilinearly with clamped edges as the rectangle texture is; 0 off the quad.
double layer_grey(const Logo &l, int32_t layer, int32_t px, int32_t py)
{
    // This is layer_box run backwards: a pixel's centre is taken back to logo-view units at the
    // layer's depth.
    const double k = pixels_per_unit(LAYER_Z[layer]);
    const double X = (px + 0.5 - 0.5 * W) / k, Y = (py + 0.5 - 0.5 * H) / k;
    if (std::fabs(X - l.x) > l.hw || std::fabs(Y - l.y) > l.hh) return 0.0;
    // The -0.5 puts texel centres at whole numbers, so the fractions fs and ft are the bilinear
    // weights. Picture rows run bottom first, the same way as window y.
    const double s = (X - l.x + l.hw) / (2.0 * l.hw) * l.w - 0.5;
    const double t = (Y - l.y + l.hh) / (2.0 * l.hh) * l.h - 0.5;
    const int32_t s0 = int32_t(std::floor(s)), t0 = int32_t(std::floor(t));
    const double fs = s - s0, ft = t - t0;
    auto texel = [&](int32_t si, int32_t ti) {
        si = std::clamp(si, 0, l.w - 1);
        ti = std::clamp(ti, 0, l.h - 1);
        // Only the first byte of each texel is read, and that byte is used as the grey.
        return l.pixels[size_t(ti) * l.stride + size_t(si) * 3] / 255.0;
    };
    return (1 - ft) * ((1 - fs) * texel(s0, t0) + fs * texel(s0 + 1, t0)) +
           ft * ((1 - fs) * texel(s0, t0 + 1) + fs * texel(s0 + 1, t0 + 1));
}

// sRGB byte to linear light for all 256 values, built on the first call.
const double *luminance_table()
{
    static double table[256];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            table[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        made = true;
    }
    return table;
}

// Mean relative luminance of a frame over a layer's rectangle.
double mean_luminance(const std::vector<uint8_t> &frame, const PixelBox &b)
{
    double sum = 0.0;
    int64_t n = 0;
    // The box is clipped to the window, and a box wholly off screen gives 0.
    for (int32_t y = std::max(b.y0, 0); y <= std::min(b.y1, H - 1); ++y)
        for (int32_t x = std::max(b.x0, 0); x <= std::min(b.x1, W - 1); ++x, ++n)
            sum += srgb_luminance(&frame[(size_t(y) * W + x) * 3]);
    return n ? sum / double(n) : 0.0;
}

// Text and surroundings of one logo in a drawn frame; others are the boxes
// of the other logos on screen, whose pixels count for neither.
GreetingContrast measure_logo(const std::vector<uint8_t> &frame, const Logo &l, const PixelBox &box,
                              const std::vector<PixelBox> &others)
{
    // Three masks over the box. Clear is where both layers fall below CLEAR_GREY, ink is
    // everywhere else, and text is where both reach TEXT_GREY, so every text pixel is also ink.
    const int32_t bw = box.x1 - box.x0 + 1, bh = box.y1 - box.y0 + 1;
    std::vector<uint8_t> ink(size_t(bw) * bh), text(ink.size()), clear(ink.size());
    for (int32_t y = 0; y < bh; ++y)
        for (int32_t x = 0; x < bw; ++x) {
            const double g0 = layer_grey(l, 0, box.x0 + x, box.y0 + y), g1 = layer_grey(l, 1, box.x0 + x, box.y0 + y);
            const size_t i = size_t(y) * bw + x;
            clear[i] = std::max(g0, g1) < CLEAR_GREY;
            ink[i] = !clear[i];
            text[i] = std::min(g0, g1) >= TEXT_GREY;
        }
    // Near ink: within a disc of GREETING_SURROUND_PX, as rows of horizontal
    // runs whose half-widths follow the circle.
    const int32_t r = GREETING_SURROUND_PX;
    GreetingContrast c = {};
    double text_sum = 0.0, surround_sum = 0.0;
    for (int32_t y = 0; y < bh; ++y)
        for (int32_t x = 0; x < bw; ++x) {
            const size_t i = size_t(y) * bw + x;
            const uint8_t *p = &frame[(size_t(box.y0 + y) * W + box.x0 + x) * 3];
            // Text pixels are averaged as text and are never tested for the surround.
            if (text[i]) {
                text_sum += srgb_luminance(p);
                ++c.text_pixels;
                continue;
            }
            // Ink that is not text, such as anti-aliased edges or places where only one layer is
            // bright, counts for neither average.
            if (!clear[i]) continue;
            bool near = false;
            for (int32_t dy = -r; dy <= r && !near; ++dy) {
                const int32_t yy = y + dy;
                if (yy < 0 || yy >= bh) continue;
                // The half-width of the disc's row dy: with r = 5 and dy = 3 it is 4. The search
                // stops at the first ink pixel it finds.
                const int32_t half = int32_t(std::sqrt(double(r * r - dy * dy)));
                for (int32_t xx = std::max(0, x - half); xx <= std::min(bw - 1, x + half) && !near; ++xx)
                    near = ink[size_t(yy) * bw + xx];
            }
            if (!near) continue;
            bool elsewhere = false;
            // A surround pixel that falls inside another logo's box is left out of the average.
            for (const PixelBox &o : others) elsewhere = elsewhere || in_box(o, box.x0 + x, box.y0 + y);
            if (elsewhere) continue;
            surround_sum += srgb_luminance(p);
            ++c.surround_pixels;
        }
    c.text_luminance = c.text_pixels ? text_sum / c.text_pixels : 0.0;
    c.surround_luminance = c.surround_pixels ? surround_sum / c.surround_pixels : 0.0;
    // The 0.05 added to each luminance keeps the ratio finite over a black surround: text at 1.0
    // over a surround at 0.0 gives 21.
    c.contrast = (c.text_luminance + 0.05) / (c.surround_luminance + 0.05);
    return c;
}

// The boxes of the logos other than slot that touch the window at u.
std::vector<PixelBox> other_boxes(int32_t slot, double u)
{
    // Only boxes that touch the window, measured with the same margin as the logo's own box, are
    // kept.
    std::vector<PixelBox> out;
    for (int32_t i = 0; i < BLOB_GREETINGS; ++i) {
        if (i == slot) continue;
        const PixelBox b = logo_box(place_logo(i, u), GREETING_SURROUND_PX);
        if (touches_window(b)) out.push_back(b);
    }
    return out;
}

} // namespace

double srgb_luminance(const uint8_t *rgb)
{
    const double *lin = luminance_table();
    // Rec. 709 weights applied to the linear channels.
    return 0.2126 * lin[rgb[0]] + 0.7152 * lin[rgb[1]] + 0.0722 * lin[rgb[2]];
}

GreetingContrast greeting_contrast(const std::vector<uint8_t> &frame, int32_t slot, double scene_t)
{
    // The same scene time to u conversion that the survey loop uses, so the logos are placed
    // exactly as they were when their frame was chosen.
    const double u = 0.015 * scene_t;
    const Logo l = place_logo(slot, u);
    return measure_logo(frame, l, logo_box(l, GREETING_SURROUND_PX), other_boxes(slot, u));
}

std::vector<GreetingShot> greeting_survey(const KnobBank &start_knobs)
{
    // A background of -1 loses to any mean luminance, which is never below 0, so it marks a logo
    // that was never wholly on screen.
    std::vector<GreetingShot> shots(BLOB_GREETINGS);
    for (int32_t i = 0; i < BLOB_GREETINGS; ++i) {
        shots[i].slot = i;
        shots[i].key = blob_greeting_keys[i];
        shots[i].background = -1.0;
    }
    // Each replay_next gives the next position, and timeline_decide writes the global knob bank
    // just as a drawn frame would.
    replay_begin(start_knobs);
    std::vector<uint8_t> frame(REPLAY_FRAME_BYTES);
    bool seen_blob = false;
    for (;;) {
        const SongPosition pos = replay_next(nullptr);
        const SceneCall call = timeline_decide(pos, &knobs);
        // Frames before the blob section are skipped. The loop ends at the first other scene after
        // the blob section, or when playing is 0 before the blob section was ever reached.
        if (call.scene != SCENE_BLOB) {
            // The greetings fly in the blob section alone; later cut-aways to
            // the tube come long after the last logo has passed.
            if (seen_blob || pos.playing == 0) break;
            continue;
        }
        seen_blob = true;
        const double u = 0.015 * call.t;
        bool any = false;
        for (int32_t i = 0; i < BLOB_GREETINGS; ++i)
            any = any || inside_window(logo_box(place_logo(i, u), GREETING_SURROUND_PX));
        // Frames with no logo wholly in view are not drawn at all.
        if (!any) continue;
        // Only the blob mesh is drawn, in the same attribute bracket that timeline_frame puts
        // around a scene.
        glPushAttrib(SCENE_ATTRIB_MASK);
        blob_build_mesh(u);
        blob_mesh_draw(u);
        glPopAttrib();
        // glReadPixels returns rows bottom first, which matches the box and texel coordinates.
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
        for (int32_t i = 0; i < BLOB_GREETINGS; ++i) {
            const Logo l = place_logo(i, u);
            if (!inside_window(logo_box(l, GREETING_SURROUND_PX))) continue;
            // The background is layer 0's box without margin. Because the test is strict, the
            // earliest of equally bright frames is the one kept.
            const double behind = mean_luminance(frame, layer_box(l, 0, 0));
            if (behind > shots[i].background) {
                shots[i].background = behind;
                shots[i].pos = pos;
                shots[i].scene_t = call.t;
            }
        }
    }
    // A second pass redraws each chosen position through replay_draw and measures it there. A logo
    // never wholly on screen keeps an empty frame and a zeroed measurement.
    for (GreetingShot &s : shots) {
        if (s.background < 0.0) continue; // never wholly on screen
        s.frame.resize(REPLAY_FRAME_BYTES);
        replay_draw(s.pos, s.frame.data());
        s.box = logo_box(place_logo(s.slot, 0.015 * s.scene_t), GREETING_SURROUND_PX);
        s.measured = greeting_contrast(s.frame, s.slot, s.scene_t);
    }
    return shots;
}
