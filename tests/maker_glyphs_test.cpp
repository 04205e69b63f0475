/*
 * Checks glyph outlines at two levels: how stored points and a real font face become pen calls,
 * and how pen calls become flattened rings in the layout frame. One recording pen keeps calls as
 * text to compare with hand-written lists; the other normalises contours so that a face can be
 * compared with fontTools, run through Python. The builder tests make the drawing calls
 * themselves, then call flush before reading the finished rings, because a contour left open is
 * otherwise stored only by the next move_to.
 */
#include "maker/glyphs.hpp"
#include "maker/text.hpp"

#include "common/json.hpp"
#include "common/text.hpp"
#include "support/font_fixtures.hpp"
#include "support/process.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace mg = maker::glyphs;
using maker::contours::Point;
using maker::contours::Ring;
using K = mg::Kind;

// Writes the pen calls as text, one call per entry, so that a case reads like the outline.
class Recorder final : public mg::Pen {
public:
    std::vector<std::string> calls;
    void move_to(float x, float y) override { add("M", {x, y}); }
    void line_to(float x, float y) override { add("L", {x, y}); }
    void quad_to(float x1, float y1, float x, float y) override { add("Q", {x1, y1, x, y}); }
    void curve_to(float x1, float y1, float x2, float y2, float x, float y) override {
        add("C", {x1, y1, x2, y2, x, y});
    }
    void close() override { calls.push_back("Z"); }

private:
    // Whole floats print without a decimal point in the default stream format, so 4.0f becomes "4"
    // while the half-unit midpoint stays "1.5".
    void add(const char* op, std::vector<float> v) {
        std::ostringstream out;
        out << op;
        for (float f : v) out << ' ' << f;
        calls.push_back(out.str());
    }
};

TEST(MakerGlyphs, StoredPointsBecomePenCalls) {
    struct Case {
        const char* name;
        std::vector<mg::StoredPoint> points;
        // Index of the last point of a contour, inclusive: {3} covers points 0 to 3, and {2, 5}
        // splits six points into two groups of three.
        std::vector<std::size_t> ends;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"on-curve square, closed by a straight return",
         {{0, 0, K::on}, {4, 0, K::on}, {4, 4, K::on}, {0, 4, K::on}},
         {3},
         {"M 0 0", "L 4 0", "L 4 4", "L 0 4", "L 0 0", "Z"}},
        // Every point a control: the start is implied between the last and the first, at a half
        // unit that whole-unit midpoints would lose.
        {"quadratic controls only",
         {{0, 0, K::quad}, {3, 0, K::quad}, {3, 3, K::quad}, {0, 3, K::quad}},
         {3},
         {"M 0 1.5", "Q 0 0 1.5 0", "Q 3 0 3 1.5", "Q 3 3 1.5 3", "Q 0 3 0 1.5", "Z"}},
        {"starts on a control, the last point on the curve",
         {{1, -1, K::quad}, {2, 0, K::on}, {2, 2, K::on}, {0, 0, K::on}},
         {3},
         {"M 0 0", "Q 1 -1 2 0", "L 2 2", "L 0 0", "Z"}},
        {"closing curve back to the start",
         {{0, 0, K::on}, {5, 0, K::on}, {5, 5, K::quad}},
         {2},
         {"M 0 0", "L 5 0", "Q 5 5 0 0", "Z"}},
        {"cubic pair",
         {{0, 0, K::on}, {0, 1, K::cubic}, {1, 1, K::cubic}, {1, 0, K::on}},
         {3},
         {"M 0 0", "C 0 1 1 1 1 0", "L 0 0", "Z"}},
        {"two contours, each closed",
         {{0, 0, K::on}, {1, 0, K::on}, {1, 1, K::on}, {5, 5, K::on}, {6, 5, K::on}, {6, 6, K::on}},
         {2, 5},
         {"M 0 0", "L 1 0", "L 1 1", "L 0 0", "Z", "M 5 5", "L 6 5", "L 6 6", "L 5 5", "Z"}},
        {"a lone cubic control leaves its contour out, not the next one",
         {{0, 0, K::on}, {0, 1, K::cubic}, {1, 0, K::on}, {5, 5, K::on}, {6, 5, K::on}, {6, 6, K::on}},
         {2, 5},
         {"M 5 5", "L 6 5", "L 6 6", "L 5 5", "Z"}},
        {"cubic controls without an on-curve point", {{0, 0, K::cubic}, {1, 1, K::cubic}}, {1}, {}},
        {"contour end past the points", {{0, 0, K::on}, {1, 0, K::on}, {1, 1, K::on}}, {7}, {}},
    };
    for (const Case& c : cases) {
        Recorder pen;
        mg::walk(c.points, c.ends, pen);
        EXPECT_EQ(pen.calls, c.calls) << c.name;
    }
}

