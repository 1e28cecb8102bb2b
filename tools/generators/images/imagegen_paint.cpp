// The painters of the image generator, one per recipe kind.
//
// Tileable surfaces (plasma, soft_gradient, haze) are built only from
// periodic_fbm evaluated at tile coordinates u, v in 0..1, and any domain
// warp adds a periodic offset, so the right edge continues into the left and
// the bottom into the top without a seam. Hard-edged drawings (gifts, shapes,
// sparkles) are painted at a multiple of the final size and box-filtered down,
// which anti-aliases every edge the same way on every build.
#include "tools/generators/images/imagegen_paint.h"

#include "tools/generators/images/image_text.h"
#include "tools/generators/images/imagegen_scene.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr int SUPERSAMPLE = 4;

double frac(double v) { return v - std::floor(v); }

// Colour at t in 0..1 along evenly spaced stops.
Rgb palette_at(const std::vector<Rgb> &stops, double t)
{
    if (stops.size() == 1) return stops[0];
    double f = clamp01(t) * (stops.size() - 1);
    size_t i = std::min(static_cast<size_t>(f), stops.size() - 2);
    return rgb_mix(stops[i], stops[i + 1], f - i);
}

std::vector<Rgb> colour_list(const Recipe &r, const char *field, size_t at_least)
{
    const RecipeLine *l = recipe_find(r, field);
    if (!l) recipe_fail(r, 0, field);
    if (l->args.size() < at_least) recipe_fail(r, l->line_no, "too few colours");
    std::vector<Rgb> out;
    for (size_t i = 0; i < l->args.size(); i++) out.push_back(recipe_arg_colour(r, *l, i));
    return out;
}

uint64_t seed_of(const Recipe &r) { return static_cast<uint64_t>(recipe_number_required(r, "seed")); }

// Non-repeating fbm over picture pixels: a periodic field whose period (1024
// pixels) is larger than any picture.
double plain_fbm(double x, double y, double cell_px, int octaves, uint64_t seed)
{
    int cells = std::max(1, static_cast<int>(std::lround(1024.0 / cell_px)));
    return periodic_fbm(x / 1024.0, y / 1024.0, cells, octaves, 0.5, seed);
}

// --- affine faces, polygons and ellipses on a supersampled canvas ------------

struct Face {
    double ox, oy, e1x, e1y, e2x, e2y;
};

// Face coordinates (s, t) of a point; true when it lies on the face.
bool face_local(const Face &f, double x, double y, double *s, double *t)
{
    double det = f.e1x * f.e2y - f.e1y * f.e2x;
    double dx = x - f.ox, dy = y - f.oy;
    *s = (dx * f.e2y - dy * f.e2x) / det;
    *t = (f.e1x * dy - f.e1y * dx) / det;
    return *s >= 0 && *s <= 1 && *t >= 0 && *t <= 1;
}

// Calls shade(s, t) for every sample of the big canvas on the face; the face
// is given in final-picture pixels.
template <typename Shade>
void paint_face(Canvas &big, const Face &f, Shade shade)
{
    double xs[4] = {f.ox, f.ox + f.e1x, f.ox + f.e2x, f.ox + f.e1x + f.e2x};
    double ys[4] = {f.oy, f.oy + f.e1y, f.oy + f.e2y, f.oy + f.e1y + f.e2y};
    int x0 = std::max(0, static_cast<int>(std::floor(*std::min_element(xs, xs + 4) * SUPERSAMPLE)));
    int x1 = std::min(big.w - 1, static_cast<int>(std::ceil(*std::max_element(xs, xs + 4) * SUPERSAMPLE)));
    int y0 = std::max(0, static_cast<int>(std::floor(*std::min_element(ys, ys + 4) * SUPERSAMPLE)));
    int y1 = std::min(big.h - 1, static_cast<int>(std::ceil(*std::max_element(ys, ys + 4) * SUPERSAMPLE)));
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            double s, t;
            if (face_local(f, (x + 0.5) / SUPERSAMPLE, (y + 0.5) / SUPERSAMPLE, &s, &t))
                canvas_at(big, x, y) = shade(s, t);
        }
}

struct Pt {
    double x, y;
};

bool inside_polygon(const std::vector<Pt> &poly, double x, double y)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Pt &a = poly[i], &b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

void fill_polygon(Canvas &big, const std::vector<Pt> &poly, Rgb colour)
{
    double minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9;
    for (const Pt &p : poly) {
        minx = std::min(minx, p.x);
        maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y);
        maxy = std::max(maxy, p.y);
    }
    int x0 = std::max(0, static_cast<int>(minx * SUPERSAMPLE)),
        x1 = std::min(big.w - 1, static_cast<int>(maxx * SUPERSAMPLE) + 1);
    int y0 = std::max(0, static_cast<int>(miny * SUPERSAMPLE)),
        y1 = std::min(big.h - 1, static_cast<int>(maxy * SUPERSAMPLE) + 1);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (inside_polygon(poly, (x + 0.5) / SUPERSAMPLE, (y + 0.5) / SUPERSAMPLE)) canvas_at(big, x, y) = colour;
}

