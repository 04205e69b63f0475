// The text options only the geometry script's build of the core draws: any font, a curved
// baseline, offsets, a rounded plate, the text standing on the picture and the keychain ring
// hung on the text's plate. The native road keeps refusing every one of them.
#include "maker/text.hpp"

#include "common/base64.hpp"
#include "common/json.hpp"
#include "maker/glyphs.hpp"
#include "maker/pipeline.hpp"
#include "support/font_fixtures.hpp"
#include "support/mesh_check.hpp"
#include "support/process.hpp"
#include "support/stl_checks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace mt = maker::text;
namespace mc = maker::contours;
using common::Json;
using maker::products::Road;

// Each font file is read once and kept by path for the rest of the run. The returned reference
// stays valid when other fonts are added, because a std::map doesn't move its entries. An empty
// entry counts as not yet read.
const std::vector<std::uint8_t>& font_file(const std::filesystem::path& path) {
    static std::map<std::string, std::vector<std::uint8_t>> read;
    auto& bytes = read[path.string()];
    if (bytes.empty()) bytes = test_support::read_file(path.string());
    return bytes;
}
const std::vector<std::uint8_t>& be_vietnam() { return font_file(testing_support::kBeVietnamBold); }

// Each call makes a new flag that no test ever sets, so no layout or build here is cancelled.
common::CancelFlag flag() { return std::make_shared<std::atomic<bool>>(false); }

// The extra keys are written over the defaults: passing {"font", ""} replaces the font, while
// passing only {"curve", 45} keeps both "Hi" and the bold face.
Json options(Json extra) {
    Json o = {{"s", "Hi"}, {"font", "BeVietnamProBold"}};
    for (auto& [k, v] : extra.items()) o[k] = v;
    return o;
}

// The box starts inside out, with minima at plus infinity and maxima at minus infinity, so the
// first point sets all four sides. The initialisers build on min_x, which must stay declared
// first. The centre of a box that got no points is not a number.
struct Box {
    double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
    double max_x = -min_x, max_y = -min_x;
    void add(const mc::Ring& ring) {
        for (const mc::Point& p : ring) {
            min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
        }
    }
    double cx() const { return (min_x + max_x) / 2; }
    double cy() const { return (min_y + max_y) / 2; }
};

// Holes lie within their outer ring and can't widen the box, so only the outer rings are added.
Box box_of(const std::vector<mc::Region>& regions) {
    Box b;
    for (const mc::Region& r : regions) b.add(r.outer);
    return b;
}

// Absolute values make the sum independent of the direction in which a ring is wound. A 4 x 4
// square with a 1 x 1 hole gives 16 - 1 = 15.
double area_of(const std::vector<mc::Region>& regions) {
    double a = 0;
    for (const mc::Region& r : regions) {
        a += std::abs(mc::area(r.outer));
        for (const mc::Ring& h : r.holes) a -= std::abs(mc::area(h));
    }
    return a;
}

// A hole counts only against its own region, so a point on a separate island that lies inside
// another region's hole is still on the plate.
bool on_plate(const std::vector<mc::Region>& plate, mc::Point p) {
    for (const mc::Region& r : plate)
        if (mc::contains(r.outer, p) &&
            std::none_of(r.holes.begin(), r.holes.end(), [&](const mc::Ring& h) { return mc::contains(h, p); }))
            return true;
    return false;
}

// Each hole gets its own box, so the tests can count the holes as well as measure where they lie.
std::vector<Box> holes_of(const std::vector<mc::Region>& regions) {
    std::vector<Box> out;
    for (const mc::Region& r : regions)
        for (const mc::Ring& h : r.holes) {
            Box b;
            b.add(h);
            out.push_back(b);
        }
    return out;
}

// A 20 x 10 mm product centred on (5, 0).
const std::vector<mc::Region> kProduct = {{{{-5, -5}, {15, -5}, {15, 5}, {-5, 5}}, {}}};

