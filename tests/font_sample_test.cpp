// The sample picture of a font: path data, the document's exact form, its box and limits, and
// that what it draws is a real picture (xmllint parses it, rsvg-convert paints it).
#include "installed_fonts/installed_fonts.hpp"
#include "installed_fonts/sample_svg.hpp"
#include "support/font_fixtures.hpp"
#include "support/png_pixels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace {

namespace fs = std::filesystem;
using installed_fonts::sample_document;
using installed_fonts::sample_svg::PathBuilder;
using testing_support::fixture_font;
using testing_support::read_file;

// Folds a result into one string, so a single comparison covers both outcomes. A failure shows as
// "error: " plus its message, which cannot be mistaken for a document starting with "<svg".
std::string error_or(const fonts::Result<std::string>& r) { return r.ok() ? *r : "error: " + r.error(); }

// The path data is compared byte for byte further down, so rounding and sign are pinned here.
// 0.125 and 0.375 are exact in binary, hence real ties: 0.12 and 0.38 both end in an even digit. A
// small negative value keeps its sign as "-0.00".
TEST(SampleNumbers, TwoDecimalsOfTheFloatValue) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0, "0.00"},      {5, "5.00"},           {-12.5f, "-12.50"}, {1234.567f, "1234.57"},
        {0.125f, "0.12"}, {0.375f, "0.38"},      // ties of the exact binary value go to even
        {-0.001f, "-0.00"}, {-0.0f, "-0.00"},   {1e7f, "10000000.00"}, {0.1f, "0.10"},
    };
    for (const Case& c : cases) EXPECT_EQ(installed_fonts::sample_svg::number(c.value), c.text) << c.value;
}

TEST(SamplePathBuilder, WritesEachCallbackWithItsNumbersAndKeepsTheControlBox) {
    PathBuilder triangle;
    triangle.move_to({0, 0});
    triangle.line_to({10, 0});
    triangle.line_to({5, 8});
    triangle.close();
    // Each number is followed by a space, but Z is not, so a second contour continues directly as
    // "ZM" in the next check.
    EXPECT_EQ(triangle.data(), "M0.00 0.00 L10.00 0.00 L5.00 8.00 Z");

    PathBuilder curves;
    curves.move_to({-1.5, 2.25});
    curves.quad_to({3, -4}, {5, 6});
    // 10.125 is another exact tie and comes out as 10.12.
    curves.curve_to({7, 8}, {9, 10.125}, {11, 12});
    curves.close();
    // A contour with a move and no line is still written, and its point widens the box: both
    // maxima below are 100 because of it.
    curves.move_to({100, 100});
    curves.close();
    EXPECT_EQ(curves.data(),
              "M-1.50 2.25 Q3.00 -4.00 5.00 6.00 C7.00 8.00 9.00 10.12 11.00 12.00 ZM100.00 100.00 Z");
    EXPECT_FALSE(curves.failed());
    // Control points count: the box reaches y = -4 though the curve itself does not.
    EXPECT_EQ(curves.x_min(), -1.5f);
    EXPECT_EQ(curves.y_min(), -4.0f);
    EXPECT_EQ(curves.x_max(), 100.0f);
    EXPECT_EQ(curves.y_max(), 100.0f);
}

// A bad number must not reach the document, wherever it sits in a callback: in an end point, in a
// control point, or in the last point after two good ones.
TEST(SamplePathBuilder, FailsOnANonFiniteCoordinateAndThenWritesNothing) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::function<void(PathBuilder&)>> bad = {
        [&](PathBuilder& b) { b.line_to({nan, 0}); },
        [&](PathBuilder& b) { b.quad_to({0, inf}, {1, 1}); },
        [&](PathBuilder& b) { b.curve_to({0, 0}, {1, 1}, {-inf, 2}); },
        [&](PathBuilder& b) { b.line_to({1e39, 0}); },  // beyond a 32-bit float
    };
    // A new builder for each case, since a failure is permanent and would hide the next case.
    for (auto& callback : bad) {
        PathBuilder b;
        // A good move first, so there is known data that the failure must leave as it was.
        b.move_to({1, 2});
        callback(b);
        EXPECT_TRUE(b.failed());
        // stopped() is what an outline source can poll to leave early, as many_points does below;
        // it has to turn true together with failed().
        EXPECT_TRUE(b.stopped());
        b.line_to({3, 4});
        b.close();
        // Neither the bad callback nor the good ones after it added a byte. For curve_to this
        // means that its first two points, though finite, were not written either.
        EXPECT_EQ(b.data(), "M1.00 2.00 ");
    }
}