// Replaces each sample inside a rotated ellipse by shade(q, ly, current),
// where q is the implicit value (0 at the centre, 1 on the rim), ly the local
// vertical position in -1..1 and current the sample's colour so far.
template <typename Shade>
void paint_ellipse(Canvas &big, double cx, double cy, double a, double b, double angle, Shade shade)
{
    double r = std::max(a, b);
    double c = std::cos(angle), s = std::sin(angle);
    int x0 = std::max(0, static_cast<int>((cx - r) * SUPERSAMPLE)),
        x1 = std::min(big.w - 1, static_cast<int>((cx + r) * SUPERSAMPLE) + 1);
    int y0 = std::max(0, static_cast<int>((cy - r) * SUPERSAMPLE)),
        y1 = std::min(big.h - 1, static_cast<int>((cy + r) * SUPERSAMPLE) + 1);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            double dx = (x + 0.5) / SUPERSAMPLE - cx, dy = (y + 0.5) / SUPERSAMPLE - cy;
            double lx = (dx * c + dy * s) / a, ly = (-dx * s + dy * c) / b;
            double q = lx * lx + ly * ly;
            if (q <= 1.0) canvas_at(big, x, y) = shade(q, ly, canvas_at(big, x, y));
        }
}

// --- gifts -----------------------------------------------------------------------

struct GiftBox {
    double x, y, w, h, dx, dy;
    Rgb paper, pattern_colour, ribbon;
    enum { PLAIN, DOTS, STRIPES } pattern;
};

Rgb gift_paper(const GiftBox &g, double a, double b)
{
    if (g.pattern == GiftBox::DOTS) {
        const double pitch = 11.0, radius = 2.4;
        double row = std::floor(b / pitch);
        double ax = a + (static_cast<int64_t>(row) % 2 ? pitch * 0.5 : 0.0);
        double du = frac(ax / pitch) - 0.5, dv = frac(b / pitch) - 0.5;
        if (std::hypot(du, dv) * pitch < radius) return g.pattern_colour;
    } else if (g.pattern == GiftBox::STRIPES) {
        if (frac((a + b) / 10.0) < 0.38) return g.pattern_colour;
    }
    return g.paper;
}

// Ribbon colour with a soft highlight along its middle; d is the signed
// distance from the ribbon's centre line, half its half-width.
Rgb ribbon_shade(Rgb ribbon, double d, double half)
{
    double k = 1.0 - std::fabs(d) / half;
    return rgb_mix(rgb_scale(ribbon, 0.86), rgb_mix(ribbon, Rgb{1, 1, 1}, 0.25), k);
}

Rgb face_light(Rgb c, double light)
{
    return light >= 1.0 ? rgb_mix(c, Rgb{1, 1, 1}, light - 1.0) : rgb_scale(c, light);
}

// Paper with a grain: a soft cloudy unevenness and fine fibres, from noise at
// the face's own coordinates (a, b in pixels of the face).
Rgb paper_grain(Rgb c, double a, double b, uint64_t seed)
{
    const double cloud = plain_fbm(a, b, 14.0, 2, seed);
    const double fibre = plain_fbm(a * 0.35, b * 2.4, 6.0, 2, seed + 3);
    return rgb_scale(c, 1.0 + 0.07 * cloud + 0.05 * fibre);
}

// Rounds a face's border off: near an edge the face turns, so it takes on
// some of the neighbouring face's light. d is the distance from the edge in
// pixels.
double edge_turn(double light, double neighbour, double d)
{
    const double k = 1.0 - smoothstep(0.0, 1.6, d);
    return light + 0.5 * k * (neighbour - light);
}