TEST(MakerTextScript, OptionsOnlyTheScriptRoadBuilds) {
    struct Case {
        const char* name;
        Json text;
        const char* script;  // the script road's answer: "" when it lays the text out
    };
    const std::vector<Case> cases = {
        {"another font", options({{"font", "DejaVuSans"}}), ""},
        {"standing on the picture", options({{"side", "on"}}), ""},
        {"a curve", options({{"curve", -100}}), ""},
        {"offsets", options({{"offX", 400}, {"offY", -400}}), ""},
        {"a smoothed plate", options({{"plateSmooth", 4}}), ""},
        {"a curve past its range", options({{"curve", 100.5}}), mt::kInvalidText},
        {"an offset past its range", options({{"offX", -401}}), mt::kInvalidText},
        {"smoothing past its range", options({{"plateSmooth", 4.5}}), mt::kInvalidText},
        {"an empty font name", options({{"font", ""}}), mt::kNotPorted},
        {"a side no road knows", options({{"side", "center"}}), mt::kNotPorted},
    };
    // Every case must be refused by the native road, whatever the script road says to it. The
    // accepted values sit on the limits (-100, 400, -400, 4) and the refused ones just past them,
    // so a shifted limit fails here. A value out of range and an unknown choice must give
    // different errors.
    for (const Case& c : cases) {
        EXPECT_FALSE(mt::supported(c.text)) << c.name;
        auto native = mt::read_options(c.text);
        ASSERT_FALSE(native) << c.name;
        auto script = mt::read_options(c.text, Road::script);
        // A successful read is turned into an empty string, so one comparison covers both the
        // accepted cases and the exact error of the refused ones.
        EXPECT_EQ(script ? std::string() : script.error(), c.script) << c.name;
    }
}

TEST(MakerTextScript, AnotherFontDrawsAnotherOutline) {
    auto bold = mt::contours(be_vietnam(), options({{"s", "Ag"}}), flag(), Road::script);
    auto dejavu = mt::contours(font_file(testing_support::kDejaVuSans), options({{"s", "Ag"}, {"font", "DejaVuSans"}}),
                               flag(), Road::script);
    // When the bold outline exists, the failure must be the other font's, so that error is
    // printed.
    ASSERT_TRUE(bold && dejavu) << (bold ? dejavu.error() : bold.error());
    // Both outlines use the same letters and settings, so a difference in width and in inked area
    // shows that the font handed in was really the one drawn.
    EXPECT_GT(std::abs(bold->width - dejavu->width), 0.2);
    EXPECT_GT(std::abs(area_of(bold->regions) - area_of(dejavu->regions)), 2.0) << "a bold face inks more";
}

