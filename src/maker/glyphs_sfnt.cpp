// The Maker's own TrueType outline reader: the character map (formats 4 and 12), the horizontal
// advances, and the `glyf` outlines, composite glyphs included, with each component placed the
// way FreeType places it when loading unscaled (16.16 products rounded half away from zero), so
// that both readers hand the same stored points to `walk`.
#include "maker/glyphs.hpp"

#include <cstdlib>
#include <string_view>
#include <vector>

namespace maker::glyphs {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Big-endian reads that give 0 past the end of the data instead of failing. Callers that must tell
// a stored 0 from lacking bytes ask `ok` first.
struct Reader {
    Bytes b;
    // Written as a subtraction because at + n could wrap around for large offsets. With 10 bytes,
    // at 8 and n 4, the test is 4 <= 2 and fails.
    bool ok(std::size_t at, std::size_t n) const { return at <= b.size() && n <= b.size() - at; }
    std::uint32_t u8(std::size_t at) const { return ok(at, 1) ? b[at] : 0; }
    std::uint32_t u16(std::size_t at) const { return ok(at, 2) ? (std::uint32_t{b[at]} << 8) | b[at + 1] : 0; }
    std::int32_t s16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
    std::uint32_t u32(std::size_t at) const { return (u16(at) << 16) | u16(at + 2); }
};

// `found` means more than listed: `load` sets it only when the whole table lies inside the file.
struct Table {
    std::size_t at = 0, size = 0;
    bool found = false;
};

// FreeType's FT_MulFix: a 16.16 product rounded half away from zero.
std::int64_t mul_fix(std::int64_t a, std::int64_t b) {
    const bool negative = (a < 0) != (b < 0);
    // Rounds the magnitude and puts the sign back afterwards, because shifting a negative sum
    // would round differently. 3 times 0x8000 (one half) gives 2, and -3 gives -2.
    const std::int64_t c = (std::llabs(a) * std::llabs(b) + 0x8000) >> 16;
    return negative ? -c : c;
}

// Points gathered from a glyph and its components. x, y and kind grow together, and `ends` holds
// inclusive indexes into the whole lists, not into one component.
struct Outline {
    std::vector<std::int64_t> x, y;
    std::vector<Kind> kind;
    std::vector<std::size_t> ends;
};

class SfntFace final : public Face {
public:
    explicit SfntFace(Bytes font) : r_{font} {}

    // Must succeed before the other methods are used, as they rely on the table places and counts
    // set here. A font without hmtx or cmap still loads: it then has no advances, or maps all
    // characters to glyph 0.
    bool load() {
        std::size_t base = 0;
        if (r_.u32(0) == 0x74746366) base = r_.u32(12);  // 'ttcf': the first face
        const std::uint32_t tables = r_.u16(base + 4);
        for (std::uint32_t i = 0; i < tables; ++i) {
            const std::size_t rec = base + 12 + 16 * static_cast<std::size_t>(i);
            if (!r_.ok(rec, 16)) return false;
            const std::string_view tag(reinterpret_cast<const char*>(r_.b.data() + rec), 4);
            // Table offsets count from the start of the file, even in a collection, so `base` is
            // added for the directory records but not here.
            Table t{r_.u32(rec + 8), r_.u32(rec + 12), r_.ok(r_.u32(rec + 8), r_.u32(rec + 12))};
            if (tag == "head") head_ = t;
            else if (tag == "maxp") maxp_ = t;
            else if (tag == "hhea") hhea_ = t;
            else if (tag == "hmtx") hmtx_ = t;
            else if (tag == "loca") loca_ = t;
            else if (tag == "glyf") glyf_ = t;
            else if (tag == "cmap") cmap_ = t;
        }
        if (!head_.found || !maxp_.found || !loca_.found || !glyf_.found || !hhea_.found) return false;
        units_ = r_.u16(head_.at + 18);
        long_loca_ = r_.s16(head_.at + 50) != 0;
        glyphs_ = r_.u16(maxp_.at + 4);
        metrics_ = r_.u16(hhea_.at + 34);
        if (units_ == 0) return false;
        pick_cmap();
        return true;
    }

    double units_per_em() const override { return units_; }

    std::uint32_t glyph_index(char32_t c) const override {
        const std::uint32_t g = map_(c);
        return g < glyphs_ ? g : 0;
    }

    std::optional<double> advance(std::uint32_t glyph) const override {
        if (glyph >= glyphs_ || !hmtx_.found || metrics_ == 0) return std::nullopt;
        // Glyphs past the last full metrics row share that row's advance. With 3 rows, glyph 7
        // reads row 2, at byte 8 of the table.
        const std::uint32_t row = glyph < metrics_ ? glyph : metrics_ - 1;
        if (!r_.ok(hmtx_.at + 4 * static_cast<std::size_t>(row), 2)) return std::nullopt;
        return static_cast<double>(r_.u16(hmtx_.at + 4 * static_cast<std::size_t>(row)));
    }

