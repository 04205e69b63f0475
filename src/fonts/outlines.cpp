/*
 * Turns a text into millimetre glyphs made of outer rings with their holes. The byte overload of
 * outlines() checks its input, opens the font and hands over to the source overload, which
 * normalises the text, derives one scale from the capital height and outlines each distinct
 * character in order of first appearance. outline_glyph() flattens a character with Builder,
 * unites its rings on an integer grid, centres them and sorts them by the sign of their area. The
 * first failure ends the whole call, so a caller gets either all the glyphs or one message.
 */
#include "fonts/outlines.hpp"

#include "fonts/outline_builder.hpp"
#include "fonts/ring_union.hpp"
#include "common/text.hpp"

#include <clipper.hpp>

#include <cmath>
#include <optional>
#include <unordered_set>

namespace fonts {
namespace {

using keycap::Point;
using keycap::Ring;

constexpr double kMinArea = 0.0001;  // mm²; smaller pieces are slivers of the clean-up
constexpr const char* kBadParameters = "Thông số font hoặc bộ ký tự không hợp lệ.";

// Halves go up, towards positive infinity, for negative values too; the integer grid in
// outline_glyph() rounds by the same rule.
double round4(double a) { return std::floor(a * 10'000 + 0.5) / 10'000; }

bool is_cancelled(const common::CancelFlag& cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// Unicode White_Space without U+0085, plus the byte-order mark.
bool skipped(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Shoelace formula: positive when the ring runs counter-clockwise with y upwards, negative when
// clockwise. The square (0,0), (2,0), (2,2), (0,2) sums to 8 and gives 4.
double signed_area(const Ring& r) {
    double sum = 0;
    for (std::size_t i = 0, n = r.size(); i < n; ++i) {
        const Point& a = r[i];
        const Point& b = r[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2;
}

bool contains(const Ring& ring, Point p) {
    bool inside = false;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % n];
        // Counts the edges crossed by a ray from p towards greater x; an odd count means inside.
        // The half-open test on y counts a corner shared by two edges once, and it rejects
        // horizontal edges before the division by b.y - a.y.
        if ((p.y < a.y) != (p.y < b.y) && p.x < (p.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

// Either glyph is set, or error holds the message to show; points counts the cleaned corners for
// the limit over the whole text.
struct GlyphOutcome {
    std::optional<keycap::Glyph> glyph;
    std::string error;
    std::size_t points = 0;
};

GlyphOutcome fail_glyph(std::string message) { return {std::nullopt, std::move(message), 0}; }

// What the glyphs of one text share: the clipper and the buffers of the integer rings.
struct Scratch {
    ClipperLib::Clipper clipper;
    ClipperLib::Paths input, cleaned;
};

// One character: draw, scale onto the 0.0001 mm grid, unite with the non-zero rule, centre, and
// sort the cleaned polygons into outer rings and the holes inside them.
GlyphOutcome outline_glyph(const OutlineSource& font, std::uint32_t glyph_id, const std::string& name, double scale,
                           const common::CancelFlag& cancel, Scratch& scratch) {
    Builder builder(cancel.get(), scale);
    if (!font.outline(glyph_id, builder)) return fail_glyph("Ký tự không có đường bao: " + name);
    // Keeps a last contour that was not closed; after a close() the ring is empty and this changes
    // nothing.
    builder.finish_ring();
    // Must come before the stopped() test: cancelling also stops the builder and would otherwise
    // be reported as too many points.
    if (is_cancelled(cancel)) return fail_glyph(kOutlinesCancelled);
    if (builder.stopped()) return fail_glyph("Đường bao font vượt 80.000 điểm.");

    // The grid is exact in integers: round4(v) × 10,000.
    ClipperLib::Paths& input = scratch.input;
    // The buffers still hold the previous character, so the resize and the clear() of each path
    // are both needed; clearing keeps the memory for reuse.
    input.resize(builder.rings().size());
    for (std::size_t r = 0; r < input.size(); ++r) {
        ClipperLib::Path& path = input[r];
        path.clear();
        for (Vec2 p : builder.rings()[r])
            path.emplace_back(static_cast<ClipperLib::cInt>(std::floor(p.x * scale * 10'000 + 0.5)),
                              static_cast<ClipperLib::cInt>(std::floor(p.y * scale * 10'000 + 0.5)));
    }
    ClipperLib::Paths& cleaned = scratch.cleaned;
    // Comes back with outer rings of positive area and holes of negative area, whichever way the
    // font drew them. The sorting below rests on that.
    unite_rings(input, scratch.clipper, cleaned);
    if (is_cancelled(cancel)) return fail_glyph(kOutlinesCancelled);
    if (cleaned.empty()) return fail_glyph("Ký tự không có đường bao: " + name);

    std::vector<Ring> polygons;
    polygons.reserve(cleaned.size());
    std::size_t points = 0;
    double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    for (const auto& path : cleaned) {
        Ring ring;
        ring.reserve(path.size());
        for (const auto& ip : path) {
            Point p{round4(static_cast<double>(ip.X) / 10'000), round4(static_cast<double>(ip.Y) / 10'000)};
            min_x = std::fmin(min_x, p.x), max_x = std::fmax(max_x, p.x);
            min_y = std::fmin(min_y, p.y), max_y = std::fmax(max_y, p.y);
            ring.push_back(p);
        }
        points += ring.size();
        polygons.push_back(std::move(ring));
    }
    const double cx = (min_x + max_x) / 2, cy = (min_y + max_y) / 2;
    // The centre of the bounding box falls between two grid points when the box spans an odd
    // number of steps, so the shifted points are rounded back onto the grid.
    for (Ring& ring : polygons)
        for (Point& p : ring) p = {round4(p.x - cx), round4(p.y - cy)};

    keycap::Glyph glyph{name, {}};
    std::vector<double> outer_area;
    std::vector<double> area(polygons.size());
    // Outer rings go first, in a pass of their own, because a hole may precede its outer ring in
    // the list. outer_area runs parallel to glyph.regions, not to polygons, since slivers get no
    // region.
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        area[i] = signed_area(polygons[i]);
        if (area[i] >= kMinArea) {
            glyph.regions.push_back({polygons[i], {}});
            outer_area.push_back(area[i]);
        }
    }
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        if (!(area[i] <= -kMinArea)) continue;
        const Point probe = polygons[i].front();
        std::optional<std::size_t> home;
        for (std::size_t r = 0; r < glyph.regions.size(); ++r) {
            if (!contains(glyph.regions[r].outer, probe)) continue;
            // With an island inside a hole, several outer rings can contain the probe; the
            // smallest is the direct parent. Between outer rings of 9 and 1 mm², the hole goes to
            // the one of 1.
            if (!home || outer_area[r] < outer_area[*home]) home = r;
        }
        if (!home) return fail_glyph("Đường bao lỗ font không hợp lệ.");
        glyph.regions[*home].holes.push_back(std::move(polygons[i]));
    }
    return {std::move(glyph), {}, points};
}

}  // namespace

double capital_height(const OutlineSource& font) {
    if (auto cap = font.os2_cap_height(); cap && *cap > 0) return *cap;
    if (std::uint32_t h = font.glyph_index(U'H'); h != 0) {
        Height probe;
        if (font.outline(h, probe) && probe.greatest() > 0) return probe.greatest();
    }
    // For example, 700 units for an em of 1000; size 14 then gives a scale of 0.02 mm per unit.
    return 0.7 * font.units_per_em();
}

Result<std::vector<keycap::Glyph>> outlines(std::span<const std::uint8_t> font, std::string_view text, double size,
                                            const common::CancelFlag& cancel) {
    if (is_cancelled(cancel)) return fail(kOutlinesCancelled);
    // The cheap checks run before the font is parsed. The other overload repeats those on text and
    // size, because it can also be called directly.
    if (font.size() < kMinFontBytes || font.size() > kMaxFontBytes) return fail(kBadParameters);
    auto chars = common::text::count(text);
    if (!(std::isfinite(size) && size >= 3 && size <= 40) || !chars || *chars > kMaxTextChars) return fail(kBadParameters);
    auto source = open_font(font);
    if (!source) return fail(source.error());
    return outlines(**source, text, size, cancel);
}

Result<std::vector<keycap::Glyph>> outlines(const OutlineSource& font, std::string_view text, double size,
                                            const common::CancelFlag& cancel) {
    if (is_cancelled(cancel)) return fail(kOutlinesCancelled);
    auto chars = common::text::count(text);
    if (!(std::isfinite(size) && size >= 3 && size <= 40) || !chars || *chars > kMaxTextChars) return fail(kBadParameters);
    // Composes a letter and its combining accent into one character where Unicode has one, so that
    // the pair is looked up as a single glyph. The character limit above applies to the text
    // before this step.
    auto normal = common::text::nfc(text);
    auto decoded = normal ? common::text::decode(*normal) : std::nullopt;
    if (!decoded) return fail(kBadParameters);

    const double scale = size / capital_height(font);
    std::vector<keycap::Glyph> glyphs;
    std::unordered_set<char32_t> done;
    std::size_t total = 0;
    // Every character the font lacks is named at once, so one edit of the text mends them all.
    std::string missing;
    Scratch scratch;
    for (char32_t c : *decoded) {
        if (is_cancelled(cancel)) return fail(kOutlinesCancelled);
        if (skipped(c) || !done.insert(c).second) continue;
        const std::string name = common::text::encode(c);
        const std::uint32_t id = font.glyph_index(c);
        if (id == 0) {
            missing += missing.empty() ? name : " " + name;
            continue;
        }
        // The call is already bound to fail, so the remaining characters are only looked up, not
        // outlined.
        if (!missing.empty()) continue;
        GlyphOutcome outcome = outline_glyph(font, id, name, scale, cancel, scratch);
        if (!outcome.glyph) return fail(std::move(outcome.error));
        total += outcome.points;
        if (total > kMaxTextPoints) return fail("Bộ ký tự vượt 80.000 điểm đường bao.");
        glyphs.push_back(std::move(*outcome.glyph));
    }
    if (!missing.empty()) return fail("Font không hỗ trợ ký tự: " + missing);
    // Reached when the text is empty or holds nothing but skipped characters.
    if (glyphs.empty()) return fail("Bộ ký tự không có nội dung.");
    return glyphs;
}

}  // namespace fonts