void paint_gift(Canvas &big, const GiftBox &g, uint64_t seed)
{
    const double rw = std::max(6.0, g.w * 0.13) * 0.5; // ribbon half-width
    const double depth = std::hypot(g.dx, g.dy);
    const double lid = g.h * 0.17;
    // Light from the upper left and in front: the lid brightest, the front
    // face lit, the right side in shade; each face a little brighter towards
    // the light and darker towards the floor.
    constexpr double TOP = 1.16, FRONT = 0.97, SIDE = 0.6;

    Face top{g.x, g.y, g.w, 0, g.dx, g.dy};
    paint_face(big, top, [&](double s, double t) {
        double a = s * g.w, b = t * depth;
        Rgb c = gift_paper(g, a, b * 1.6);
        double d1 = a - g.w * 0.5, d2 = b - depth * 0.5;
        if (std::fabs(d1) < rw) c = ribbon_shade(g.ribbon, d1, rw);
        if (std::fabs(d2) < rw) c = ribbon_shade(g.ribbon, d2, rw);
        double light = TOP - 0.06 * s + 0.04 * t;
        light = edge_turn(light, FRONT, (1 - t) * depth);
        light = edge_turn(light, SIDE, (1 - s) * g.w);
        return face_light(paper_grain(c, a, b, seed), light);
    });
    Face side{g.x + g.w, g.y, g.dx, g.dy, 0, g.h};
    paint_face(big, side, [&](double s, double t) {
        double a = s * depth, b = t * g.h;
        Rgb c = gift_paper(g, a * 1.6, b);
        double d = a - depth * 0.5;
        if (std::fabs(d) < rw) c = ribbon_shade(g.ribbon, d, rw);
        double light = SIDE + 0.08 * (1 - s) - 0.1 * t;
        if (b >= lid && b < lid + 1.2) light *= 0.78;       // the lid's shadow line
        light *= 0.8 + 0.2 * smoothstep(0.0, 7.0, g.h - b); // the floor's shade
        light = edge_turn(light, TOP, b);
        light = edge_turn(light, FRONT, a);
        return face_light(paper_grain(c, a + 91.0, b, seed), light);
    });
    Face front{g.x, g.y, g.w, 0, 0, g.h};
    paint_face(big, front, [&](double s, double t) {
        double a = s * g.w, b = t * g.h;
        Rgb c = gift_paper(g, a, b);
        double d = a - g.w * 0.5;
        if (std::fabs(d) < rw) c = ribbon_shade(g.ribbon, d, rw);
        double light = FRONT + 0.06 * (1 - s) - 0.12 * t + (b < lid ? 0.05 : 0.0);
        if (b >= lid && b < lid + 1.4) light *= 0.76;         // the lid's shadow line
        light *= 0.78 + 0.22 * smoothstep(0.0, 8.0, g.h - b); // the floor's shade
        light = edge_turn(light, TOP, b);
        light = edge_turn(light, SIDE, (1 - s) * g.w);
        return face_light(paper_grain(c, a, b + 57.0, seed), light);
    });

    // The bow sits where the two ribbons cross on the lid.
    const double bx = g.x + g.w * 0.5 + g.dx * 0.5, by = g.y + g.dy * 0.5;
    const double len = g.w * 0.27;
    Rgb tail = rgb_scale(g.ribbon, 0.82);
    for (int side_sign = -1; side_sign <= 1; side_sign += 2) {
        double sx = side_sign;
        fill_polygon(big,
                     {{bx - 1.5 * sx, by},
                      {bx + 2.5 * sx, by},
                      {bx + sx * 0.55 * len, by + 0.95 * len},
                      {bx + sx * 0.38 * len, by + 0.80 * len},
                      {bx + sx * 0.22 * len, by + 0.98 * len}},
                     tail);
    }
    for (int side_sign = -1; side_sign <= 1; side_sign += 2) {
        double cx = bx + side_sign * 0.52 * len, cy = by - 0.30 * len;
        double angle = side_sign * -0.45;
        paint_ellipse(big, cx, cy, 0.58 * len, 0.34 * len, angle, [&](double q, double ly, Rgb) {
            if (q > 0.80) return rgb_scale(g.ribbon, 0.62 + 0.2 * (1.0 - q));
            // Satin: a gloss along the loop's upper curve.
            const double gloss = std::exp(-18.0 * (ly + 0.35) * (ly + 0.35)) * (1.0 - q);
            return face_light(g.ribbon, 1.1 - 0.24 * (ly + 1.0) + 0.35 * gloss);
        });
        paint_ellipse(big, cx - side_sign * 0.08 * len, cy + 0.03 * len, 0.30 * len, 0.12 * len, angle,
                      [&](double, double, Rgb) { return rgb_scale(g.ribbon, 0.45); });
    }
    paint_ellipse(big, bx, by - 0.06 * len, 0.2 * len, 0.17 * len, 0.0, [&](double q, double, Rgb) {
        return q > 0.7 ? rgb_scale(g.ribbon, 0.6) : face_light(g.ribbon, 1.05);
    });
}

Canvas paint_gifts(const Recipe &r)
{
    Canvas big = canvas_make(r.width * SUPERSAMPLE, r.height * SUPERSAMPLE, Rgb{1, 1, 1});
    std::vector<GiftBox> boxes;
    for (const RecipeLine *l : recipe_all(r, "box")) {
        if (l->args.size() != 10) recipe_fail(r, l->line_no, "box needs 10 values");
        GiftBox g;
        g.x = recipe_arg_number(r, *l, 0);
        g.y = recipe_arg_number(r, *l, 1);
        g.w = recipe_arg_number(r, *l, 2);
        g.h = recipe_arg_number(r, *l, 3);
        g.dx = recipe_arg_number(r, *l, 4);
        g.dy = recipe_arg_number(r, *l, 5);
        g.paper = recipe_arg_colour(r, *l, 6);
        const std::string &p = l->args[7];
        if (p == "dots") g.pattern = GiftBox::DOTS;
        else if (p == "stripes") g.pattern = GiftBox::STRIPES;
        else if (p == "plain") g.pattern = GiftBox::PLAIN;
        else recipe_fail(r, l->line_no, "pattern must be dots, stripes or plain");
        g.pattern_colour = recipe_arg_colour(r, *l, 8);
        g.ribbon = recipe_arg_colour(r, *l, 9);
        boxes.push_back(g);
    }
    if (boxes.empty()) recipe_fail(r, 0, "no box");

    // Shadows on the floor: each box's footprint cast a little to the right,
    // away from the light, and softened, over a darker line where the box
    // stands.
    Mask cast = mask_make(big.w, big.h), contact = mask_make(big.w, big.h);
    for (const GiftBox &g : boxes) {
        const double fy = g.y + g.h; // the front edge on the floor
        for (int y = 0; y < big.h; y++)
            for (int x = 0; x < big.w; x++) {
                const double px = (x + 0.5) / SUPERSAMPLE, py = (y + 0.5) / SUPERSAMPLE;
                // The bottom's parallelogram, 0 at the front edge and 1 at the
                // back, pushed right by the shadow's throw.
                const double back = (fy - py) / -g.dy;
                const double throw_x = 5.0 + 3.0 * back;
                if (back >= -0.1 && back <= 1.0 && px >= g.x + g.dx * back + 2.0 &&
                    px <= g.x + g.w + g.dx * back + throw_x)
                    cast.a[static_cast<size_t>(y) * big.w + x] = 1.0;
                if (std::fabs(py - fy) < 1.2 && px >= g.x && px <= g.x + g.w + 2.0)
                    contact.a[static_cast<size_t>(y) * big.w + x] = 1.0;
            }
    }
    canvas_blend(big, mask_blur(cast, 2 * SUPERSAMPLE), 0, 0, recipe_colour(r, "shadow"));
    canvas_blend(big, mask_blur(contact, SUPERSAMPLE), 0, 0, rgb_scale(recipe_colour(r, "shadow"), 0.7));

    const uint64_t seed = seed_of(r);
    for (size_t i = 0; i < boxes.size(); i++) paint_gift(big, boxes[i], seed + 17 * i);
    return canvas_downsample(big, SUPERSAMPLE);
}

