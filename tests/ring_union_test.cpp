/*
 * Holds the fast path for uniting glyph rings to the result of Clipper's non-zero union.
 * rings_already_united either returns true with the finished rings or declines with false, while
 * unite_rings gives the union by either route, using a Clipper that the caller lends and may
 * reuse. clipper_union supplies the reference, and canonical removes differences of start corner
 * and ring order before the two are compared. Hand-made rings pin down when the fast path may
 * answer, and glyphs of real fonts then test the same agreement in bulk.
 */
#include "fonts/outline_builder.hpp"
#include "fonts/outline_source.hpp"
#include "fonts/ring_union.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

// What the clipper alone makes of the rings.
Paths clipper_union(const Paths& rings) {
    // A new Clipper for each call, so the reference cannot carry rings over from an earlier one.
    // The `true` below marks the rings as closed.
    ClipperLib::Clipper clipper;
    clipper.AddPaths(rings, ClipperLib::ptSubject, true);
    Paths out;
    clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return out;
}

// Rings compared as closed loops: each started at its least corner, the list sorted. Direction is
// kept, so an outer ring turned the wrong way differs.
std::vector<std::vector<std::pair<long long, long long>>> canonical(const Paths& rings) {
    std::vector<std::vector<std::pair<long long, long long>>> out;
    for (const Path& ring : rings) {
        std::vector<std::pair<long long, long long>> r;
        for (const IntPoint& p : ring) r.emplace_back(p.X, p.Y);
        // Pairs sort by X, then Y. A ring (10,0), (10,10), (0,10), (0,0) becomes (0,0), (10,0),
        // (10,10), (0,10): rotating changes the start but not the order of travel.
        std::rotate(r.begin(), std::min_element(r.begin(), r.end()), r.end());
        out.push_back(std::move(r));
    }
    std::sort(out.begin(), out.end());
    return out;
}