TEST(MakerTextScript, CurveBendsTheBaselineByItsSagitta) {
    // Five capitals on one line: the middle one stays put, the outer ones turn down (or up) the
    // arc. The widest line spans curve/100 of a half turn.
    const Json flat_options = options({{"s", "HHHHH"}, {"size", 10}});
    auto flat = mt::contours(be_vietnam(), flat_options, flag(), Road::script);
    ASSERT_TRUE(flat) << flat.error();
    auto face = maker::glyphs::open(be_vietnam());
    auto read = mt::read_options(flat_options);
    ASSERT_TRUE(face && read);
    // The line's width is taken from the layout itself, since the bend is defined by that width
    // and not by the box around the inked letters.
    auto lay = mt::layout(*face, *read, flag());
    ASSERT_TRUE(lay) << lay.error();
    const double line = lay->lines[0].width;
    // An H is one closed outline, so five letters give five regions. The indexes 0, 2 and 4 below
    // stand for the first, middle and last letter.
    ASSERT_EQ(flat->regions.size(), 5u);
    const Box h0 = box_of({flat->regions[0]}), h2 = box_of({flat->regions[2]});
    // Letters turn about the arc's centre, so the height of a letter's middle above the baseline
    // adds to or takes from the radius it travels on.
    const double up = h0.cy() - h0.min_y;  // the glyph's centre above its baseline
    // This is negative for the first letter, which doesn't matter because it is only used inside a
    // cosine.
    const double end_x = h0.cx() - h2.cx();

    for (double curve : {45.0, -45.0, 30.0}) {
        auto bent = mt::contours(be_vietnam(), options({{"s", "HHHHH"}, {"size", 10}, {"curve", curve}}), flag(),
                                 Road::script);
        ASSERT_TRUE(bent) << bent.error();
        ASSERT_EQ(bent->regions.size(), 5u);
        // The arc's length equals the line's width, so the radius is the width divided by the
        // angle. At curve 45 the angle is 0.45 of pi, about 1.414, and a 60 mm line would get a
        // radius of about 42.4 mm.
        const double radius = line / (std::abs(curve) / 100 * 3.14159265358979323846);
        const double sign = curve > 0 ? 1 : -1;
        // A point at distance R from the arc's centre drops by R * (1 - cos(angle)). With radius
        // 42.4, end_x -24 and up 3.5, the angle is about -0.566 and the drop about 7.15 mm for a
        // positive curve. For a negative one the letter's middle is nearer the centre, and the
        // shift is about 6.06 mm.
        const double drop = (radius + sign * up) * (1 - std::cos(end_x / radius));
        const Box first = box_of({bent->regions[0]}), middle = box_of({bent->regions[2]}),
                  last = box_of({bent->regions[4]});
        // The sign turns both directions into a positive distance: a positive curve puts the first
        // letter below the middle one, a negative curve above it.
        EXPECT_NEAR(sign * (middle.cy() - first.cy()), drop, 0.05 * drop) << curve;
        EXPECT_NEAR(first.cy(), last.cy(), 1e-6) << curve << ": the arc is symmetric";
        // The end glyphs turn with the arc, so their boxes grow wider than the upright one.
        EXPECT_GT(first.max_x - first.min_x, h0.max_x - h0.min_x + 0.2) << curve;
        // Each glyph turns whole: the middle one keeps its size.
        EXPECT_NEAR(middle.max_x - middle.min_x, h2.max_x - h2.min_x, 1e-6) << curve;
        EXPECT_NEAR(middle.max_y - middle.min_y, h2.max_y - h2.min_y, 1e-6) << curve;
    }
}

TEST(MakerTextScript, OffsetsAndSideOnMoveTextAndPlate) {
    // The outlines are made once and placed several times, so whatever moves below comes from the
    // placement options alone.
    auto text = mt::contours(be_vietnam(), options({}), flag(), Road::script);
    ASSERT_TRUE(text) << text.error();
    const auto base = mt::placed(*text, options({}), kProduct, flag(), 0.5);
    ASSERT_TRUE(base) << base.error();
    struct Case {
        const char* name;
        Json changes;
        double dx, dy;  // of the text's box against the plain placement ("right", no offset)
    };
    // With "on" the text's centre must land on the product's centre, x = 5, wherever it stood
    // before. If it stood at 20, the expected shift is -15. The gap of 5 in the first such case
    // must have no effect, and an offX of -2 makes the target 3.
    const double right_cx = box_of(base->text).cx();
    const std::vector<Case> cases = {
        {"offX", {{"offX", 7.5}}, 7.5, 0},
        {"offY", {{"offY", -3.25}}, 0, -3.25},
        {"on the picture's centre", {{"side", "on"}, {"gap", 5}}, 5 - right_cx, 0},
        {"on the picture, moved", {{"side", "on"}, {"offX", -2}, {"offY", 1}}, 3 - right_cx, 1},
    };
    const Box t0 = box_of(base->text), p0 = box_of(base->plate);
    for (const Case& c : cases) {
        auto moved = mt::placed(*text, options(c.changes), kProduct, flag(), 0.5);
        ASSERT_TRUE(moved) << c.name << ": " << moved.error();
        const Box t = box_of(moved->text), p = box_of(moved->plate);
        // The text's outlines are only shifted, so their box must follow to within rounding error.
        EXPECT_NEAR(t.min_x - t0.min_x, c.dx, 1e-9) << c.name;
        EXPECT_NEAR(t.min_y - t0.min_y, c.dy, 1e-9) << c.name;
        // The plate is traced on a grid of its own, which moves with the text.
        EXPECT_NEAR(p.min_x - p0.min_x, c.dx, 0.05) << c.name;
        EXPECT_NEAR(p.max_y - p0.max_y, c.dy, 0.05) << c.name;
    }
}

