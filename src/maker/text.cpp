// The text options, their checks and the layout of the text into glyph regions.
#include "maker/text.hpp"

#include "common/text.hpp"
#include "common/trig.hpp"
#include "maker/input.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace maker::text {
namespace {

using common::Json;
using contours::Point;
using contours::Region;
using contours::Ring;

constexpr std::array<const char*, 16> kKeys = {"s",     "font",    "size",   "unit",   "side",   "gap",
                                                "track", "lineGap", "textH",  "plateOn", "plateW", "plateH",
                                                "curve", "offX",    "offY",   "plateSmooth"};
constexpr std::array<const char*, 11> kNumbers = {"size",  "gap",    "track", "lineGap", "curve",      "textH",
                                                   "plateW", "plateH", "offX",  "offY",    "plateSmooth"};
struct Range {
    const char* key;
    double fallback, min, max;
};
constexpr std::array<Range, 7> kRanges = {{{"size", 8, 2, 40},
                                           {"track", 0, -15, 60},
                                           {"lineGap", 1.15, 0.5, 3},
                                           {"gap", 0, -8, 20},
                                           {"textH", 1.2, 0.2, 6},
                                           {"plateW", 1.2, 0.3, 6},
                                           {"plateH", 2, 0.6, 8}}};
// Only the script's build takes these away from zero; the native one has refused them before.
constexpr std::array<Range, 4> kScriptRanges = {{{"curve", 0, -100, 100},
                                                 {"offX", 0, -400, 400},
                                                 {"offY", 0, -400, 400},
                                                 {"plateSmooth", 0, 0, 4}}};

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool is_string(const Json& object, std::string_view key, std::string_view value) {
    const Json* m = member(object, key);
    return m != nullptr && m->is_string() && m->get_ref<const std::string&>() == value;
}

std::size_t utf16_units(const std::vector<char32_t>& chars) {
    std::size_t n = 0;
    for (char32_t c : chars) n += c > 0xFFFF ? 2 : 1;
    return n;
}

// The derived sizes and the lines of the normalised text, their glyphs not yet looked up.
Result<Layout> prepared(const glyphs::Face& face, const Options& options) {
    Layout lay;
    lay.scale = options.size_mm / face.units_per_em();
    lay.tolerance = std::min(0.0025 * options.size_mm, 0.02);
    auto normal = common::text::nfc(options.s);
    if (!normal) return fail(kInvalidText);
    auto chars = common::text::decode(*normal);
    if (!chars) return fail(kInvalidText);
    lay.lines.emplace_back();
    for (char32_t c : *chars) {
        if (c == U'\n')
            lay.lines.emplace_back();
        else
            lay.lines.back().chars.push_back(c);
    }
    return lay;
}

// The characters of the whole text the font has no glyph for, each once in the order typed: the
// answer names them, so that the page can tell the user which ones another font must have.
std::string missing_glyphs(const glyphs::Face& face, const Layout& lay) {
    std::vector<char32_t> seen;
    std::string missing;
    for (const Line& line : lay.lines)
        for (char32_t c : line.chars)
            if (face.glyph_index(c) == 0 && std::find(seen.begin(), seen.end(), c) == seen.end()) {
                seen.push_back(c);
                missing += common::text::encode(c);
            }
    return std::string(kUnsupportedGlyph) + ": " + missing;
}

std::optional<std::string> map_line(const glyphs::Face& face, const Layout& lay, double tracking, Line& line) {
    for (char32_t c : line.chars) {
        const std::uint32_t glyph = face.glyph_index(c);
        if (glyph == 0) return missing_glyphs(face, lay);
        const double step = face.advance(glyph).value_or(0) * lay.scale + tracking;
        line.glyphs.push_back(glyph);
        line.steps.push_back(step);
        line.width += step;
    }
    return std::nullopt;
}

// Index of the first finished contour equal to the ring; the count when there is none.
std::size_t position(const std::vector<Ring>& finished, const Ring& ring) {
    auto it = std::find(finished.begin(), finished.end(), ring);
    return static_cast<std::size_t>(it - finished.begin());
}

Result<std::vector<Region>> glyph_regions(const glyphs::Face& face, std::uint32_t glyph, const Layout& lay,
                                          double pen_x, double baseline, const common::CancelFlag& cancel) {
    Builder builder(lay.scale, pen_x, baseline, lay.tolerance);
    face.outline(glyph, builder);
    builder.flush();
    const std::vector<Ring>& finished = builder.finished();
    auto regions = contours::classify_contours(finished, cancel);
    if (!regions) return regions;
    std::vector<std::pair<std::size_t, Region>> keyed;
    keyed.reserve(regions->size());
    for (Region& r : *regions) {
        std::vector<std::pair<std::size_t, Ring>> holes;
        for (Ring& h : r.holes) holes.emplace_back(position(finished, h), std::move(h));
        std::stable_sort(holes.begin(), holes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        r.holes.clear();
        for (auto& h : holes) r.holes.push_back(std::move(h.second));
        const std::size_t at = position(finished, r.outer);
        keyed.emplace_back(at, std::move(r));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Region> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.push_back(std::move(k.second));
    return out;
}

// The arc the text is laid on: the widest line spans curve/100 of a half turn around a centre
// below the middle line's baseline (above it for a negative curve). The radius never comes closer
// than the text block's depth plus a size, so that no glyph folds over the centre.
struct Arc {
    double radius = 0, sign = 1;
    bool eased = false;  // the radius had to grow past what the curve asks
};

Arc arc_of(double curve, double widest, double size_mm, std::size_t lines, double line_gap) {
    constexpr double kPi = 3.14159265358979323846;
    const double sweep = std::abs(curve) / 100 * kPi;
    const double depth = (line_gap * (static_cast<double>(lines) - 1) / 2 + 1) * size_mm;
    const double asked = std::max(widest, size_mm) / sweep, least = depth + size_mm;
    return {std::max(asked, least), curve > 0 ? 1.0 : -1.0, asked < least};
}

// Turns one glyph whole onto the arc: the point of the middle baseline under the glyph's centre
// goes to its place on the arc, the glyph turned with the arc's tangent there. Layout frame:
// y points down, the middle baseline at y = 0.
void bend(std::vector<Region>& regions, const Arc& arc, double centre_x) {
    const double angle = centre_x / arc.radius;
    const double c = common::cos(angle), s = common::sin(angle);
    // In y-up terms: the anchor on the arc, its tangent and its normal.
    const double ax = arc.radius * s, ay = arc.sign * (arc.radius * c - arc.radius);
    const double tx = c, ty = -arc.sign * s, nx = arc.sign * s, ny = c;
    auto move = [&](Ring& ring) {
        for (Point& p : ring) {
            const double along = p.x - centre_x, up = -p.y;
            p = {ax + along * tx + up * nx, -(ay + along * ty + up * ny)};
        }
    };
    for (Region& region : regions) {
        move(region.outer);
        for (Ring& hole : region.holes) move(hole);
    }
}

}  // namespace

double number(const Json& object, std::string_view key, double fallback) {
    const Json* m = member(object, key);
    return m != nullptr && m->is_number() ? m->get<double>() : fallback;
}

namespace {

bool covered(const Json& text, Road road) {
    const Json* s = member(text, "s");
    if (s == nullptr || !s->is_string()) return false;
    const std::string& value = s->get_ref<const std::string&>();
    auto chars = common::text::decode(value);
    if (!chars) return false;
    auto trimmed = common::text::trim_white_space(value);
    if (trimmed && trimmed->empty()) return true;
    if (road == Road::native) {
        if (!is_string(text, "font", kDefaultFont)) return false;
    } else {
        // Any font the catalog names; its bytes come with the request.
        const Json* font = member(text, "font");
        if (font == nullptr || !font->is_string() || font->get_ref<const std::string&>().empty()) return false;
    }
    if (utf16_units(*chars) > kMaxUtf16Units) return false;
    const Json* unit = member(text, "unit");
    if (unit != nullptr && unit->is_string() && !is_string(text, "unit", "mm") && !is_string(text, "unit", "pt"))
        return false;
    const Json* side = member(text, "side");
    if (side != nullptr && side->is_string()) {
        const std::string& v = side->get_ref<const std::string&>();
        if (v != "top" && v != "left" && v != "right" && v != "bottom" && !(road == Road::script && v == "on"))
            return false;
    }
    if (road == Road::native)
        for (const char* key : {"curve", "offX", "offY", "plateSmooth"})
            if (number(text, key, 0) != 0) return false;
    return true;
}

}  // namespace

bool supported(const Json& text) { return covered(text, Road::native); }

bool supported_in_script(const Json& text) { return covered(text, Road::script); }

Result<Options> read_options(const Json& text, Road road) {
    if (!text.is_object()) return fail(kInvalidText);
    for (const auto& item : text.items()) {
        const std::string& key = item.key();  // not a structured binding: the lambda captures it
        if (std::find_if(kKeys.begin(), kKeys.end(), [&](const char* k) { return key == k; }) == kKeys.end())
            return fail(kInvalidText);
    }
    const Json* plate_on = member(text, "plateOn");
    if (plate_on != nullptr && !plate_on->is_null() && !plate_on->is_boolean()) return fail(kInvalidText);
    for (const char* key : kNumbers) {
        const Json* m = member(text, key);
        if (m != nullptr && !m->is_number()) return fail(kInvalidText);
    }
    const Json* s = member(text, "s");
    if (s != nullptr && s->is_string()) {
        // Well-formed UTF-8 is checked here too: a JSON value built in code need not be.
        auto chars = common::text::decode(s->get_ref<const std::string&>());
        if (!chars) return fail(kInvalidText);
        for (char32_t c : *chars)
            if (c != U'\n' && common::text::is_control(c)) return fail(kInvalidText);
    }
    if (!covered(text, road)) return fail(kNotPorted);
    auto within = [&](const Range& r) {
        const double v = number(text, r.key, r.fallback);
        // Written so that a NaN, which only a value built in code can hold, is out of range too.
        return v >= r.min && v <= r.max;
    };
    for (const Range& r : kRanges)
        if (!within(r)) return fail(kInvalidText);
    for (const Range& r : kScriptRanges)
        if (!within(r)) return fail(kInvalidText);
    Options o;
    o.s = s->get<std::string>();
    o.size_mm = number(text, "size", 8);
    if (is_string(text, "unit", "pt")) o.size_mm = o.size_mm * kPoint;
    o.tracking = number(text, "track", 0) * o.size_mm / 100;
    o.line_gap = number(text, "lineGap", 1.15);
    o.curve = number(text, "curve", 0);
    return o;
}

Result<Layout> layout(const glyphs::Face& face, const Options& options, const common::CancelFlag& cancel) {
    auto lay = prepared(face, options);
    if (!lay) return lay;
    for (Line& line : lay->lines) {
        if (auto stop = input::check(cancel)) return fail(*stop);
        if (auto bad = map_line(face, *lay, options.tracking, line)) return fail(*bad);
    }
    return lay;
}

Result<Text> contours(std::span<const std::uint8_t> font, const Json& text, const common::CancelFlag& cancel,
                      Road road) {
    if (auto stop = input::check(cancel)) return fail(*stop);
    auto options = read_options(text, road);
    if (!options) return fail(options.error());
    std::unique_ptr<glyphs::Face> face = glyphs::open(font);
    if (!face) return fail(kInvalidFont);
    auto lay = prepared(*face, *options);
    if (!lay) return fail(lay.error());

    // A curve needs the widest line before the first glyph is drawn.
    std::optional<Arc> arc;
    if (options->curve != 0) {
        auto widths = layout(*face, *options, cancel);
        if (!widths) return fail(widths.error());
        double widest = 0;
        for (const Line& line : widths->lines)
            if (!line.chars.empty()) widest = std::max(widest, line.width - options->tracking);
        arc = arc_of(options->curve, widest, options->size_mm, lay->lines.size(), options->line_gap);
    }

    Text out;
    const double middle = static_cast<double>(lay->lines.size() - 1) / 2;
    for (std::size_t i = 0; i < lay->lines.size(); ++i) {
        if (auto stop = input::check(cancel)) return fail(*stop);
        Line& line = lay->lines[i];
        if (auto bad = map_line(*face, *lay, options->tracking, line)) return fail(*bad);
        if (line.chars.empty()) continue;
        const double baseline = options->line_gap * (static_cast<double>(i) - middle) * options->size_mm;
        double pen_x = -(line.width - options->tracking) / 2;
        for (std::size_t k = 0; k < line.chars.size(); ++k) {
            if (auto stop = input::check(cancel)) return fail(*stop);
            if (line.chars[k] != U' ') {
                auto regions = glyph_regions(*face, line.glyphs[k], *lay, pen_x, baseline, cancel);
                if (!regions) return fail(regions.error());
                if (arc) bend(*regions, *arc, pen_x + (line.steps[k] - options->tracking) / 2);
                for (Region& r : *regions) out.regions.push_back(std::move(r));
            }
            pen_x += line.steps[k];
        }
    }

    const double inf = std::numeric_limits<double>::infinity();
    double min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
    for (const Region& r : out.regions)
        for (const Point& p : r.outer) {
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y);
            max_y = std::max(max_y, p.y);
        }
    if (!(min_x <= max_x)) return fail(kEmptyText);
    const double cx = (min_x + max_x) / 2, cy = (min_y + max_y) / 2;
    auto finish = [&](Ring& ring) {
        for (Point& p : ring) p = {p.x - cx, cy - p.y};
        if (contours::area(ring) < 0) std::reverse(ring.begin(), ring.end());
    };
    for (Region& r : out.regions) {
        finish(r.outer);
        for (Ring& h : r.holes) finish(h);
    }
    out.width = max_x - min_x;
    out.height = max_y - min_y;
    out.arc_eased = arc && arc->eased;
    return out;
}

}  // namespace maker::text
