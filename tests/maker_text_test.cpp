/*
 * Checks how Maker text goes from JSON options to outlines and is then set beside a product. The
 * contours call reads the options, lays out the characters and returns regions centred on the
 * origin; placed moves those regions to one side of a product and may draw a plate round them.
 * Line widths and glyph areas are compared with a Python script run as a separate process, other
 * results with values written in the tests. Cases share one font, read on first use, and a helper
 * that supplies a valid text and font for a case to override.
 */
#include "maker/text.hpp"

#include "common/json.hpp"
#include "support/font_fixtures.hpp"
#include "support/process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace mt = maker::text;
namespace mc = maker::contours;
using common::Json;

// The function-local static reads the font file at the first call and keeps the bytes until the
// program ends, so later calls return a reference to the same vector without touching the disk.
const std::vector<std::uint8_t>& be_vietnam() {
    static const std::vector<std::uint8_t> bytes = test_support::read_file(testing_support::kBeVietnamBold.string());
    return bytes;
}

// Makes a new flag at each call, so one case cannot cancel another. With true the work is already
// cancelled when it starts, which tests cancellation without threads or timing.
common::CancelFlag flag(bool set = false) { return std::make_shared<std::atomic<bool>>(set); }

// Starts from a text and font that are accepted and lets extra overwrite or add keys, so a case
// names just what it changes. An empty extra leaves the two defaults as they are.
Json options(Json extra) {
    Json o = {{"s", "Hi"}, {"font", "BeVietnamProBold"}};
    for (auto& [k, v] : extra.items()) o[k] = v;
    return o;
}