TEST(MakerTextScript, PlateSmoothingRoundsThePlatesCorners) {
    auto text = mt::contours(be_vietnam(), options({{"s", "HI"}}), flag(), Road::script);
    ASSERT_TRUE(text) << text.error();
    // Starting below zero lets the unsmoothed plate pass with a corner distance of 0, as 0 is more
    // than -1 + 0.2. From then on each step of smoothing must cut the corner at least 0.2 further
    // in than the one before.
    double previous_corner = -1;
    for (double smooth : {0.0, 2.0, 4.0}) {
        auto placed = mt::placed(*text, options({{"s", "HI"}, {"plateSmooth", smooth}}), kProduct, flag(), 0.5);
        ASSERT_TRUE(placed) << placed.error();
        const Box t = box_of(placed->text), p = box_of(placed->plate);
        // Rounding takes material away at the corners, so every point of the letters' outer
        // outlines is checked to still have plate under it.
        for (const mc::Region& r : placed->text)
            for (const mc::Point& q : r.outer) ASSERT_TRUE(on_plate(placed->plate, q)) << smooth << ": text off the plate";
        // How far in from the box's corner, along its diagonal, the plate begins.
        double corner = 0;
        while (corner < 5 && !on_plate(placed->plate, {p.min_x + corner, p.min_y + corner})) corner += 0.01;
        EXPECT_GT(corner, previous_corner + 0.2) << smooth << ": the corner is no rounder";
        previous_corner = corner;
        // The options name no margin, so the default of 1.2 mm applies. Smoothing may change the
        // corners but not this distance along the left side.
        EXPECT_NEAR(p.min_x, t.min_x - 1.2, 0.2) << smooth << ": the plate keeps its width along the sides";
    }
}

TEST(MakerTextScript, RingHangsOnThePlate) {
    auto text = mt::contours(be_vietnam(), options({}), flag(), Road::script);
    ASSERT_TRUE(text) << text.error();
    // The angle is in degrees, with 90 pointing up and 0 to the right, and the last value is the
    // ring's height.
    const mt::PlateRing ring{8, 4, 90, 1.5, 2};  // upwards, as high as the plate
    auto placed = mt::placed(*text, options({}), kProduct, flag(), 0.5, ring);
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_TRUE(placed->ring.empty()) << "a ring as high as the plate is a part of the plate";
    const Box t = box_of(placed->text);
    const std::vector<Box> holes = holes_of(placed->plate);
    // The count has to be settled before the first hole is read, and it also shows that the ring's
    // hole goes right through the plate.
    ASSERT_EQ(holes.size(), 1u) << "the plate of \"Hi\" has no hole but the ring's";
    const Box& hole = holes[0];
    EXPECT_NEAR(hole.max_x - hole.min_x, 4, 0.2);
    EXPECT_NEAR(hole.cx(), t.cx(), 0.5) << "straight above the text";
    EXPECT_GT(hole.min_y, t.max_y) << "clear of the letters";
    // A 4 mm hole centred in an 8 mm ring has its lower edge 6 mm below the ring's top. The
    // plate's top is therefore the ring's top, and the edge must lie more than 4 mm under it.
    EXPECT_LT(hole.min_y, box_of(placed->plate).max_y - 4) << "inside the ring that stands on the plate";

    // A ring lower than the plate is its own part, still around its hole, here to the right.
    auto low = mt::placed(*text, options({}), kProduct, flag(), 0.5, mt::PlateRing{8, 4, 0, 1.5, 1});
    // Only the angle and the height differ from the ring above. At 1 mm it is lower than the
    // plate, so the hole must move from the plate's regions to the ring's own.
    ASSERT_TRUE(low) << low.error();
    EXPECT_TRUE(holes_of(low->plate).empty());
    const std::vector<Box> low_holes = holes_of(low->ring);
    ASSERT_EQ(low_holes.size(), 1u);
    EXPECT_GT(low_holes[0].min_x, t.max_x);
    // An angle of 0 hangs the ring level with the text, so the two centres must agree in y, as
    // they did in x for the ring pointing up.
    EXPECT_NEAR(low_holes[0].cy(), t.cy(), 0.5);
}