// --- lit lettering on white (the title's logo and caption) -------------------

// Letters as solid things standing on a white ground, lit from the upper
// left: a face coloured by a gradient from the top of the ink to its bottom,
// grained and bevelled; behind it an extrusion running down and to the right,
// shading from side_near to side_far; under all a soft shadow on the ground.
struct LitLetters {
    std::vector<Rgb> face;
    Rgb side_near, side_far;
    int depth = 0; // extrusion, pixels down and to the right
    Rgb shadow;
    int shadow_dx = 0, shadow_dy = 0, shadow_blur = 1;
    int bevel_radius = 1;
    double bevel_strength = 4.0;
    double grain = 0.0; // amplitude of the face's brushed grain
    uint64_t seed = 0;
};

LitLetters lit_letters_of(const Recipe &r)
{
    LitLetters s;
    s.face = colour_list(r, "face", 1);
    const RecipeLine *side = recipe_find(r, "extrusion");
    if (!side || side->args.size() != 3)
        recipe_fail(r, side ? side->line_no : 0, "extrusion needs a depth and two colours");
    s.depth = static_cast<int>(recipe_arg_number(r, *side, 0));
    s.side_near = recipe_arg_colour(r, *side, 1);
    s.side_far = recipe_arg_colour(r, *side, 2);
    const RecipeLine *shadow = recipe_find(r, "shadow");
    if (!shadow || shadow->args.size() != 4)
        recipe_fail(r, shadow ? shadow->line_no : 0, "shadow needs a colour, dx, dy and blur");
    s.shadow = recipe_arg_colour(r, *shadow, 0);
    s.shadow_dx = static_cast<int>(recipe_arg_number(r, *shadow, 1));
    s.shadow_dy = static_cast<int>(recipe_arg_number(r, *shadow, 2));
    s.shadow_blur = static_cast<int>(recipe_arg_number(r, *shadow, 3));
    const RecipeLine *bevel = recipe_find(r, "bevel");
    if (!bevel || bevel->args.size() != 2)
        recipe_fail(r, bevel ? bevel->line_no : 0, "bevel needs a radius and a strength");
    s.bevel_radius = static_cast<int>(recipe_arg_number(r, *bevel, 0));
    s.bevel_strength = recipe_arg_number(r, *bevel, 1);
    s.grain = recipe_number(r, "grain", 0.0);
    s.seed = static_cast<uint64_t>(recipe_number(r, "seed", 1));
    return s;
}

// Paints the letters of mask m (canvas-sized) onto c.
void paint_lit_letters(Canvas &c, const Mask &m, const LitLetters &s)
{
    // The solid: the face pushed back step by step.
    Mask solid = m;
    for (int k = 1; k <= s.depth; k++) {
        Mask step = mask_shift(m, k, k);
        for (size_t i = 0; i < solid.a.size(); i++) solid.a[i] = std::max(solid.a[i], step.a[i]);
    }
    canvas_blend(c, mask_blur(mask_shift(solid, s.shadow_dx, s.shadow_dy), s.shadow_blur), 0, 0, s.shadow);
    for (int k = s.depth; k >= 1; k--)
        canvas_blend(c, mask_shift(m, k, k), 0, 0,
                     rgb_mix(s.side_near, s.side_far, double(k - 1) / std::max(1, s.depth - 1)));

    int x0, y0, x1, y1;
    if (!mask_bounds(m, 0.3, &x0, &y0, &x1, &y1)) return;
    const Mask lit = mask_emboss(m, s.bevel_radius, s.bevel_strength);
    const Mask inner = mask_erode(m, 1.0);
    for (int y = 0; y < c.h; y++) {
        const Rgb base = palette_at(s.face, double(y - y0) / std::max(1, y1 - y0));
        for (int x = 0; x < c.w; x++) {
            const size_t i = static_cast<size_t>(y) * c.w + x;
            if (m.a[i] <= 0) continue;
            // Brushed across, as metal or lacquer is.
            const double grain = s.grain * plain_fbm(x * 0.2, y * 3.0, 20.0, 3, s.seed);
            const double e = lit.a[i];
            Rgb col = rgb_scale(base, (0.62 + 0.76 * e) * (1.0 + grain));
            if (e > 0.6) col = rgb_mix(col, Rgb{1, 1, 1}, std::min(0.7, 1.6 * (e - 0.6)));
            // A fine dark rim keeps the face apart from its own extrusion.
            col = rgb_scale(col, 1.0 - 0.35 * clamp01(m.a[i] - inner.a[i]));
            canvas_at(c, x, y) = rgb_mix(canvas_at(c, x, y), col, m.a[i]);
        }
    }
}