std::string repeat(const std::string& unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// Bounds start inverted, the minimum at plus infinity and the maximum at minus infinity, so the
// first point added sets all four. With no points the box stays inverted. The other members are
// initialised from min_x, so it must remain the first one declared.
struct Box {
    double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
    double max_x = -min_x, max_y = -min_x;
    void add(const mc::Ring& ring) {
        for (const mc::Point& p : ring) {
            min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
        }
    }
};

// Reads outer rings alone: a hole lies inside its outer ring and cannot widen the box.
Box box_of(const std::vector<mc::Region>& regions) {
    Box b;
    for (const mc::Region& r : regions) b.add(r.outer);
    return b;
}

// fontTools' answers for the cases: line widths and glyph areas over the NFC text.
Json oracle(const Json& cases) {
    // The cases travel as one JSON argument and the answers come back as JSON on the output, in
    // the same order as the cases.
    auto out = test_support::run_capture({"/usr/bin/python3", VARNOK_SOURCE_DIR "/tests/support/text_oracle.py",
                                          "layout", testing_support::kBeVietnamBold.string(), cases.dump()});
    // A failed run gives a null Json, whose size is 0. Callers must check the number of answers
    // before indexing; that check is what turns a missing interpreter or library into a readable
    // failure.
    if (!out) return Json();
    return Json::parse(*out);
}

// Here supported answers yes or no, without a reason. Blank text is accepted before the font, side
// or offsets are looked at, which is why the first rows pass with no font at all. For other text
// the font must be named and each remaining option must have a value that can be handled.
TEST(MakerText, SupportedOptions) {
    struct Case {
        const char* name;
        Json text;
        bool supported;
    };
    const std::string e_acute = "e\xcc\x81";           // e and a combining acute: two units
    const std::string astral = "\xf0\x9f\x98\x80";     // U+1F600: two units
    // Length is counted in UTF-16 units with a limit of 200. A character outside the basic plane
    // takes two, so 100 of them make 200 and pass, while 101 make 202 and fail. The accented row
    // is 100 x 2 + 1 = 201 units.
    const std::vector<Case> cases = {
        {"blank text, whatever else", {{"s", "   "}, {"side", "center"}, {"offX", 3}}, true},
        {"empty text", {{"s", ""}}, true},
        {"ideographic space is white space", {{"s", "\xe3\x80\x80"}}, true},
        {"zero-width space is not", {{"s", "\xe2\x80\x8b"}}, false},
        {"default font", options({}), true},
        {"no font", {{"s", "Hi"}}, false},
        {"another font", options({{"font", "Anton"}}), false},
        {"text not a string", options({{"s", 5}}), false},
        {"no text", {{"font", "BeVietnamProBold"}}, false},
        {"options not an object", Json::array({"Hi"}), false},
        {"200 units", options({{"s", repeat("a", 200)}}), true},
        {"201 units", options({{"s", repeat("a", 201)}}), false},
        {"100 characters outside the basic plane", options({{"s", repeat(astral, 100)}}), true},
        {"101 characters outside the basic plane", options({{"s", repeat(astral, 100) + astral}}), false},
        // Counted as given: NFC would make 101 characters of these 201 units.
        {"201 units before normalising", options({{"s", repeat(e_acute, 100) + "e"}}), false},
        {"unit pt", options({{"unit", "pt"}}), true},
        {"unit px", options({{"unit", "px"}}), false},
        {"unit not a string counts as mm", options({{"unit", 5}}), true},
        {"side left", options({{"side", "left"}}), true},
        {"side center", options({{"side", "center"}}), false},
        {"side not a string counts as right", options({{"side", 3}}), true},
        {"curve as a string counts as zero", options({{"curve", "5"}}), true},
        {"curve", options({{"curve", 5}}), false},
        {"offX", options({{"offX", 0.5}}), false},
        {"offY", options({{"offY", -1}}), false},
        {"plateSmooth", options({{"plateSmooth", 1}}), false},
        {"offsets at zero", options({{"offX", 0}, {"offY", 0.0}, {"plateSmooth", 0}}), true},
    };
    for (const Case& c : cases) EXPECT_EQ(mt::supported(c.text), c.supported) << c.name;
}

// Rows with two faults fix the order of the checks: cancellation, then the shape of the options
// and control characters, then font and side, then numeric ranges, and last the font bytes. Moving
// a check changes which message the user gets, and such a row fails.
TEST(MakerText, RefusedOptionsAndTexts) {
    struct Case {
        const char* name;
        Json text;
        std::string error;
        bool cancel = false;
        bool broken_font = false;
    };
    // The numeric rows lie just outside a range, such as size 1.5 and 40.5 for a range of 2 to 40.
    // The edges themselves are accepted in AcceptedEdgesOfTheRanges.
    const std::vector<Case> cases = {
        {"cancelled before anything else", Json::array(), "Đã hủy dựng Maker.", true},
        {"options not an object", Json::array(), mt::kInvalidText},
        {"unknown key", options({{"color", "#fff"}}), mt::kInvalidText},
        {"plateOn a string", options({{"plateOn", "yes"}}), mt::kInvalidText},
        {"size a string", options({{"size", "8"}}), mt::kInvalidText},
        {"size null", options({{"size", nullptr}}), mt::kInvalidText},
        {"tab", options({{"s", "a\tb"}}), mt::kInvalidText},
        {"delete", options({{"s", "a\x7f"}}), mt::kInvalidText},
        {"next line U+0085", options({{"s", "a\xc2\x85"}}), mt::kInvalidText},
        {"malformed UTF-8", options({{"s", std::string("a\xff")}}), mt::kInvalidText},
        // The control character is checked before the font is.
        {"tab with another font", options({{"s", "a\tb"}, {"font", "Anton"}}), mt::kInvalidText},
        {"another font", options({{"font", "Anton"}}), mt::kNotPorted},
        // ... and the font before the ranges.
        {"size out of range with another font", options({{"size", 1}, {"font", "Anton"}}), mt::kNotPorted},
        {"side center", options({{"side", "center"}}), mt::kNotPorted},
        {"size 1.5", options({{"size", 1.5}}), mt::kInvalidText},
        {"size 40.5", options({{"size", 40.5}}), mt::kInvalidText},
        {"track 61", options({{"track", 61}}), mt::kInvalidText},
        {"track -16", options({{"track", -16}}), mt::kInvalidText},
        {"lineGap 0.4", options({{"lineGap", 0.4}}), mt::kInvalidText},
        {"gap -8.5", options({{"gap", -8.5}}), mt::kInvalidText},
        {"textH 6.1", options({{"textH", 6.1}}), mt::kInvalidText},
        {"plateW 0.2", options({{"plateW", 0.2}}), mt::kInvalidText},
        {"plateH 9", options({{"plateH", 9}}), mt::kInvalidText},
        {"not a font", options({}), mt::kInvalidFont, false, true},
        {"options checked before the font", options({{"size", 1}}), mt::kInvalidText, false, true},
        {"a character the font lacks", options({{"s", "A\xe4\xb8\xad"}}), "UNSUPPORTED_MAKER_GLYPH: \xe4\xb8\xad"},
        {"only spaces", options({{"s", "   "}}), mt::kEmptyText},
        {"empty", options({{"s", ""}}), mt::kEmptyText},
        {"empty lines and a space", options({{"s", "\n \n"}}), mt::kEmptyText},
    };
    // Parentheses select the count and value constructor: 4096 bytes, each 7.
    const std::vector<std::uint8_t> not_a_font(4096, 7);
    for (const Case& c : cases) {
        auto text = mt::contours(c.broken_font ? not_a_font : be_vietnam(), c.text, flag(c.cancel));
        // Stops the test here because the next line reads error(), which has a meaning only for a
        // failed result.
        ASSERT_FALSE(text) << c.name;
        EXPECT_EQ(text.error(), c.error) << c.name;
    }
}

// Counterpart of the refusals: values exactly on a limit must pass. One row sets several options
// to their limits at once, so a failure there needs the printed message to tell which one was
// refused.
TEST(MakerText, AcceptedEdgesOfTheRanges) {
    const std::vector<Json> accepted = {
        options({{"size", 2}}),           options({{"size", 40}}),
        options({{"size", 40}, {"unit", "pt"}}),
        options({{"plateOn", nullptr}}), options({{"plateOn", false}}),
        options({{"track", -15}, {"lineGap", 3}, {"gap", 20}, {"textH", 0.2}, {"plateW", 6}, {"plateH", 0.6}}),
        options({{"s", "A\nB"}}),
    };
    for (const Json& o : accepted) {
        auto text = mt::contours(be_vietnam(), o, flag());
        // Message operands are evaluated only when the check fails, so error() is not read from a
        // successful result.
        EXPECT_TRUE(text) << o.dump() << ": " << text.error();
    }
    // A size in points is converted on reading: one point is 25.4 / 72 mm, so 40 points give about
    // 14.11 mm. Layout code then works with size_mm whatever the unit was.
    auto pt = mt::read_options(options({{"size", 40}, {"unit", "pt"}}));
    ASSERT_TRUE(pt);
    EXPECT_DOUBLE_EQ(pt->size_mm, 40 * 0.35277777777777775);  // 14.11 mm
}

TEST(MakerText, LineWidthsMatchFontTools) {
    struct Case {
        const char* name;
        Json text;
    };
    const std::vector<Case> cases = {
        {"one line", options({{"s", "Xin chào Việt Nam"}})},
        {"tracking and a large size", options({{"s", "Xin chào Việt Nam"}, {"size", 31.5}, {"track", 12.5}})},
        {"negative tracking in points", options({{"s", "Xin chào Việt Nam"}, {"size", 40}, {"unit", "pt"}, {"track", -15}})},
        // Decomposed input: the marks must be composed before the glyphs are looked up (a combining
        // mark has no advance of its own, but each character left over would add its tracking).
        {"decomposed marks, three lines", options({{"s", "Xin cha\xcc\x80o\n\nVie\xcc\xa3\xcc\x82t Nam"}, {"track", 4}})},
    };
    // Two passes are made over the cases: the first reads all options and collects the questions,
    // so that a single Python process answers them together; the second lays out the text and
    // compares.
    Json oracle_cases = Json::array();
    std::vector<mt::Options> read;
    for (const Case& c : cases) {
        auto o = mt::read_options(c.text);
        ASSERT_TRUE(o) << c.name << ": " << o.error();
        read.push_back(*o);
        // The oracle receives the values as read_options returned them, with the size already in
        // millimetres. A difference in width therefore points at the layout, not at the unit
        // conversion.
        oracle_cases.push_back({{"s", o->s}, {"size", o->size_mm}, {"tracking", o->tracking}});
    }
    const Json answers = oracle(oracle_cases);
    ASSERT_EQ(answers.size(), cases.size()) << "the fontTools oracle did not run";
    // One open face serves all cases; layout is given the face, not the font bytes.
    auto face = maker::glyphs::open(be_vietnam());
    ASSERT_TRUE(face);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto lay = mt::layout(*face, read[i], flag());
        ASSERT_TRUE(lay) << cases[i].name << ": " << lay.error();
        const Json& lines = answers[i]["lines"];
        // The number of lines is checked before any is indexed. In the decomposed case the two
        // line breaks in a row make three lines, the middle one empty.
        ASSERT_EQ(lay->lines.size(), lines.size()) << cases[i].name;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            EXPECT_TRUE(lines[k]["missing"].empty()) << cases[i].name;
            // Widths are sums of advances and tracking with no curve flattening involved, so the
            // tolerance covers rounding alone.
            EXPECT_NEAR(lay->lines[k].width, lines[k]["width"].get<double>(), 1e-9) << cases[i].name << " line " << k;
        }
    }
}