// Exactly reaching the bound is allowed; passing it is the failure. With a bound of 262,144 the
// loop ends at 262,141 bytes (23,831 pieces of 11), and the next line makes 262,152.
TEST(SamplePathBuilder, FailsOnceTheDataPassesTheBound) {
    PathBuilder b;
    b.move_to({0, 0});  // "M0.00 0.00 ": 11 bytes, then "L0.00 0.00 " 11 bytes each
    while (b.data().size() + 11 <= installed_fonts::kMaxGlyphPathBytes) b.line_to({0, 0});
    EXPECT_FALSE(b.failed()) << b.data().size();
    b.line_to({0, 0});
    EXPECT_TRUE(b.failed());
    // The piece that crosses the bound stays in the data, so the size is tested after writing and
    // a failed builder can hold slightly more than the bound.
    EXPECT_GT(b.data().size(), installed_fonts::kMaxGlyphPathBytes);
}

// A face of programmable glyphs: the budgets and fallbacks that no real font reaches.
class FakeFace : public fonts::FontFace {
public:
    double upem = 1000, up = 800, down = -200;
    // Characters without an entry map to glyph 0, so an empty map turns the whole sample into
    // missing glyphs.
    std::map<char32_t, std::uint32_t> cmap;
    std::map<std::uint32_t, std::function<void(fonts::OutlineSink&)>> outlines;  // absent: no outline
    std::map<std::uint32_t, double> advances;                                    // absent: none given

    double units_per_em() const override { return upem; }
    std::optional<double> os2_cap_height() const override { return std::nullopt; }
    std::uint32_t glyph_index(char32_t c) const override { return cmap.contains(c) ? cmap.at(c) : 0; }
    // Returns true once the callback has run, even if the sink failed on the way: true means that
    // the glyph has an outline, and the failure has to be read from the sink.
    bool outline(std::uint32_t glyph, fonts::OutlineSink& sink) const override {
        if (!outlines.contains(glyph)) return false;
        outlines.at(glyph)(sink);
        return true;
    }
    double ascender() const override { return up; }
    double descender() const override { return down; }
    // nullopt is different from an advance of 0: it says that the font gives no width, which leads
    // to the half-em fallback tested below.
    std::optional<double> advance(std::uint32_t glyph) const override {
        if (!advances.contains(glyph)) return std::nullopt;
        return advances.at(glyph);
    }
    std::vector<fonts::NameRecord> names() const override { return {}; }
};

// Draws the three corners (0,0), (size,0) and (size,size) and closes the contour. The size is
// captured by value because the returned function runs after this call has ended.
std::function<void(fonts::OutlineSink&)> square(double size) {
    return [size](fonts::OutlineSink& s) {
        s.move_to({0, 0});
        s.line_to({size, 0});
        s.line_to({size, size});
        s.close();
    };
}

// The box is the line plus a margin of 25 on each side. The pen ends at 600 + 21 x 100 = 2700, so
// the width is 2750; the metrics span 1000, so the height is 1050. The group flips y, which puts
// the top at -(800 + 25) = -825.
TEST(SampleDocument, HasItsExactFormWithOnePathPerOutlinedCharacter) {
    FakeFace face;
    face.cmap = {{U'A', 1}};
    face.outlines = {{1, square(500)}};
    // Glyph 0 has a width but no outline, so the other characters move the pen without adding a
    // path element.
    face.advances = {{0, 100}, {1, 600}};
    // "A" is the first character; 21 more advance by 100 without an outline of their own.
    std::string expected = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-25.00 -825.00 2750.00 1050.00\" ") +
                           "role=\"img\" aria-label=\"Aa Bb · Tiếng Việt 123\"><g fill=\"#141b28\" transform=\"scale(1 -1)\">" +
                           "<path transform=\"translate(0.00 0)\" d=\"M0.00 0.00 L500.00 0.00 L500.00 500.00 Z\"/></g></svg>";
    EXPECT_EQ(error_or(sample_document(face)), expected);
}