// --- caption -----------------------------------------------------------------

Canvas paint_caption(const RecipeBook &book, const Recipe &r)
{
    Canvas c = canvas_make(r.width, r.height, Rgb{1, 1, 1});
    const int margin = static_cast<int>(recipe_number(r, "margin", 1));
    const LitLetters look = lit_letters_of(r);
    void *font = text_open_font(recipe_font_path(book, r, "font"));
    TextStyle ts;
    ts.tracking = recipe_number(r, "tracking", 0.0);
    // Room at the right and bottom for the extrusion or the shadow, whichever
    // reaches further (a blur of radius b spreads 3b pixels), so the border
    // stays white.
    const int reach_x = std::max(look.depth, look.shadow_dx + 3 * look.shadow_blur);
    const int reach_y = std::max(look.depth, look.shadow_dy + 3 * look.shadow_blur);
    const int room_w = r.width - 2 * margin - reach_x, room_h = r.height - 2 * margin - reach_y;
    Mask text = text_fit(font, recipe_text(r, "text").c_str(), room_w, room_h, ts);
    Mask m = mask_place(text, r.width, r.height, margin + (room_w - text.w) / 2, margin + (room_h - text.h) / 2);
    paint_lit_letters(c, m, look);
    return c;
}

// --- glyph atlas --------------------------------------------------------------

// The printable ASCII characters, 32 to 126, each in a cell of its own, 16
// cells a row from the top left: white coverage on black. Every glyph sits on
// the same baseline, `baseline` pixels below its cell's top, its pen at the
// cell's left edge, so that a line of them set cell by cell reads as text.
Canvas paint_glyphs(const RecipeBook &book, const Recipe &r)
{
    Canvas c = canvas_make(r.width, r.height, Rgb{0, 0, 0});
    void *font = text_open_font(recipe_font_path(book, r, "font"));
    const double size = recipe_number_required(r, "size");
    const RecipeLine *cell = recipe_find(r, "cell");
    if (!cell) recipe_fail(r, 0, "a glyph atlas needs a cell line: width height baseline");
    const int cw = static_cast<int>(recipe_arg_number(r, *cell, 0));
    const int ch = static_cast<int>(recipe_arg_number(r, *cell, 1));
    const int baseline = static_cast<int>(recipe_arg_number(r, *cell, 2));
    if (16 * cw > r.width || 6 * ch > r.height) recipe_fail(r, cell->line_no, "95 cells do not fit the picture");
    TextStyle ts;
    ts.uncropped = true;
    const int s = static_cast<int>(std::ceil(size));
    for (int code = 32; code < 127; ++code) {
        const char text[2] = {static_cast<char>(code), 0};
        const Mask m = text_render(font, text, size, ts);
        const int x0 = (code - 32) % 16 * cw, y0 = (code - 32) / 16 * ch;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                const double a = mask_get(m, s + x, 2 * s - baseline + y);
                canvas_at(c, x0 + x, y0 + y) = Rgb{a, a, a};
            }
    }
    return c;
}

// --- flat shapes -------------------------------------------------------------

Canvas paint_shapes(const Recipe &r)
{
    Canvas big = canvas_make(r.width * SUPERSAMPLE, r.height * SUPERSAMPLE, recipe_colour(r, "ground"));
    auto rect = [&](double x0, double y0, double x1, double y1, Rgb col) {
        fill_polygon(big, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, col);
    };
    for (const RecipeLine &l : r.lines) {
        auto num = [&](size_t i) { return recipe_arg_number(r, l, i); };
        if (l.field == "rect") {
            rect(num(0), num(1), num(2), num(3), recipe_arg_colour(r, l, 4));
        } else if (l.field == "disc") {
            Rgb col = recipe_arg_colour(r, l, 3);
            paint_ellipse(big, num(0), num(1), num(2), num(2), 0.0, [&](double, double, Rgb) { return col; });
        } else if (l.field == "ring") {
            Rgb col = recipe_arg_colour(r, l, 4);
            double inner = (num(2) - num(3)) / num(2);
            paint_ellipse(big, num(0), num(1), num(2), num(2), 0.0,
                          [&](double q, double, Rgb current) { return q >= inner * inner ? col : current; });
        } else if (l.field == "poly") {
            if (l.args.size() < 7 || l.args.size() % 2 == 0)
                recipe_fail(r, l.line_no, "poly needs x y pairs and a colour");
            std::vector<Pt> pts;
            for (size_t i = 0; i + 1 < l.args.size(); i += 2) pts.push_back({num(i), num(i + 1)});
            fill_polygon(big, pts, recipe_arg_colour(r, l, l.args.size() - 1));
        } else if (l.field == "stripes") {
            double x0 = num(0), y0 = num(1), x1 = num(2), y1 = num(3);
            int count = static_cast<int>(num(4));
            if (count < 1) recipe_fail(r, l.line_no, "stripes needs a positive count");
            double pitch = (y1 - y0) / count;
            for (int i = 0; i < count; i++)
                rect(x0, y0 + i * pitch, x1, y0 + (i + 0.55) * pitch, recipe_arg_colour(r, l, 5));
        } else if (l.field != "kind" && l.field != "ground") {
            recipe_fail(r, l.line_no, "unknown shape");
        }
    }
    return canvas_downsample(big, SUPERSAMPLE);
}