// At 20 mm the curves are flattened to 0.02 mm; at 8 mm the same tolerance on a smaller outline
// loses up to 0.8 % of an "o".
TEST(MakerText, GlyphAreasMatchFontTools) {
    const double size = 20;
    // The outer array holds one case, hence the single answer expected below.
    const Json answers = oracle(Json::array({{{"s", "Xin chào Việt Nam"}, {"size", size}, {"tracking", 0}}}));
    ASSERT_EQ(answers.size(), 1u) << "the fontTools oracle did not run";
    const Json& areas = answers[0]["areas"];
    ASSERT_FALSE(areas.empty());
    // Areas scale with the square of this factor: at 20 mm it is 0.02, so 100000 square font units
    // become 100000 x 0.0004 = 40 mm².
    const double scale = size / 1000;  // the font has 1000 units per em
    // Each character is built as a text of its own. The map may hold only characters that draw
    // something, because a text of only spaces is refused by contours and would stop the test
    // here.
    for (const auto& [ch, font_area] : areas.items()) {
        auto text = mt::contours(be_vietnam(), options({{"s", ch}, {"size", size}}), flag());
        ASSERT_TRUE(text) << ch << ": " << text.error();
        // Holes have positive area too, since their rings run the same way as the outer ones. They
        // must be subtracted explicitly; adding signed areas would count the inside of an "o" as
        // ink.
        double area = 0;
        for (const mc::Region& r : text->regions) {
            EXPECT_GT(mc::area(r.outer), 0) << ch;
            area += mc::area(r.outer);
            for (const mc::Ring& h : r.holes) {
                EXPECT_GT(mc::area(h), 0) << ch << ": every ring runs counter-clockwise";
                area -= mc::area(h);
            }
        }
        const double expected = font_area.get<double>() * scale * scale;
        // The tolerance is relative, half a percent of the expected area, so a full stop and a
        // capital are held to the same standard.
        EXPECT_NEAR(area, expected, expected * 0.005) << ch;
    }
}