TEST(SampleDocument, MissingCharactersDrawTheMissingGlyphAndAdvanceHalfAnEmWithoutWidths) {
    FakeFace face;
    face.upem = 1001;  // half an em: 500, by integer halving
    // The only outline belongs to glyph 0, and no glyph has an advance.
    face.outlines = {{0, square(10)}};
    fonts::Result<std::string> doc = sample_document(face);
    ASSERT_TRUE(doc.ok());
    // Every character, blanks too, maps to glyph 0 and draws it.
    std::size_t paths = 0;
    // Searching on from at + 1 finds each later element once and ends at npos.
    for (std::size_t at = doc->find("<path"); at != std::string::npos; at = doc->find("<path", at + 1)) ++paths;
    EXPECT_EQ(paths, 22u);
    // The second character's pen: 1001 / 2 gives 500, where a floating-point half would print
    // 500.50.
    EXPECT_NE(doc->find("translate(500.00 0)"), std::string::npos);
    // 21 advances of 500 come before it.
    EXPECT_NE(doc->find("translate(10500.00 0)"), std::string::npos);  // the 22nd character
}

TEST(SampleDocument, RefusesFontsItCannotDrawOrThatOutgrowTheBounds) {
    const std::string too_large = std::string("error: ") + installed_fonts::kSampleTooLarge;
    // Builds an outline of n equal lines. It polls stopped() as a well-behaved source does, so the
    // 20,000-point glyph ends soon after the sink gives up instead of running through.
    auto many_points = [](std::size_t n) {
        return [n](fonts::OutlineSink& s) {
            s.move_to({0, 0});
            for (std::size_t i = 0; i < n && !s.stopped(); ++i) s.line_to({1000, 1000});
            s.close();
        };
    };
    // The answer is the exact text error_or must give, except "made", which stands for any
    // finished document.
    struct Case {
        const char* what;
        std::function<void(FakeFace&)> setup;
        std::string answer;
    } cases[] = {
        {"no character has an outline", [](FakeFace&) {},
         std::string("error: ") + installed_fonts::kSampleNoOutlines},
        {"one glyph over 262,144 bytes", [&](FakeFace& f) { f.outlines = {{0, many_points(20'000)}}; }, too_large},
        {"a coordinate that is not finite",
         [](FakeFace& f) { f.outlines = {{0, [](fonts::OutlineSink& s) { s.move_to({std::nan(""), 0}); }}}; }, too_large},
        // 17 bytes a point: 22 glyphs of 1,000 points pass 261,121 bytes of elements together, of 600 not.
        {"all elements together", [&](FakeFace& f) { f.outlines = {{0, many_points(1'000)}}; }, too_large},
        {"all elements just under the bound", [&](FakeFace& f) { f.outlines = {{0, many_points(600)}}; }, "made"},
    };
    for (const Case& c : cases) {
        FakeFace face;
        // Set before setup runs, so that a case could still replace it.
        face.advances = {{0, 500}};
        c.setup(face);
        std::string got = error_or(sample_document(face));
        // 22 glyphs of 600 points come to about 225,000 bytes, so only the start of the document
        // is compared. At 1,000 points each glyph is about 17,000 bytes, well within its own
        // limit, and only the sum of about 374,000 is refused.
        if (c.answer == "made") EXPECT_TRUE(got.starts_with("<svg")) << c.what;
        else EXPECT_EQ(got, c.answer) << c.what;
    }
}

// The fixture "A" reaches past the typographic ascender and descender and left of the pen; the
// sample's other letters are missing and draw the .notdef box (see make-font-fixtures.py).
TEST(SampleDocument, TheBoxCoversGlyphsBeyondTheFontsMetrics) {
    // This overload takes the bytes of a font file, so parsing is covered as well as drawing.
    fonts::Result<std::string> doc = sample_document(read_file(fixture_font("tall.ttf")));
    ASSERT_TRUE(doc.ok()) << doc.error();
    // The "A" spans y from -300 to 900 and starts at x = -100. With the margin of 25 the left edge
    // is -125, the top is -(900 + 25) = -925 and the height is 1200 + 50 = 1250.
    EXPECT_TRUE(doc->starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-125.00 -925.00 9950.00 1250.00\""))
        << doc->substr(0, 120);
    // Path coordinates keep the font's upward y; only the viewBox is given in flipped coordinates.
    EXPECT_NE(doc->find("<path transform=\"translate(0.00 0)\" d=\"M-100.00 -300.00 L-100.00 900.00 L500.00 900.00 "
                        "L500.00 -300.00 Z\"/>"),
              std::string::npos);
    // the missing "ệ" at pen 7050 is the .notdef box
    EXPECT_NE(doc->find("<path transform=\"translate(7050.00 0)\" d=\"M50.00 0.00 L50.00 700.00 L450.00 700.00 "
                        "L450.00 0.00 Z\"/>"),
              std::string::npos);
}

TEST(SampleDocument, FontFilesWithoutOutlinesOrThatDoNotParse) {
    // This file parses, so the answer names the lack of outlines; the bytes below do not parse and
    // get the general unavailable text instead.
    EXPECT_EQ(error_or(sample_document(read_file(fixture_font("empty.ttf")))),
              std::string("error: ") + installed_fonts::kSampleNoOutlines);
    EXPECT_EQ(error_or(sample_document(std::string(100, 'x'))), "error: " + installed_fonts::unavailable());
    // The cubic curves of a CFF font must arrive as C commands and not be turned into lines or
    // quadratics.
    EXPECT_NE(error_or(sample_document(read_file(fixture_font("cff.otf")))).find(" C"), std::string::npos);
}

// What the page shows: a document any SVG reader takes, painting ink across the sample's width.
TEST(SampleDocument, ParsesAndPaintsTheSampleLine) {
    testing_support::TempDir dir;
    for (const fs::path& font : {testing_support::kBeVietnamBold, testing_support::kDejaVuSans, fixture_font("cff.otf")}) {
        fonts::Result<std::string> doc = sample_document(read_file(font));
        ASSERT_TRUE(doc.ok()) << font;
        fs::path svg = dir / (font.stem().string() + ".svg");
        testing_support::write_file(svg, *doc);
        EXPECT_TRUE(test_support::run_capture({"xmllint", "--noout", svg.string()})) << font;
        // The width is fixed at 400 pixels and the height follows from the viewBox.
        std::optional<std::string> png = test_support::run_capture({"rsvg-convert", "-w", "400", svg.string()});
        ASSERT_TRUE(png) << font;
        std::optional<testing_support::Rgba> image = testing_support::decode_rgba_png(*png);
        ASSERT_TRUE(image) << font;
        // The starting values are reversed on purpose: if no pixel is inked, left stays at the
        // full width and right at 0, so the margin checks fail too.
        std::uint32_t inked = 0, left = image->width, right = 0;
        for (std::uint32_t y = 0; y < image->height; ++y)
            for (std::uint32_t x = 0; x < image->width; ++x)
                if (image->alpha(x, y) > 128) {
                    ++inked;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        // At 400 pixels wide, the three checks ask for ink on more than a twentieth of the area,
        // starting before column 20 and reaching past column 380. The document paints no
        // background, so alpha alone tells ink from paper.
        EXPECT_GT(inked, image->width * image->height / 20) << font;  // not blank
        EXPECT_LT(left, image->width / 20) << font;                   // from the left margin
        EXPECT_GT(right, image->width * 19 / 20) << font;             // to the right margin
    }
}

TEST(FontSample, OfAListedFontAndOfOneThatChangedSince) {
    testing_support::TempDir dir;
    fs::path fonts = fs::canonical(dir.path()) / "fonts";
    testing_support::put(testing_support::kDejaVuSans, fonts / "DejaVuSans.ttf");
    installed_fonts::Registry registry([fonts] { return std::vector<fs::path>{fonts}; });
    // Discovery has to come first: it fills the registry in which the id is looked up.
    ASSERT_TRUE(installed_fonts::discover(registry).ok());
    // The id comes from the file's SHA-256, so it names the content rather than the path.
    std::string id = testing_support::sha256sum_id(testing_support::kDejaVuSans);

    fonts::Result<std::string> doc = installed_fonts::font_sample_svg(registry, id);
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(*doc, *sample_document(read_file(testing_support::kDejaVuSans)));

    // Same path, different font: the listed id no longer fits the bytes, and the sample must be
    // refused rather than drawn from the new file.
    testing_support::write_file(fonts / "DejaVuSans.ttf", read_file(testing_support::kNotoSans));
    EXPECT_EQ(error_or(installed_fonts::font_sample_svg(registry, id)), "error: " + installed_fonts::unavailable());
    // An id that was never listed gets the same answer as a font that changed.
    EXPECT_EQ(error_or(installed_fonts::font_sample_svg(registry, "system:" + std::string(64, 'F'))),
              "error: " + installed_fonts::unavailable());
}

}  // namespace