// --- tileable surfaces -------------------------------------------------------

Canvas paint_plasma(const Recipe &r)
{
    uint64_t seed = seed_of(r);
    int cells = static_cast<int>(recipe_number_required(r, "cells"));
    int octaves = static_cast<int>(recipe_number_required(r, "octaves"));
    double warp = recipe_number_required(r, "warp"), cycles = recipe_number_required(r, "cycles");
    double mottle = recipe_number_required(r, "mottle");
    std::vector<Rgb> palette = colour_list(r, "palette", 2);
    Canvas c = canvas_make(r.width, r.height, Rgb{});
    for (int y = 0; y < r.height; y++)
        for (int x = 0; x < r.width; x++) {
            double u = (x + 0.5) / r.width, v = (y + 0.5) / r.height;
            double wu = periodic_fbm(u, v, cells, 3, 0.5, seed + 11);
            double wv = periodic_fbm(u, v, cells, 3, 0.5, seed + 23);
            double n = periodic_fbm(u + warp * wu, v + warp * wv, cells, octaves, 0.5, seed);
            double spots = periodic_fbm(u, v, cells * 4, 3, 0.55, seed + 37);
            Rgb col = palette_at(palette, frac(0.5 + n * cycles));
            canvas_at(c, x, y) = rgb_scale(col, 1.0 + mottle * spots);
        }
    return c;
}

Canvas paint_soft_gradient(const Recipe &r)
{
    uint64_t seed = seed_of(r);
    int cells = static_cast<int>(recipe_number_required(r, "cells"));
    int octaves = static_cast<int>(recipe_number_required(r, "octaves"));
    double sharpness = recipe_number_required(r, "sharpness");
    std::vector<Rgb> colours = colour_list(r, "colours", 2);
    Canvas c = canvas_make(r.width, r.height, Rgb{});
    for (int y = 0; y < r.height; y++)
        for (int x = 0; x < r.width; x++) {
            double u = (x + 0.5) / r.width, v = (y + 0.5) / r.height;
            // A soft maximum over one noise field per colour: each colour owns
            // the areas where its field is highest, blending smoothly at borders.
            Rgb sum{};
            double total = 0;
            for (size_t i = 0; i < colours.size(); i++) {
                double wgt = std::exp(sharpness * periodic_fbm(u, v, cells, octaves, 0.5, seed + 101 * i));
                sum = Rgb{sum.r + colours[i].r * wgt, sum.g + colours[i].g * wgt, sum.b + colours[i].b * wgt};
                total += wgt;
            }
            canvas_at(c, x, y) = rgb_scale(sum, 1.0 / total);
        }
    return c;
}

Canvas paint_haze(const Recipe &r)
{
    uint64_t seed = seed_of(r);
    int cells = static_cast<int>(recipe_number_required(r, "cells"));
    int octaves = static_cast<int>(recipe_number_required(r, "octaves"));
    double warp = recipe_number_required(r, "warp");
    double low = recipe_number_required(r, "low"), high = recipe_number_required(r, "high");
    double level = recipe_number_required(r, "level");
    Canvas c = canvas_make(r.width, r.height, Rgb{});
    for (int y = 0; y < r.height; y++)
        for (int x = 0; x < r.width; x++) {
            double u = (x + 0.5) / r.width, v = (y + 0.5) / r.height;
            double qu = periodic_fbm(u, v, cells, 4, 0.5, seed + 1);
            double qv = periodic_fbm(u, v, cells, 4, 0.5, seed + 2);
            double n = periodic_fbm(u + warp * qu, v + warp * qv, cells, octaves, 0.55, seed);
            // Where the warped field rises above the low threshold it turns
            // into smoke; the warp drags it out into curling strands, and a
            // finer ridged layer adds threads inside the strands.
            double smoke = smoothstep(low, high, n);
            double threads = 1.0 - std::fabs(periodic_fbm(u + warp * qv, v + warp * qu, cells * 4, 3, 0.5, seed + 4));
            double fog = smoothstep(low - 0.3, high, n);
            double g = level * std::pow(smoke, 1.5) * (0.55 + 0.45 * threads * threads) + 0.1 * fog;
            canvas_at(c, x, y) = Rgb{g, g, g};
        }
    return c;
}

// --- lettering ---------------------------------------------------------------

TextStyle text_style_of(const Recipe &r)
{
    TextStyle s;
    s.shear = recipe_number(r, "shear", 0.0);
    s.tracking = recipe_number(r, "tracking", 0.0);
    return s;
}

Mask centred(const Mask &m, int w, int h) { return mask_place(m, w, h, (w - m.w) / 2, (h - m.h) / 2); }