// Checks first that the oracle also finds the character missing, so the test would notice a font
// that had gained it.
TEST(MakerText, GlyphTheFontLacks) {
    const std::string zhong = "\xe4\xb8\xad";
    const Json answers = oracle(Json::array({{{"s", zhong}, {"size", 8}, {"tracking", 0}}}));
    ASSERT_EQ(answers.size(), 1u) << "the fontTools oracle did not run";
    // The oracle names missing characters by code point, whereas the error message below carries
    // them as UTF-8: 0x4e2d is the three bytes of zhong.
    EXPECT_EQ(answers[0]["lines"][0]["missing"], Json::array({0x4e2d}));
    // The answer names every missing character of the text once, in the order typed, whichever
    // line it is on.
    const std::string wen = "\xe6\x96\x87";
    // In the second pair zhong occurs on both lines and wen between them. The answer is zhong then
    // wen: the repeat is dropped and the first occurrence decides the order.
    for (const auto& [typed, named] : std::vector<std::pair<std::string, std::string>>{
             {zhong, zhong}, {"A" + zhong + "\nB" + wen + zhong, zhong + wen}}) {
        auto text = mt::contours(be_vietnam(), options({{"s", typed}}), flag());
        ASSERT_FALSE(text) << typed;
        EXPECT_EQ(text.error(), std::string(mt::kUnsupportedGlyph) + ": " + named);
    }
}