    void outline(std::uint32_t glyph, Pen& pen) const override {
        Outline o;
        std::int64_t origin = 0;
        if (glyph >= glyphs_ || !load_glyph(glyph, o, 0, origin) || o.x.empty() || o.ends.empty()) return;
        // The outline is moved so that its left side bearing is the one the metrics give.
        std::vector<StoredPoint> points(o.x.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            points[i] = {static_cast<float>(o.x[i] - origin), static_cast<float>(o.y[i]), o.kind[i]};
        walk(points, o.ends, pen);
    }

private:
    std::uint32_t map_(char32_t c) const {
        if (cmap_at_ == 0) return 0;
        const std::size_t t = cmap_at_;
        if (cmap_format_ == 12) {
            const std::uint32_t groups = r_.u32(t + 12);
            // Binary search over groups sorted by character, with [lo, hi) still to be searched. A
            // group starting at 0x4E00 with first glyph 500 maps 0x4E03 to 503.
            std::size_t lo = 0, hi = groups;
            while (lo < hi) {
                const std::size_t mid = (lo + hi) / 2, g = t + 16 + 12 * mid;
                if (!r_.ok(g, 12)) return 0;
                const std::uint32_t start = r_.u32(g), end = r_.u32(g + 4);
                if (c < start) hi = mid;
                else if (c > end) lo = mid + 1;
                else return r_.u32(g + 8) + (static_cast<std::uint32_t>(c) - start);
            }
            return 0;
        }
        if (c > 0xFFFF) return 0;
        const std::uint32_t segments = r_.u16(t + 6) / 2;
        // Four parallel arrays of 16-bit values follow the header, with a 2-byte pad after the
        // first. For 2 segments they start at t + 14, t + 20, t + 24 and t + 28.
        const std::size_t ends = t + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                          ranges = deltas + 2 * segments;
        for (std::uint32_t s = 0; s < segments; ++s) {
            // Segments are sorted by end, so the first one whose end reaches the character
            // decides. If it starts later, the character falls in a gap and has no glyph.
            if (c > r_.u16(ends + 2 * s)) continue;
            const std::uint32_t start = r_.u16(starts + 2 * s);
            if (c < start) return 0;
            const std::uint32_t delta = r_.u16(deltas + 2 * s), range = r_.u16(ranges + 2 * s);
            // The delta is added modulo 65536, which lets it act as a negative number: 0x41 +
            // 0xFFE3 is 0x10024, masked to glyph 0x24.
            if (range == 0) return (c + delta) & 0xFFFF;
            // The range value is a byte distance from its own slot in the ranges array, so the
            // slot's position is part of the sum.
            const std::size_t at = ranges + 2 * s + range + 2 * (c - start);
            const std::uint32_t g = r_.u16(at);
            // A stored 0 means no glyph and must stay 0; adding the delta would turn it into some
            // other glyph.
            return g == 0 ? 0 : (g + delta) & 0xFFFF;
        }
        return 0;
    }

    void pick_cmap() {
        if (!cmap_.found) return;
        const std::uint32_t count = r_.u16(cmap_.at + 2);
        std::size_t full = 0, basic = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t rec = cmap_.at + 4 + 8 * static_cast<std::size_t>(i);
            const std::uint32_t platform = r_.u16(rec), encoding = r_.u16(rec + 2);
            const std::size_t at = cmap_.at + r_.u32(rec + 4);
            const std::uint32_t format = r_.u16(at);
            const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
            if (!unicode) continue;
            // Format 12 is preferred because it reaches characters above 0xFFFF. Among several
            // usable subtables the last format 12 is kept, but the first format 4.
            if (format == 12 && ((platform == 3 && encoding == 10) || platform == 0)) full = at;
            else if (format == 4 && basic == 0) basic = at;
        }
        cmap_at_ = full != 0 ? full : basic;
        cmap_format_ = full != 0 ? 12 : 4;
    }

    bool glyph_range(std::uint32_t g, std::size_t& at, std::size_t& size) const {
        std::size_t a = 0, b = 0;
        // A glyph's data runs from its own loca entry to the next one. The short form stores half
        // the offset, so an entry of 80 means byte 160.
        if (long_loca_) a = r_.u32(loca_.at + 4 * std::size_t{g}), b = r_.u32(loca_.at + 4 * std::size_t{g} + 4);
        else a = 2 * std::size_t{r_.u16(loca_.at + 2 * std::size_t{g})}, b = 2 * std::size_t{r_.u16(loca_.at + 2 * std::size_t{g} + 2)};
        // The order test comes first because b - a would wrap around if b were smaller. Equal
        // offsets are valid and mean an empty glyph.
        if (b < a || !r_.ok(glyf_.at + a, b - a) || b > glyf_.size) return false;
        at = glyf_.at + a;
        size = b - a;
        return true;
    }