// One contour as a cycle of segments, each kind with its points (the end point last), the closing
// straight edge drawn and zero-length edges left out, starting at its smallest segment: the form in
// which two walks of the same outline compare equal whatever point they start from.
struct Segment {
    char kind;
    std::vector<double> points;
    // Orders by kind, then by coordinates, and also supplies the == that EXPECT_EQ uses.
    // min_element in cycle needs this order to pick a first segment that does not depend on where
    // the walk began.
    auto operator<=>(const Segment&) const = default;
};
using Cycle = std::vector<Segment>;

// The start is passed separately because a segment holds only where it goes. For the triangle (0,
// 0), (1, 0), (1, 1), a walk from (0, 0) gains the closing L 0 0 and one from (1, 0) gains L 1 0;
// both rotate to L 0 0, L 1 0, L 1 1. Direction is kept, so a reversed contour still compares
// unequal.
Cycle cycle(std::vector<double> start, std::vector<Segment> segments) {
    if (segments.empty()) return {};
    auto end_of = [](const std::vector<double>& p) { return std::vector<double>(p.end() - 2, p.end()); };
    if (end_of(segments.back().points) != start) segments.push_back({'L', start});
    Cycle out;
    std::vector<double> at = start;
    for (Segment& s : segments) {
        std::vector<double> end = end_of(s.points);
        // Only straight segments are dropped for going nowhere; a curve that ends where it began
        // can still enclose an area.
        if (!(s.kind == 'L' && end == at)) out.push_back(std::move(s));
        at = end;
    }
    std::rotate(out.begin(), std::min_element(out.begin(), out.end()), out.end());
    return out;
}

class CycleRecorder final : public mg::Pen {
public:
    std::vector<Cycle> cycles;
    // close leaves segments_ filled, so clearing here keeps one contour's segments out of the
    // next.
    void move_to(float x, float y) override { start_ = {x, y}, segments_.clear(); }
    void line_to(float x, float y) override { segments_.push_back({'L', {x, y}}); }
    void quad_to(float x1, float y1, float x, float y) override { segments_.push_back({'Q', {x1, y1, x, y}}); }
    void curve_to(float x1, float y1, float x2, float y2, float x, float y) override {
        segments_.push_back({'C', {x1, y1, x2, y2, x, y}});
    }
    void close() override { cycles.push_back(cycle(start_, segments_)); }

private:
    std::vector<double> start_;
    std::vector<Segment> segments_;
};

TEST(MakerGlyphs, FontOutlinesMatchFontTools) {
    const std::string text = "XinchàoViệtNamơƯữẫậ&@8%";
    // The answer is JSON keyed by character. A contour in it is a pair of start point and segment
    // list, and a segment is a pair of kind and flat coordinate list.
    auto out = test_support::run_capture({"/usr/bin/python3", VARNOK_SOURCE_DIR "/tests/support/text_oracle.py",
                                          "segments", testing_support::kBeVietnamBold.string(), text});
    ASSERT_TRUE(out) << "the fontTools oracle did not run";
    const common::Json answer = common::Json::parse(*out);
    const std::vector<std::uint8_t> bytes = test_support::read_file(testing_support::kBeVietnamBold.string());
    auto face = mg::open(bytes);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->units_per_em(), 1000);
    const std::vector<char32_t> chars = common::text::decode(text).value();
    for (char32_t c : chars) {
        const std::string name = common::text::encode(c);
        std::vector<Cycle> expected;
        for (const common::Json& contour : answer.at(name)) {
            std::vector<Segment> segments;
            for (const common::Json& s : contour[1])
                segments.push_back({s[0].get<std::string>()[0], s[1].get<std::vector<double>>()});
            expected.push_back(cycle(contour[0].get<std::vector<double>>(), segments));
        }
        CycleRecorder pen;
        face->outline(face->glyph_index(c), pen);
        // Contours are compared in order and coordinates exactly; only the starting point within a
        // contour is normalised. Widening float to double is exact, so no tolerance is needed for
        // that step.
        EXPECT_EQ(pen.cycles, expected) << name;
    }
}