TEST(MakerText, OutlineIsCentredAndLinesStackDownwards) {
    struct Case {
        const char* text;
        // Counts line steps between the two drawn glyphs, so an empty line between them makes it
        // 2.
        double line_gap, size, lines_apart;
    };
    const std::vector<Case> cases = {
        {"I\nI", 1.15, 8, 1},
        {"I\nI", 2, 5, 1},
        {"I\n\nI", 1.5, 10, 2},  // the empty line keeps its place
    };
    for (const Case& c : cases) {
        auto text = mt::contours(be_vietnam(), options({{"s", c.text}, {"lineGap", c.line_gap}, {"size", c.size}}), flag());
        ASSERT_TRUE(text) << c.text << ": " << text.error();
        const Box all = box_of(text->regions);
        // A box centred on zero has limits that cancel out, so their sum is zero along both axes.
        EXPECT_NEAR(all.min_x + all.max_x, 0, 1e-9);
        EXPECT_NEAR(all.min_y + all.max_y, 0, 1e-9);
        EXPECT_DOUBLE_EQ(text->width, all.max_x - all.min_x);
        EXPECT_DOUBLE_EQ(text->height, all.max_y - all.min_y);
        ASSERT_EQ(text->regions.size(), 2u) << c.text;
        // The regions come in text order, so index 0 is the upper line. Both lines hold the same
        // "I", so their horizontal limits agree however lines are aligned.
        const Box first = box_of({text->regions[0]}), second = box_of({text->regions[1]});
        EXPECT_NEAR(first.min_x, second.min_x, 1e-9) << c.text;
        EXPECT_NEAR(first.max_x, second.max_x, 1e-9) << c.text;
        // Y grows upwards, so the first line lies higher and the difference is positive. A step is
        // the line gap times the size: 1.15 x 8 = 9.2 mm, and two steps of 1.5 x 10 give 30 mm.
        EXPECT_NEAR(first.min_y - second.min_y, c.lines_apart * c.line_gap * c.size, 1e-9) << c.text;
    }
}

TEST(MakerText, CharactersAreLaidOutInOrder) {
    // Regions follow the text: each glyph lies right of the one before it.
    auto text = mt::contours(be_vietnam(), options({{"s", "IXIII"}}), flag());
    ASSERT_TRUE(text) << text.error();
    // Neither letter has separate pieces, so five characters give five regions and an index stands
    // for a character.
    ASSERT_EQ(text->regions.size(), 5u);
    for (std::size_t i = 1; i < text->regions.size(); ++i)
        EXPECT_LT(box_of({text->regions[i - 1]}).max_x, box_of({text->regions[i]}).min_x) << i;
    // Within a glyph they follow the font's contours, not their size: the font draws the dot of
    // the "i" before its larger stem.
    auto i = mt::contours(be_vietnam(), options({{"s", "i"}}), flag());
    ASSERT_TRUE(i) << i.error();
    ASSERT_EQ(i->regions.size(), 2u);
    // The lowest point of region 0 lies above the highest point of region 1, which shows that the
    // dot comes first.
    EXPECT_GT(box_of({i->regions[0]}).min_y, box_of({i->regions[1]}).max_y);
}

// Builds the text once per test and keeps it centred on the origin; the tests then hand it to
// placed with different options. A fatal failure in SetUp keeps the test body from running on an
// empty text.
class MakerTextPlaced : public testing::Test {
protected:
    void SetUp() override {
        auto t = mt::contours(be_vietnam(), options({{"s", "Hi"}}), flag());
        ASSERT_TRUE(t) << t.error();
        text = *t;
    }
    mt::Text text;
    // A 20 x 10 mm product centred on (5, 0).
    const std::vector<mc::Region> product = {{{{-5, -5}, {15, -5}, {15, 5}, {-5, 5}}, {}}};
};