    // Needs contours > 0, since it takes the last of `ends`. Nothing is appended to `o` until all
    // flags and coordinates have been read, so a failure here leaves it as it was.
    bool load_simple(std::size_t at, std::int32_t contours, Outline& o) const {
        std::vector<std::size_t> ends(static_cast<std::size_t>(contours));
        for (std::int32_t c = 0; c < contours; ++c) {
            ends[static_cast<std::size_t>(c)] = r_.u16(at + 10 + 2 * static_cast<std::size_t>(c));
            // Strictly rising ends make the last one the highest index, which is what gives the
            // point count below.
            if (c > 0 && ends[static_cast<std::size_t>(c)] <= ends[static_cast<std::size_t>(c) - 1]) return false;
        }
        const std::size_t n = ends.back() + 1;
        std::size_t p = at + 10 + 2 * static_cast<std::size_t>(contours);
        // Steps over the hinting instructions: their 2-byte length, then that many bytes.
        p += 2 + r_.u16(p);
        std::vector<std::uint8_t> flags;
        flags.reserve(n);
        while (flags.size() < n) {
            if (!r_.ok(p, 1)) return false;
            const std::uint8_t f = static_cast<std::uint8_t>(r_.u8(p++));
            flags.push_back(f);
            if (f & 8) {
                if (!r_.ok(p, 1)) return false;
                // A repeat count that runs past the last point is cut off at n, so the flags match
                // the points one for one.
                for (std::uint32_t k = r_.u8(p++); k > 0 && flags.size() < n; --k) flags.push_back(f);
            }
        }
        std::vector<std::int64_t> xs(n), ys(n);
        // Turns stored differences into running positions. With the short bit set, one byte holds
        // the distance and the other bit its sign (set is plus). Without it, the other bit means
        // no change, and otherwise a signed 16-bit difference follows. From 100, a short 20 with
        // the other bit clear gives 80.
        auto coords = [&](std::vector<std::int64_t>& out, std::uint8_t short_bit, std::uint8_t same_bit) {
            std::int64_t v = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t f = flags[i];
                if (f & short_bit) {
                    if (!r_.ok(p, 1)) return false;
                    const std::int64_t d = r_.u8(p++);
                    v += (f & same_bit) ? d : -d;
                } else if (!(f & same_bit)) {
                    if (!r_.ok(p, 2)) return false;
                    v += r_.s16(p);
                    p += 2;
                }
                out[i] = v;
            }
            return true;
        };
        // All x values are stored before the y values, and both calls advance the same `p`, so x
        // must be read first.
        if (!coords(xs, 2, 16) || !coords(ys, 4, 32)) return false;
        const std::size_t first = o.x.size();
        for (std::size_t i = 0; i < n; ++i) {
            o.x.push_back(xs[i]);
            o.y.push_back(ys[i]);
            o.kind.push_back((flags[i] & 1) ? Kind::on : Kind::quad);
        }
        // The ends count from this glyph's own first point, so they are shifted by the points
        // already in `o`. With 10 points there, end 3 becomes 13.
        for (std::size_t e : ends) o.ends.push_back(first + e);
        return true;
    }

    // The left side bearing of the metrics table.
    std::int64_t bearing(std::uint32_t glyph) const {
        if (!hmtx_.found || metrics_ == 0) return 0;
        if (glyph < metrics_) return r_.s16(hmtx_.at + 4 * std::size_t{glyph} + 2);
        // After the full 4-byte rows come bare 2-byte bearings. With 3 rows, glyph 5 reads at 12 +
        // 2 * 2 = byte 16.
        return r_.s16(hmtx_.at + 4 * std::size_t{metrics_} + 2 * (std::size_t{glyph} - metrics_));
    }