// The builder maps font units to the layout frame: x scaled from the pen, y scaled and flipped.
TEST(MakerTextBuilder, ContoursAreClosedWithoutRepeatingTheStart) {
    struct Case {
        const char* name;
        std::function<void(maker::text::Builder&)> draw;
        std::vector<Ring> contours;
    };
    // In the curve case the controls lie midway between the ends, as (2, 2) does between (4, 0)
    // and (0, 4), so both curves flatten to their end points and the ring has three points.
    const std::vector<Case> cases = {
        // The straight closing edge leaves the start point repeated; the ring then begins where
        // that edge begins.
        {"square closed by a line",
         [](auto& b) {
             b.move_to(0, 0), b.line_to(4, 0), b.line_to(4, 4), b.line_to(0, 4), b.line_to(0, 0), b.close();
         },
         {{{0, -4}, {0, 0}, {4, 0}, {4, -4}}}},
        {"closed by a curve: no rotation",
         [](auto& b) { b.move_to(0, 0), b.line_to(4, 0), b.quad_to(2, 2, 0, 4), b.quad_to(0, 2, 0, 0), b.close(); },
         {{{0, 0}, {4, 0}, {0, -4}}}},
        {"two points are no contour",
         [](auto& b) { b.move_to(0, 0), b.line_to(4, 0), b.line_to(0, 0), b.close(); },
         {}},
        {"a contour never closed is kept by flush",
         [](auto& b) { b.move_to(0, 0), b.line_to(4, 0), b.line_to(4, 4), b.line_to(0, 0); },
         {{{0, 0}, {4, 0}, {4, -4}}}},
        {"move_to finishes the contour before it",
         [](auto& b) {
             b.move_to(0, 0), b.line_to(4, 0), b.line_to(4, 4);
             // close supplies the missing edge from (14, 4) back to (10, 0), so this ring begins
             // at (14, -4). The contour before it got no such edge and still begins at (0, 0).
             b.move_to(10, 0), b.line_to(14, 0), b.line_to(14, 4), b.close();
         },
         {{{0, 0}, {4, 0}, {4, -4}}, {{14, -4}, {10, 0}, {14, 0}}}},
    };
    for (const Case& c : cases) {
        maker::text::Builder b(1, 0, 0, 0.02);
        c.draw(b);
        b.flush();
        EXPECT_EQ(b.finished(), c.contours) << c.name;
    }
}

TEST(MakerTextBuilder, CurvesAreFlattenedToTheTolerance) {
    struct Case {
        const char* name;
        bool cubic;
        std::vector<float> controls;  // after the start (0, 0)
        double tolerance;
        std::size_t segments;
    };
    // A cap of 64 decides two rows. The huge quadratic has a second difference of 2000, for which
    // the formula would ask for ceil(sqrt(4000 / 0.16)) = 159 pieces, and a tolerance of 0 would
    // divide by zero without a floor.
    const std::vector<Case> cases = {
        {"straight quadratic", false, {5, 0, 10, 0}, 0.02, 1},
        // |p0 - 2c + e| = 20 mm: ceil(sqrt(2 * 20 / (8 * 0.02))) = 16.
        {"quadratic arch", false, {5, 10, 10, 0}, 0.02, 16},
        {"quadratic arch, tolerance below its floor", false, {5, 10, 10, 0}, 0, 64},
        {"huge quadratic", false, {500, 1000, 1000, 0}, 0.02, 64},
        // max second difference |(10, -10)| = 14.14 mm: ceil(sqrt(6 * 14.14 / 0.16)) = 24.
        {"cubic arch", true, {0, 10, 10, 10, 10, 0}, 0.02, 24},
    };
    for (const Case& c : cases) {
        maker::text::Builder b(1, 0, 0, c.tolerance);
        b.move_to(0, 0);
        const std::vector<float>& v = c.controls;
        if (c.cubic)
            b.curve_to(v[0], v[1], v[2], v[3], v[4], v[5]);
        else
            b.quad_to(v[0], v[1], v[2], v[3]);
        b.line_to(0, -7);  // one more point, so that even a single segment leaves a contour
        b.flush();
        ASSERT_EQ(b.finished().size(), 1u) << c.name;
        const Ring& ring = b.finished()[0];
        // One start point, one point per piece and the end of the extra line: 16 pieces give 18
        // points. ASSERT stops here before the indexing below could run past the ring.
        ASSERT_EQ(ring.size(), c.segments + 2) << c.name;
        EXPECT_EQ(ring[c.segments], (Point{v[v.size() - 2], -v.back()})) << c.name;
        // The halfway point of a symmetric arch is where the curve peaks.
        if (c.segments % 2 == 0) {
            // At t = 0.5 a quadratic's control has weight 0.5, and a cubic's two controls, level
            // here, weigh 0.375 each. A control height of 10 thus gives a peak of 5 or 7.5.
            const double peak = c.cubic ? 0.75 * v[1] : 0.5 * v[1];
            EXPECT_NEAR(ring[c.segments / 2].x, v[v.size() - 2] / 2, 1e-9) << c.name;
            EXPECT_NEAR(ring[c.segments / 2].y, -peak, 1e-9) << c.name;
        }
    }
}

}  // namespace