Path square(long long x, long long y, long long side, bool counter_clockwise = true) {
    // Counter-clockwise with Y pointing up; the reversed copy encloses the same area with the
    // opposite winding.
    Path p{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    if (!counter_clockwise) std::reverse(p.begin(), p.end());
    return p;
}

struct Case {
    const char* name;
    Paths rings;
    bool fast;  // taken without the clipper
};

TEST(RingUnion, MatchesTheClipperAndFallsBackOnEveryContact) {
    // A hole in its ring's own direction touches nothing, yet it is declined: the winding there is
    // 1 + 1 = 2, which non-zero fills, so the inner ring must vanish. Needless corners alone do
    // not force the clipper: of the six corners in the repeated-corner case, (50,0) and the second
    // (100,0) are dropped, leaving the four that the clipper gives.
    const Case cases[] = {
        {"one ring, counter-clockwise", {square(0, 0, 100)}, true},
        {"one ring, clockwise as TrueType draws it", {square(0, 0, 100, false)}, true},
        {"a hole of the other direction", {square(0, 0, 100, false), square(20, 20, 40, true)}, true},
        {"an island in a hole in a ring",
         {square(0, 0, 100), square(10, 10, 80, false), square(30, 30, 20)},
         true},
        {"two rings side by side, opposite directions", {square(0, 0, 10), square(20, 0, 10, false)}, true},
        {"a hole drawn in the ring's own direction", {square(0, 0, 100), square(20, 20, 40)}, false},
        {"overlapping rings", {square(0, 0, 100), square(50, 50, 100)}, false},
        {"rings touching at a corner", {square(0, 0, 10), square(10, 10, 10)}, false},
        {"rings sharing part of an edge", {square(0, 0, 10), square(10, 5, 10)}, false},
        {"a hole touching its ring from inside", {square(0, 0, 100), Path{{0, 50}, {40, 70}, {40, 30}}}, false},
        {"a crossing ring", {Path{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, false},
        {"a ring touching itself", {Path{{0, 0}, {20, 0}, {10, 10}, {20, 20}, {0, 20}, {10, 10}}}, false},
        {"a repeated corner and a straight-through corner",
         {Path{{0, 0}, {50, 0}, {100, 0}, {100, 0}, {100, 100}, {0, 100}}},
         true},
        {"straight-through corners across the seam", {Path{{50, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}}, true},
        {"a zero-width spike", {Path{{0, 0}, {100, 0}, {100, 50}, {150, 50}, {100, 50}, {100, 100}, {0, 100}}}, true},
        {"a ring with no area", {Path{{0, 0}, {10, 0}, {20, 0}}}, false},
        {"a ring of two corners", {Path{{0, 0}, {10, 10}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paths fast;
        EXPECT_EQ(fonts::rings_already_united(c.rings, fast), c.fast);
        const Paths expected = clipper_union(c.rings);
        // When the fast path declines, what it left in `fast` is not looked at.
        if (c.fast) {
            EXPECT_EQ(canonical(fast), canonical(expected));
        }
        ClipperLib::Clipper shared;
        Paths united;
        fonts::unite_rings(c.rings, shared, united);
        EXPECT_EQ(canonical(united), canonical(expected));
    }
}

TEST(RingUnion, OneClipperServesManyGlyphs) {
    // A clipper left holding a previous glyph's rings must not carry them into the next union.
    ClipperLib::Clipper shared;
    // Both inputs overlap, so both need the clipper. The first reaches only to 150 and the second
    // starts at 500, so a ring left over from the first would stand out.
    Paths first, second;
    fonts::unite_rings({square(0, 0, 100), square(50, 50, 100)}, shared, first);
    fonts::unite_rings({square(500, 500, 10), square(505, 505, 10)}, shared, second);
    EXPECT_EQ(canonical(second), canonical(clipper_union({square(500, 500, 10), square(505, 505, 10)})));
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    // A file that cannot be opened gives an empty vector, which the caller's assertion turns into
    // a failure.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every glyph of real fonts, put on the grid as the outliner does: the fast path gives exactly the
// clipper's rings, and takes most glyphs.
TEST(RingUnion, RealGlyphsGiveTheClippersRings) {
    const std::string fonts_to_check[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
        std::string(VARNOK_SOURCE_DIR) + "/node_modules/@expo-google-fonts/be-vietnam-pro/700Bold/BeVietnamPro_700Bold.ttf",
    };
    for (const std::string& path : fonts_to_check) {
        SCOPED_TRACE(path);
        const std::vector<std::uint8_t> bytes = read_file(path);
        ASSERT_FALSE(bytes.empty());
        auto source = fonts::open_font(bytes);
        ASSERT_TRUE(source.ok());
        const fonts::OutlineSource& font = **source;
        // Makes 0.7 of the em 8 units high. With 1000 units per em, a height of 700 becomes 8, and
        // the factor 10'000 below puts it at 80'000 on the integer grid.
        const double scale = 8 / (0.7 * font.units_per_em());
        std::size_t glyphs = 0, fast = 0;
        for (char32_t c = 0x21; c < 0x30000 && glyphs < 3000; ++c) {
            const std::uint32_t id = font.glyph_index(c);
            if (id == 0) continue;
            fonts::Builder builder(nullptr, scale);
            if (!font.outline(id, builder)) continue;
            builder.finish_ring();
            Paths rings;
            for (const auto& ring : builder.rings()) {
                Path path;
                // floor(v + 0.5) rounds to the nearest step for negative values too: -2.7 gives
                // -3, where a plain cast would give -2.
                for (fonts::Vec2 p : ring)
                    path.emplace_back(static_cast<long long>(std::floor(p.x * scale * 10'000 + 0.5)),
                                      static_cast<long long>(std::floor(p.y * scale * 10'000 + 0.5)));
                rings.push_back(std::move(path));
            }
            if (rings.empty()) continue;
            ++glyphs;
            Paths out;
            // A declined glyph stays in `glyphs` but not in `fast`, so the last check measures the
            // share that the fast path takes.
            if (!fonts::rings_already_united(rings, out)) continue;
            ++fast;
            ASSERT_EQ(canonical(out), canonical(clipper_union(rings))) << "U+" << std::hex << static_cast<unsigned>(c);
        }
        // Keeps a font that yields few outlines from passing with hardly anything compared.
        EXPECT_GT(glyphs, 400u);
        EXPECT_GT(fast, glyphs / 2);
    }
}

}  // namespace