    // `origin`: the x of the glyph's origin in its points (its box's left minus its bearing, or
    // the component's that lends the glyph its metrics).
    bool load_glyph(std::uint32_t g, Outline& o, int depth, std::int64_t& origin) const {
        // The depth limit ends the recursion when a composite includes itself, directly or through
        // others.
        if (depth > 8 || g >= glyphs_) return false;
        std::size_t at = 0, size = 0;
        if (!glyph_range(g, at, size)) return false;
        origin = 0;
        // An empty glyph, such as a space, is a success with no points, so a composite that
        // includes one still loads.
        if (size == 0) return true;
        if (size < 10) return false;
        const std::int32_t contours = r_.s16(at);
        // With a box left of 50 and a bearing of 30 the origin is 20, and `outline` then draws a
        // point at x 50 at 30.
        origin = r_.s16(at + 2) - bearing(g);
        if (contours > 0) return load_simple(at, contours, o);
        if (contours == 0) return true;
        std::size_t p = at + 10;
        for (;;) {
            if (!r_.ok(p, 4)) return false;
            const std::uint32_t flags = r_.u16(p), component = r_.u16(p + 2);
            p += 4;
            std::int64_t a1 = 0, a2 = 0;
            const bool xy = flags & 0x0002;
            // The two arguments are words or bytes, and either signed x and y offsets or unsigned
            // point numbers. The sign matters: byte 0xFE is an offset of -2 but point number 254.
            if (flags & 0x0001) {
                a1 = xy ? r_.s16(p) : static_cast<std::int64_t>(r_.u16(p));
                a2 = xy ? r_.s16(p + 2) : static_cast<std::int64_t>(r_.u16(p + 2));
                p += 4;
            } else {
                a1 = xy ? static_cast<std::int8_t>(r_.u8(p)) : static_cast<std::int64_t>(r_.u8(p));
                a2 = xy ? static_cast<std::int8_t>(r_.u8(p + 1)) : static_cast<std::int64_t>(r_.u8(p + 1));
                p += 2;
            }
            bool transformed = false;
            std::int64_t xx = 0x10000, yx = 0, xy2 = 0, yy = 0x10000;
            if (flags & 0x0008) {
                // Scales are stored with 14 fraction bits; times 4 gives the 16 that `mul_fix`
                // expects. 0x2000 (one half) becomes 0x8000.
                xx = yy = std::int64_t{r_.s16(p)} * 4;
                p += 2;
                transformed = true;
            } else if (flags & 0x0040) {
                xx = std::int64_t{r_.s16(p)} * 4;
                yy = std::int64_t{r_.s16(p + 2)} * 4;
                p += 4;
                transformed = true;
            } else if (flags & 0x0080) {
                xx = std::int64_t{r_.s16(p)} * 4;
                yx = std::int64_t{r_.s16(p + 2)} * 4;
                xy2 = std::int64_t{r_.s16(p + 4)} * 4;
                yy = std::int64_t{r_.s16(p + 6)} * 4;
                p += 8;
                transformed = true;
            }
            // Points from here on belong to this component. The transform and the shift below must
            // leave the earlier components alone.
            const std::size_t first = o.x.size();
            std::int64_t component_origin = 0;
            if (!load_glyph(component, o, depth + 1, component_origin)) return false;
            if (flags & 0x0200) origin = component_origin;
            if (transformed)
                for (std::size_t i = first; i < o.x.size(); ++i) {
                    // Both old values are copied first, because the new y also needs the x from
                    // before the transform.
                    const std::int64_t x = o.x[i], y = o.y[i];
                    o.x[i] = mul_fix(x, xx) + mul_fix(y, xy2);
                    o.y[i] = mul_fix(x, yx) + mul_fix(y, yy);
                }
            std::int64_t dx = a1, dy = a2;
            if (!xy) {
                // Point numbers instead of offsets: the component is moved so that its point a2
                // lands on the earlier point a1. This must follow the transform, as it uses the
                // transformed position. An earlier point at x 100 and a component point at 30 give
                // a shift of 70.
                const std::size_t k1 = static_cast<std::size_t>(a1), k2 = first + static_cast<std::size_t>(a2);
                if (k1 >= first || k2 >= o.x.size()) return false;
                dx = o.x[k1] - o.x[k2];
                dy = o.y[k1] - o.y[k2];
            }
            if (dx != 0 || dy != 0)
                for (std::size_t i = first; i < o.x.size(); ++i) o.x[i] += dx, o.y[i] += dy;
            if (!(flags & 0x0020)) break;
        }
        return true;
    }

    Reader r_;
    Table head_, maxp_, hhea_, hmtx_, loca_, glyf_, cmap_;
    std::uint32_t units_ = 0, glyphs_ = 0, metrics_ = 0;
    bool long_loca_ = false;
    // 0 stands for no usable character map, and `map_` then answers 0 for all characters.
    std::size_t cmap_at_ = 0;
    std::uint32_t cmap_format_ = 4;
};

}  // namespace

std::unique_ptr<Face> open_sfnt(std::span<const std::uint8_t> font) {
    auto face = std::make_unique<SfntFace>(font);
    // The face is handed out only after `load` succeeds, so callers never meet one with its tables
    // unset.
    if (!face->load()) return nullptr;
    return face;
}

}  // namespace maker::glyphs