Canvas paint_wood_lettering(const RecipeBook &book, const Recipe &r)
{
    int margin = static_cast<int>(recipe_number(r, "margin", 8));
    void *font = text_open_font(recipe_font_path(book, r, "font"));
    Mask text =
        text_fit(font, recipe_text(r, "text").c_str(), r.width - 2 * margin, r.height - 2 * margin, text_style_of(r));
    Mask m = centred(text, r.width, r.height);
    uint64_t seed = seed_of(r);
    Rgb light = recipe_colour(r, "light"), dark = recipe_colour(r, "dark");
    double ring_px = r.height / recipe_number_required(r, "rings");
    Mask emboss = mask_emboss(m, 2, recipe_number_required(r, "bevel"));
    Mask inner = mask_erode(m, 2.0);

    Canvas c = canvas_make(r.width, r.height, Rgb{});
    // Plank grain: growth rings of a log whose axis runs along the plank,
    // cut slightly off-centre, so the rings show as long stretched arches.
    const double axis_x = r.width * 0.42, axis_y = r.height * 1.7, stretch = 7.0;
    for (int y = 0; y < r.height; y++)
        for (int x = 0; x < r.width; x++) {
            double cover = m.a[static_cast<size_t>(y) * r.width + x];
            if (cover <= 0) continue;
            double dx = (x - axis_x) / stretch, dy = y - axis_y;
            // Growth varies from year to year: a slow noise bends the rings and
            // a second one stretches or squeezes their spacing.
            double radius = std::sqrt(dx * dx + dy * dy) + 16.0 * plain_fbm(x, y, 140.0, 4, seed);
            double ring = frac(radius / ring_px * (1.0 + 0.25 * plain_fbm(x, y, 300.0, 2, seed + 9)));
            double late = smoothstep(0.55, 0.9, ring) * (1.0 - smoothstep(0.9, 1.0, ring));
            double fibre = plain_fbm(x * 0.08, y * 2.5, 16.0, 2, seed + 5);
            Rgb wood = rgb_mix(light, dark, 0.15 + 0.75 * late);
            wood = rgb_scale(wood, 0.88 + 0.22 * fibre);
            // Lit but never dark at the edge: the scene adds the picture to a
            // darkened meadow, so a dark rim would only read as a smudge
            // around the letters, while a pale one gives them a clean edge.
            double lit = 0.7 + 0.8 * emboss.a[static_cast<size_t>(y) * r.width + x];
            double rim = cover - inner.a[static_cast<size_t>(y) * r.width + x];
            wood = rgb_mix(rgb_scale(wood, lit), rgb_scale(light, 1.2), 0.6 * clamp01(rim));
            canvas_at(c, x, y) = rgb_scale(wood, cover);
        }
    return c;
}

// Greeting logos are grey-only: every style is a grey level per pixel.
Canvas grey_canvas(const Mask &v)
{
    Canvas c = canvas_make(v.w, v.h, Rgb{});
    for (size_t i = 0; i < v.a.size(); i++) {
        double g = clamp01(v.a[i]);
        c.px[i] = Rgb{g, g, g};
    }
    return c;
}

Canvas paint_lettering(const RecipeBook &book, const Recipe &r)
{
    const std::string style = recipe_text(r, "style");
    void *font = text_open_font(recipe_font_path(book, r, "font"));
    const std::string text = recipe_text(r, "text");
    TextStyle ts = text_style_of(r);
    const int w = r.width, h = r.height;
    // Room that each style's decoration needs beyond the letters themselves.
    int pad = 2;
    if (style == "glow") pad = 8;
    else if (style == "shadow") pad = 6;
    else if (style == "outline" || style == "chrome") pad = 3;
    else if (style == "framed") pad = 7;
    pad = static_cast<int>(recipe_number(r, "margin", pad));

    if (style == "pixel") {
        // One-bit glyphs blown up into a dot matrix with dark seams.
        const int k = h >= 40 ? 3 : 2;
        ts.mono = true;
        Mask small = text_fit(font, text.c_str(), (w - 2 * pad) / k, (h - 2 * pad) / k, ts);
        Mask big = mask_make(small.w * k, small.h * k);
        for (int y = 0; y < big.h; y++)
            for (int x = 0; x < big.w; x++) {
                double seam = (x % k == k - 1 || y % k == k - 1) ? 0.3 : 1.0;
                big.a[static_cast<size_t>(y) * big.w + x] = mask_get(small, x / k, y / k) * seam;
            }
        return grey_canvas(centred(big, w, h));
    }

    Mask m = centred(text_fit(font, text.c_str(), w - 2 * pad, h - 2 * pad, ts), w, h);
    Mask v = mask_make(w, h);
    int bx0 = 0, by0 = 0, bx1 = w - 1, by1 = h - 1;
    mask_bounds(m, 0.3, &bx0, &by0, &bx1, &by1);
    auto rel_y = [&](int y) { return clamp01(double(y - by0) / std::max(1, by1 - by0)); };

    if (style == "plain") {
        v = m;
    } else if (style == "bevel") {
        Mask e = mask_emboss(m, 1, 5.0);
        for (size_t i = 0; i < v.a.size(); i++) v.a[i] = m.a[i] * (0.3 + 1.1 * e.a[i]);
    } else if (style == "glow") {
        Mask halo = mask_blur(mask_dilate(m, 0.5), 2);
        for (size_t i = 0; i < v.a.size(); i++) v.a[i] = std::max(m.a[i], 0.75 * halo.a[i]);
    } else if (style == "shadow") {
        Mask s = mask_shift(mask_blur(m, 1), 2, 2);
        for (size_t i = 0; i < v.a.size(); i++) v.a[i] = m.a[i] + (1 - m.a[i]) * 0.5 * s.a[i];
    } else if (style == "stripes") {
        const int period = std::max(3, (by1 - by0 + 1) / 8);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                double band = ((y - by0) % period + period) % period == period - 1 ? 0.25 : 1.0;
                size_t i = static_cast<size_t>(y) * w + x;
                v.a[i] = m.a[i] * band * (1.0 - 0.35 * rel_y(y));
            }
    } else if (style == "inline") {
        // Solid letters with a dark line engraved just inside their edge.
        Mask near = mask_erode(m, 0.6), far = mask_erode(m, 1.3);
        for (size_t i = 0; i < v.a.size(); i++) v.a[i] = m.a[i] * (1.0 - 0.8 * clamp01(near.a[i] - far.a[i]));
    } else if (style == "outline") {
        Mask outer = mask_dilate(m, 1.5), hole = mask_erode(m, 0.8);
        for (size_t i = 0; i < v.a.size(); i++) v.a[i] = outer.a[i] * (1.0 - hole.a[i]);
    } else if (style == "chrome") {
        // Sky above the horizon line, ground below it, and a bright rim.
        Mask rim = mask_dilate(m, 0.6);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                double t = rel_y(y);
                double g = t < 0.5 ? 1.0 - 0.9 * t : 0.3 + 1.2 * (t - 0.5);
                size_t i = static_cast<size_t>(y) * w + x;
                v.a[i] = std::max(m.a[i] * g, (rim.a[i] - m.a[i]) * 0.95);
            }
    } else if (style == "framed") {
        v = m;
        for (int y = 2; y < h - 2; y++)
            for (int x = 2; x < w - 2; x++)
                if (x < 4 || y < 4 || x >= w - 4 || y >= h - 4) v.a[static_cast<size_t>(y) * w + x] = 1.0;
    } else {
        recipe_fail(r, recipe_find(r, "style")->line_no, "unknown lettering style");
    }
    return grey_canvas(v);
}