// 32 x 32 pixels: a red square on white.
Json picture() {
    std::string rgba;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Only green and blue change with the square: a pixel at (6, 6) is 255, 0, 0 and one
            // at (5, 6) stays white.
            const bool red = x >= 6 && x < 26 && y >= 6 && y < 26;
            const unsigned char px[4] = {255, static_cast<unsigned char>(red ? 0 : 255),
                                         static_cast<unsigned char>(red ? 0 : 255), 255};
            rgba.append(reinterpret_cast<const char*>(px), 4);
        }
    return {{"width", 32}, {"height", 32}, {"rgba", common::base64_encode(rgba)}};
}

TEST(MakerTextScript, KeychainWithEveryScriptTextOptionBuildsClosedParts) {
    ASSERT_TRUE(testing_support::on_path("admesh") && testing_support::on_path("prusa-slicer"));
    // Both cases ask for the ring on the text. The second has no plate to hang it on, which is why
    // a warning is expected there.
    const Json ring = {{"size", 24}, {"ringOn", true}, {"ringTren", "chu"}};
    struct Case {
        const char* name;
        Json text;
        const char* warning;  // a part of the build's warning, or ""
    };
    const std::vector<Case> cases = {
        {"curved too strongly for two letters, smoothed, moved, another font, ring on the plate",
         {{"s", "Ok"}, {"font", "DejaVuSans"}, {"curve", 40}, {"plateSmooth", 2}, {"offY", 3}},
         "cung chữ được nới ra"},
        {"on the picture, no plate: the ring goes on the picture",
         {{"s", "Ok"}, {"font", "DejaVuSans"}, {"side", "on"}, {"plateOn", false}}, "gắn vào phần hình"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json request = {{"mode", "keychain"}, {"values", ring}, {"image", picture()}, {"text", c.text}};
        // The request goes through its JSON text, so the reader that checks requests is tested
        // along with the build.
        auto read = maker::input::read_request_text(request.dump());
        ASSERT_TRUE(read) << read.error();
        const auto& font = font_file(testing_support::kDejaVuSans);
        // The same request and font must fail on the native road. This shows that the success
        // below depends on the road and not on the options being ignored.
        EXPECT_FALSE(maker::pipeline::build(*read, font, flag()));
        auto built = maker::pipeline::build(*read, font, flag(), Road::script);
        ASSERT_TRUE(built) << built.error();
        const auto& product = built->product;
        const std::string warnings = product.warnings.empty() ? "" : product.warnings.front();
        // Only the first warning is searched, and only for a part of its text, so the wording
        // around that part can change freely.
        EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
        double text_bottom = 1e9;
        for (const auto& part : product.parts) {
            double low = 1e9;
            // Every third float from index 2 on is a z, so this gives the part's lowest point. The
            // large starting value is replaced by the first corner read.
            for (std::size_t i = 2; i < part.triangles.size(); i += 3) low = std::min<double>(low, part.triangles[i]);
            if (part.role == std::optional<std::string>("chu")) text_bottom = low;
            // The lambda keeps the temporary directory in scope until the tools have read the
            // file, and each part gets a new one.
            const test_support::MeshFacts facts = [&] {
                testing_support::TempDir dir;
                const std::string path = (dir / "part.stl").string();
                testing_support::write_file(path, test_support::binary_stl(part.triangles));
                return test_support::mesh_facts(path);
            }();
            // Using at() makes a figure missing from the report an error, where [] on a map would
            // give a quiet 0.
            for (const char* key : {"Degenerate facets", "Edges fixed", "Facets removed", "Facets added",
                                    "Facets reversed", "Backwards edges"})
                EXPECT_EQ(facts.admesh.at(key), 0) << part.name << ": " << key;
            EXPECT_EQ(facts.slicer.at("manifold"), "yes") << part.name;
        }
        // Only the case standing on the picture sets "side". There the text must start above 0.5
        // mm, and in the other case exactly at 2 mm, on top of the plate.
        const bool on = c.text.contains("side");
        if (on) EXPECT_GT(text_bottom, 0.5) << "the text stands on the body";
        else EXPECT_EQ(text_bottom, 2) << "the text stands on its 2 mm plate";
    }
}

}  // namespace