// The gap is measured from the product's edge, here x from -5 to 15 and y from -5 to 5. On the
// right with gap 2 the text starts at 15 + 2 = 17; on the left it ends at -5 - 2 = -7. A negative
// gap moves it inwards: 15 - 8 = 7.
TEST_F(MakerTextPlaced, BesideTheProductBySide) {
    struct Case {
        const char* name;
        Json side;
        double gap;
        char edge;     // the text box's edge that faces the product: 'l', 'r', 'b' or 't'
        double value;  // where it lies; along the other axis the text is centred on the product
    };
    const std::vector<Case> cases = {
        {"right", "right", 2, 'l', 17},
        {"left", "left", 2, 'r', -7},
        {"top", "top", 3, 'b', 8},
        {"bottom", "bottom", 0, 't', -5},
        {"any other string is bottom", "middle", 1, 't', -6},
        {"a side that is no string is right", 4, -1, 'l', 14},
        {"negative gap overlaps", "right", -8, 'l', 7},
    };
    for (const Case& c : cases) {
        // With the plate off, the plate regions must be empty and the gap can be read directly
        // from the text's box.
        auto placed = mt::placed(text, options({{"side", c.side}, {"gap", c.gap}, {"plateOn", false}}), product, flag(), 0.5);
        ASSERT_TRUE(placed) << c.name << ": " << placed.error();
        EXPECT_TRUE(placed->plate.empty()) << c.name;
        const Box b = box_of(placed->text);
        // Placing moves the text and must not scale it.
        EXPECT_NEAR(b.max_x - b.min_x, text.width, 1e-9) << c.name;
        const double edge = c.edge == 'l' ? b.min_x : c.edge == 'r' ? b.max_x : c.edge == 'b' ? b.min_y : b.max_y;
        EXPECT_NEAR(edge, c.value, 1e-9) << c.name;
        if (c.edge == 'l' || c.edge == 'r')
            EXPECT_NEAR((b.min_y + b.max_y) / 2, 0, 1e-9) << c.name;
        else
            EXPECT_NEAR((b.min_x + b.max_x) / 2, 5, 1e-9) << c.name;
    }
}

TEST_F(MakerTextPlaced, PlateSurroundsTheTextByItsWidth) {
    // plateOn absent, null or true all build a plate.
    for (const char* plate_on : {"", "null", "true"}) {
        for (double plate_w : {0.3, 1.2, 4.0}) {
            Json o = options({{"plateW", plate_w}});
            // The empty string stands for an absent key; the others are parsed, so "null" becomes
            // a JSON null and not a string, which would be refused.
            if (*plate_on != '\0') o["plateOn"] = Json::parse(plate_on);
            auto placed = mt::placed(text, o, product, flag(), 0.5);
            ASSERT_TRUE(placed) << placed.error();
            ASSERT_FALSE(placed->plate.empty()) << o.dump();
            // The plate is compared with the text as placed, so the result does not depend on the
            // side or gap.
            const Box t = box_of(placed->text), p = box_of(placed->plate);
            // The plate's outline is traced on a pixel grid of at most 1/12 mm and smoothed.
            const double slack = 0.15;
            EXPECT_NEAR(p.min_x, t.min_x - plate_w, slack) << o.dump();
            EXPECT_NEAR(p.max_x, t.max_x + plate_w, slack) << o.dump();
            EXPECT_NEAR(p.min_y, t.min_y - plate_w, slack) << o.dump();
            EXPECT_NEAR(p.max_y, t.max_y + plate_w, slack) << o.dump();
            for (const mc::Region& r : placed->text)
                for (const mc::Point& q : r.outer) {
                    // A plate may consist of several regions, so a point passes if one of them
                    // contains it. The box check above could not show a letter's corner sticking
                    // out of a rounded plate.
                    bool inside = false;
                    for (const mc::Region& plate : placed->plate) inside = inside || mc::contains(plate.outer, q);
                    ASSERT_TRUE(inside) << o.dump() << ": text point (" << q.x << ", " << q.y << ") off the plate";
                }
        }
    }
}

// SetUp built the text with a clear flag, so this error comes from placed itself, in the same
// words contours uses.
TEST_F(MakerTextPlaced, CancelledWhileDrawingThePlate) {
    auto placed = mt::placed(text, options({}), product, flag(true), 0.5);
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), "Đã hủy dựng Maker.");
}

// With no outline to stand beside, the text's left edge lies at x = 0 and its height is centred on
// y = 0. The plate is still drawn.
TEST_F(MakerTextPlaced, ProductWithoutOutlineKeepsTheTextNearTheOrigin) {
    auto placed = mt::placed(text, options({}), {}, flag(), 0.5);
    ASSERT_TRUE(placed) << placed.error();
    const Box b = box_of(placed->text);
    EXPECT_NEAR(b.min_x, 0, 1e-9);
    EXPECT_NEAR(b.min_y + b.max_y, 0, 1e-9);
    EXPECT_FALSE(placed->plate.empty());
}

}  // namespace