// --- the title logo ----------------------------------------------------------

Canvas paint_title_logo(const RecipeBook &book, const Recipe &r)
{
    const int w = r.width, h = r.height;
    Canvas c = canvas_make(w, h, Rgb{1, 1, 1});
    const RecipeLine *box = recipe_find(r, "box");
    if (!box) recipe_fail(r, 0, "missing box");
    int bx = static_cast<int>(recipe_arg_number(r, *box, 0)), by = static_cast<int>(recipe_arg_number(r, *box, 1));
    int bw = static_cast<int>(recipe_arg_number(r, *box, 2)), bh = static_cast<int>(recipe_arg_number(r, *box, 3));

    void *font = text_open_font(recipe_font_path(book, r, "font"));
    Mask text = text_fit(font, recipe_text(r, "text").c_str(), bw, bh, text_style_of(r));
    Mask m = mask_place(text, w, h, bx + (bw - text.w) / 2, by + (bh - text.h) / 2);
    paint_lit_letters(c, m, lit_letters_of(r));

    if (const RecipeLine *tb = recipe_find(r, "tagline_box")) {
        void *tfont = text_open_font(recipe_font_path(book, r, "tagline_font"));
        int tx = static_cast<int>(recipe_arg_number(r, *tb, 0)), ty = static_cast<int>(recipe_arg_number(r, *tb, 1));
        int tw = static_cast<int>(recipe_arg_number(r, *tb, 2)), th = static_cast<int>(recipe_arg_number(r, *tb, 3));
        TextStyle spaced;
        spaced.tracking = 0.12;
        Mask tag = text_fit(tfont, recipe_text(r, "tagline").c_str(), tw, th, spaced);
        Mask placed = mask_place(tag, w, h, tx + (tw - tag.w) / 2, ty + (th - tag.h) / 2);
        // Raised a little off the ground: a soft grey shadow below and right.
        canvas_blend(c, mask_blur(mask_shift(placed, 1, 2), 1), 0, 0, recipe_colour(r, "tagline_shadow"));
        canvas_blend(c, placed, 0, 0, recipe_colour(r, "tagline_ink"));
    }
    return c;
}

} // namespace

Canvas paint_picture(const RecipeBook &book, const Recipe &r)
{
    const std::string kind = recipe_text(r, "kind");
    Canvas c;
    if (kind == "gifts") c = paint_gifts(r);
    else if (kind == "caption") c = paint_caption(book, r);
    else if (kind == "shapes") c = paint_shapes(r);
    else if (kind == "plasma") c = paint_plasma(r);
    else if (kind == "soft_gradient") c = paint_soft_gradient(r);
    else if (kind == "haze") c = paint_haze(r);
    else if (kind == "wood_lettering") c = paint_wood_lettering(book, r);
    else if (kind == "lettering") c = paint_lettering(book, r);
    else if (kind == "title_logo") c = paint_title_logo(book, r);
    else if (kind == "glyphs") c = paint_glyphs(book, r);
    else if (!paint_scene_picture(r, kind, &c)) recipe_fail(r, recipe_find(r, "kind")->line_no, "unknown kind");
    if (c.w != r.width || c.h != r.height) recipe_fail(r, 0, "painter produced the wrong size");
    return c;
}
