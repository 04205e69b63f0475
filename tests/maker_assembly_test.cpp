// The native product builder: which requests it takes, and the products it assembles from small
// drawn pictures (parts, colours, roles and heights per art mode, the colour-layer settings, the
// margin, flip, charm button, dish wall and text), every part a closed mesh.
#include "maker/assembly.hpp"
#include "maker/assembly_values.hpp"

#include "maker/contours.hpp"
#include "maker/input.hpp"
#include "maker/masks.hpp"
#include "maker/vectorize.hpp"

#include "support/font_fixtures.hpp"
#include "support/mesh_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace mp = maker::products;
using common::Json;
using maker::vectorize::Snapshot;

// ---- requests and pictures ----

Json image_of(std::uint32_t width, std::uint32_t height) {
    // These two numbers are what the build holds against the snapshot, so a spec whose width is 65
    // against a 64 pixel snapshot ends in STALE_MAKER_SNAPSHOT.
    return {{"width", width}, {"height", height}, {"rgba", ""}};
}

// One request in short form: a test names just the members it varies, by designated initialisers,
// so the order of the fields here binds the order at each use. The defaults match framed(), 64 x
// 48. Text, mesh and assembly are optional because their mere presence counts: an empty mesh
// object is already enough for supports_rust to say no.
struct RequestSpec {
    std::string mode = "keychain";
    Json values = Json::object();
    Json layers = nullptr;
    std::optional<Json> text;
    std::optional<Json> mesh;
    std::optional<Json> assembly;
    std::uint32_t width = 64, height = 48;
};

// Puts the spec into JSON and sends it through the real reader, so the tests start from what a
// caller would send. The reader must accept the request even where the builder later refuses it: a
// size of 1e6 or "big" passes here and fails further on. If reading fails, the expectation is
// recorded and an empty request goes back, so the test runs on and may report further failures
// that stem from this one.
maker::input::Request request(const RequestSpec& spec) {
    Json r = {{"mode", spec.mode}, {"values", spec.values}, {"image", image_of(spec.width, spec.height)},
              {"layers", spec.layers}};
    // An unset member is left out of the JSON altogether and not sent as null, unlike layers,
    // which is sent as null when a case gives none.
    if (spec.text) r["text"] = *spec.text;
    if (spec.mesh) r["mesh"] = *spec.mesh;
    if (spec.assembly) r["assembly"] = *spec.assembly;
    auto read = maker::input::read_request(r);
    EXPECT_TRUE(read) << read.error();
    return read ? *read : maker::input::Request{};
}

// Palette 0 is the background "#eeeeee" around the subject, 1 a red frame, 2 a blue middle; the
// labels come from the painter, called per pixel.
using Painter = std::function<std::int16_t(std::uint32_t x, std::uint32_t y)>;

// Builds the snapshot the vectorizer would otherwise hand over. Labels are laid row by row, index
// y * width + x, one per pixel, since the build refuses a label count that does not match the
// picture. The painter must return a label below 3, the palette size; a negative one is stored but
// counted for no colour.
Snapshot picture(std::uint32_t width, std::uint32_t height, const Painter& paint) {
    Snapshot s;
    s.width = width;
    s.height = height;
    // The fourth member is the pixel count, which starts at zero and is raised below as labels are
    // painted; the choice of the most frequent colour as base depends on it.
    s.palette = {{238, 238, 238, 0, "#eeeeee"}, {255, 0, 0, 0, "#ff0000"}, {0, 0, 255, 0, "#0000ff"}};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::int16_t l = paint(x, y);
            s.labels.push_back(l);
            // The count has to follow the labels: a picture with labels but zero counts would make
            // the "most frequent colour" case meaningless.
            if (l >= 0) ++s.palette[static_cast<std::size_t>(l)].n;
        }
    // One default region entry per palette colour keeps the two lists the same length.
    s.regions.resize(s.palette.size());
    // Label 0 is the background, so a painter returning 0 everywhere leaves no subject at all.
    s.background = 0;
    return s;
}

// A red rectangle with a blue square in it, on the background, 64 x 48 pixels.
const Snapshot& framed() {
    // The blue test comes first because the blue square lies inside the red rectangle; the other
    // way round no pixel would be blue. The red rectangle spans 40 x 32 = 1,280 pixels, of which
    // 16 x 16 = 256 are blue. Being static, the picture is painted once and shared, so a test that
    // alters it works on a copy.
    static const Snapshot s = picture(64, 48, [](std::uint32_t x, std::uint32_t y) -> std::int16_t {
        if (x >= 24 && x < 40 && y >= 16 && y < 32) return 2;
        if (x >= 12 && x < 52 && y >= 8 && y < 40) return 1;
        return 0;
    });
    return s;
}

// The red rectangle holding three blue squares apart from each other.
const Snapshot& three_islands() {
    // The squares cover columns 16 to 23, 28 to 35 and 40 to 47, leaving four red columns between
    // neighbours and at both sides, so that smoothing the outlines has room before two islands
    // could touch.
    static const Snapshot s = picture(64, 48, [](std::uint32_t x, std::uint32_t y) -> std::int16_t {
        for (std::uint32_t left : {16u, 28u, 40u})
            if (x >= left && x < left + 8 && y >= 20 && y < 28) return 2;
        if (x >= 12 && x < 52 && y >= 8 && y < 40) return 1;
        return 0;
    });
    return s;
}

// 32 mm across 64 pixels: half a millimetre per pixel.
Json keychain_values(Json extra = Json::object()) {
    // Switching the ring off keeps ring parts, ring checks and the ring's share of the margin out
    // of tests about something else. Extra values are merged last and win, so a test can turn the
    // ring back on or change the size.
    Json v = {{"size", 32}, {"ringOn", false}};
    v.update(extra);
    return v;
}

// The flag is shared and atomic so that a build can be told to stop from outside; the tests set it
// before the build starts, which makes the outcome certain.
common::CancelFlag flag(bool set = false) { return std::make_shared<std::atomic<bool>>(set); }

// Runs the whole road from spec to product. The snapshot must have the spec's width and height, so
// a test that passes its own picture of another size has to set both in the spec too. The cancel
// flag may be null, meaning there is nothing to cancel.
maker::Result<mp::Output> build(const RequestSpec& spec, const Snapshot& s = framed(),
                                std::optional<std::span<const std::uint8_t>> font = std::nullopt,
                                const common::CancelFlag& cancel = nullptr) {
    return mp::build_keychain_with_text(request(spec), s, font, cancel);
}

// ---- looking at the parts ----

struct Range {
    // Starts inside out, so the first value met sets both ends. A range that met no value stays at
    // infinity and minus infinity, and fails any comparison with a finite expected number.
    double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
};

// The extent of a part along x (0), y (1) or z (2). Triangles are a flat list of x, y, z triples,
// nine floats to a triangle, so starting at a and stepping by three visits that one coordinate of
// every corner.
Range axis(const mp::Part& part, std::size_t a) {
    Range r;
    for (std::size_t i = a; i < part.triangles.size(); i += 3) {
        r.lo = std::min<double>(r.lo, part.triangles[i]);
        r.hi = std::max<double>(r.hi, part.triangles[i]);
    }
    return r;
}

// name, colour, role ("" for none), bottom, top.
using Row = std::tuple<std::string, std::string, std::string, double, double>;

// Keeps the parts in the order of the output, so comparing rows also pins down the order in which
// the builder emits them.
std::vector<Row> rows(const mp::Output& out) {
    std::vector<Row> r;
    for (const mp::Part& p : out.parts) {
        const Range z = axis(p, 2);
        // Heights to a hundredth of a millimetre: the parts are stored as 32-bit floats.
        r.emplace_back(p.name, p.color, p.role.value_or(""), std::round(z.lo * 100) / 100, std::round(z.hi * 100) / 100);
    }
    return r;
}

// Turns the rows into lines of text, so that a failed comparison prints the products readably, one
// part to a line, where a vector of tuples would be hard to read. Both sides go through it, so the
// fixed decimals of to_string affect them equally.
std::string listed(const std::vector<Row>& rs) {
    std::string s;
    for (const auto& [name, color, role, lo, hi] : rs)
        s += name + " " + color + " " + role + " " + std::to_string(lo) + ".." + std::to_string(hi) + "\n";
    return s;
}

// Closed and consistently oriented: every edge is met once in each direction, and by no other
// triangle.
void expect_watertight(const mp::Part& part, const std::string& label) {
    using Vertex = std::array<float, 3>;
    // Counts each directed edge. Corners are compared by their exact float values, with no
    // tolerance, so neighbouring triangles must share identical coordinates: two corners a
    // rounding step apart show up as open edges.
    std::map<std::pair<Vertex, Vertex>, int> edges;
    const auto& t = part.triangles;
    // A fatal assertion here leaves this helper but not the test that called it, so the remaining
    // parts are still checked. Rejecting an empty part matters because with no edges the loop
    // below would pass it.
    ASSERT_EQ(t.size() % 9, 0u) << label;
    ASSERT_FALSE(t.empty()) << label;
    for (std::size_t i = 0; i < t.size(); i += 9)
        for (int k = 0; k < 3; ++k) {
            // The corner after k, wrapping from 2 to 0, so each triangle gives the edges 0-1, 1-2
            // and 2-0 in its own winding.
            const int n = (k + 1) % 3;
            Vertex a{t[i + 3 * k], t[i + 3 * k + 1], t[i + 3 * k + 2]}, b{t[i + 3 * n], t[i + 3 * n + 1], t[i + 3 * n + 2]};
            ++edges[{a, b}];
        }
    // Two triangles that meet along an edge and face the same way run through it in opposite
    // directions. A flipped triangle therefore gives a direction used twice, a hole gives an edge
    // with no return, and two bodies touching along one edge give two uses each way.
    for (const auto& [edge, uses] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        ASSERT_EQ(uses, 1) << label << ": an edge used twice the same way";
        ASSERT_TRUE(back != edges.end() && back->second == 1) << label << ": an open edge";
    }
}

// Whether a triangle with every corner above z_above lies over the point (x, y).
bool covers(const mp::Part& part, double x, double y, double z_above) {
    // Looks at the part from above: the triangles are flattened onto the x, y plane and the point
    // is tested against each. The height limit picks out the upper faces, since without it the
    // bottom of a part would count as well.
    const auto& t = part.triangles;
    for (std::size_t i = 0; i < t.size(); i += 9) {
        // One corner at or below the limit is enough to drop the triangle, so side walls that
        // reach down from the top are left out.
        if (t[i + 2] <= z_above || t[i + 5] <= z_above || t[i + 8] <= z_above) continue;
        // The cross product of the edge a to b with the way from a to the point: positive when the
        // point is to the left of the edge, negative to the right, zero on its line.
        auto side = [&](int a, int b) {
            return (t[i + 3 * b] - t[i + 3 * a]) * (y - t[i + 3 * a + 1]) -
                   (t[i + 3 * b + 1] - t[i + 3 * a + 1]) * (x - t[i + 3 * a]);
        };
        const double d0 = side(0, 1), d1 = side(1, 2), d2 = side(2, 0);
        // All three signs agreeing means the point is inside. Both signs are accepted because a
        // face seen from above may wind either way, and a point exactly on an edge counts as
        // covered.
        if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) return true;
    }
    return false;
}

// Checks each part on its own. Parts that touch, such as a colour standing on the base, are
// separate closed meshes and are not expected to share edges.
void expect_all_watertight(const mp::Output& out, const std::string& label) {
    for (const mp::Part& p : out.parts) expect_watertight(p, label + ": " + p.name);
}

// Part names as the builder writes them, compared letter for letter, dashes and accents included,
// so a change of wording in the builder has to be made here too.
const std::string kDe = "Đế / thân", kDeVanh = "Đế / thân — viền bao ngoài",
                  kDeVanhDuoi = "Đế / thân — viền bao ngoài, mặt dưới", kVien = "Lớp nền dưới hoạ tiết",
                  kVienDuoi = "Lớp nền dưới hoạ tiết — mặt dưới", kMatTren = "Mặt trên";
// The first three are the palette strings of picture(), which the builder passes on unchanged to
// the parts. White is in no picture; it is the colour of the underlay when the request does not
// choose one.
const std::string kBg = "#eeeeee", kRed = "#ff0000", kBlue = "#0000ff", kWhite = "#ffffff";

// ---- the coverage test ----

TEST(MakerCoverage, AnswersWhetherTheNativeBuilderTakesTheRequest) {
    // The expected answer is for supports_rust alone. A yes does not promise a product: a request
    // with malformed bevels gets a yes and is then refused by the build.
    struct Case {
        const char* name;
        RequestSpec spec;
        bool native;
    };
    // Text of nothing but spaces draws no letters, so its font does not matter; the same font with
    // real letters is refused in the last case.
    const Json space_text = {{"s", "   "}, {"font", "Anton"}};
    const Json default_text = {{"s", "Hi"}, {"font", "BeVietnamProBold"}};
    // The limits are tried from both sides. A ring wall is half the difference of the diameters:
    // (8 - 6.8) / 2 = 0.6 is taken, (8 - 6.9) / 2 = 0.55 is not. The core of a two-sided flat
    // product is baseH less flatTop twice: 2.4 - 2 = 0.4 is taken, while 2.4 - 2.2 and 0.6 - 0.4
    // both leave 0.2 and are not. The dish cases set diaBoDay to 0 because its preset alone is
    // refused and would hide the rounding under test.
    const std::vector<Case> cases = {
        {"default keychain", {}, true},
        {"lego", {.mode = "lego"}, true},
        {"charm", {.mode = "charm"}, true},
        {"clicky", {.mode = "clicky"}, false},
        {"strap", {.mode = "strap"}, false},
        {"charm clicker", {.mode = "charmclick"}, false},
        {"unknown mode", {.mode = "teapot"}, false},
        {"a value out of range", {.values = {{"size", 1e6}}}, false},
        {"dish with its preset rounding", {.mode = "dia"}, false},
        {"dish just below the rounding limit", {.mode = "dia", .values = {{"diaBoDay", 0.09}}}, true},
        {"dish outer rounding", {.mode = "dia", .values = {{"diaBoDay", 0}, {"diaBoNgoai", 0.1}}}, false},
        {"dish mouth rounding", {.mode = "dia", .values = {{"diaBoDay", 0}, {"diaBoMieng", 0.5}}}, false},
        {"ring wall exactly 0.6 mm", {.values = {{"ringOn", true}, {"ringOuterD", 8}, {"ringInnerD", 6.8}}}, true},
        {"ring wall too thin", {.values = {{"ringOn", true}, {"ringOuterD", 8}, {"ringInnerD", 6.9}}}, false},
        {"ring off: diameters free", {.values = {{"ringOn", false}, {"ringOuterD", 8}, {"ringInnerD", 7.5}}}, true},
        {"ring on the text", {.values = {{"ringOn", true}, {"ringTren", "chu"}}}, false},
        {"lego ring not checked",
         {.mode = "lego", .values = {{"ringOn", true}, {"ringOuterD", 8}, {"ringInnerD", 7.5}}},
         true},
        {"charm ring not checked",
         {.mode = "charm", .values = {{"ringOn", true}, {"ringTren", "chu"}, {"ringInnerD", 7.5}}},
         true},
        {"two-sided flat, core 0.4", {.values = {{"artMode", "phang2"}, {"baseH", 2.4}, {"flatTop", 1}}}, true},
        {"two-sided flat, core 0.2", {.values = {{"artMode", "phang2"}, {"baseH", 2.4}, {"flatTop", 1.1}}}, false},
        {"two-sided flat, thin body", {.values = {{"artMode", "phang2"}, {"baseH", 0.6}, {"flatTop", 0.2}}}, false},
        {"top bevel", {.values = {{"topBevel", true}}}, false},
        {"text bevel", {.values = {{"bevelChu", true}}}, false},
        {"layer bands", {.values = {{"layerBand", true}}}, false},
        {"no bevels", {.layers = {{"bevels", Json::object()}}}, true},
        {"a layer bevel", {.layers = {{"bevels", {{"c0", {{"r", 0.6}}}}}}}, false},
        {"bevels not an object: refused later", {.layers = {{"bevels", Json::array()}}}, true},
        {"imported mesh", {.mesh = Json::object()}, false},
        {"assembly", {.assembly = Json::object()}, false},
        {"blank text in any font", {.text = space_text}, true},
        {"text in the default font", {.text = default_text}, true},
        {"text in another font", {.text = Json{{"s", "Hi"}, {"font", "Anton"}}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(mp::supports_rust(request(c.spec)), c.native) << c.name;
    // Callers can tell this refusal from bad input by the exact code, so the string itself is
    // held, not just its being set.
    EXPECT_STREQ(mp::unsupported(), "MAKER_FEATURE_NOT_PORTED");
}

// ---- layers per art mode ----

TEST(MakerAssembly, StacksTheLayersOfEachArtMode) {
    // The parts are the complete expected product in order, so a part too many fails as surely as
    // one missing.
    struct Case {
        const char* name;
        Json values;
        Json layers;
        std::vector<Row> parts;
    };
    // Heights add up from the bed. A raised colour is 0.8 mm on the 2.4 mm base, so it ends at
    // 3.2; the underlay puts 0.6 mm between them, giving 3.0 and 3.8. The flat modes cut flatTop
    // out of the base instead: 2.4 - 1 = 1.4 on top, and with both faces flat the core is what
    // remains from 1 to 1.4. Key "c2" counts palette entries from 0 while "Mau-3" counts from 1,
    // so both mean blue: 2.4 + 3 = 5.4.
    const std::vector<Case> cases = {
        {"raised picture",
         {{"artMode", "noi"}},
         nullptr,
         {{kDe, kBg, "base", 0, 2.4}, {"Mau-2", kRed, "", 2.4, 3.2}, {"Mau-3", kBlue, "", 2.4, 3.2}}},
        {"raised over the white underlay",
         {{"artMode", "noi"}, {"rimOn", true}},
         nullptr,
         {{kDe, kBg, "base", 0, 2.4},
          {kVien, kWhite, "vien", 2.4, 3.0},
          {"Mau-2", kRed, "", 3.0, 3.8},
          {"Mau-3", kBlue, "", 3.0, 3.8}}},
        {"raised, one colour taller",
         {{"artMode", "noi"}},
         {{"heights", {{"c2", 3}}}},
         {{kDe, kBg, "base", 0, 2.4}, {"Mau-2", kRed, "", 2.4, 3.2}, {"Mau-3", kBlue, "", 2.4, 5.4}}},
        {"sunk picture",
         {{"artMode", "chim"}},
         nullptr,
         {{kDe, kBg, "base", 0, 2.4}, {kMatTren, kBg, "base", 2.4, 3.2}}},
        {"sunk under the underlay colour",
         {{"artMode", "chim"}, {"rimOn", true}},
         nullptr,
         {{kDe, kBg, "base", 0, 2.4}, {kVien, kWhite, "vien", 2.4, 3.2}}},
        {"flat top",
         {{"artMode", "phang"}, {"flatTop", 1}},
         nullptr,
         {{kDe, kBg, "base", 0, 1.4},
          {kDeVanh, kBg, "base", 1.4, 2.4},
          {"Mau-2", kRed, "", 1.4, 2.4},
          {"Mau-3", kBlue, "", 1.4, 2.4}}},
        {"flat top: heights have no effect",
         {{"artMode", "phang"}, {"flatTop", 1}},
         {{"heights", {{"c2", 3}}}},
         {{kDe, kBg, "base", 0, 1.4},
          {kDeVanh, kBg, "base", 1.4, 2.4},
          {"Mau-2", kRed, "", 1.4, 2.4},
          {"Mau-3", kBlue, "", 1.4, 2.4}}},
        {"flat top over the underlay",
         {{"artMode", "phang"}, {"flatTop", 1}, {"rimOn", true}},
         nullptr,
         {{kDe, kBg, "base", 0, 1.4},
          {kVien, kWhite, "vien", 1.4, 2.4},
          {"Mau-2", kRed, "", 1.4, 2.4},
          {"Mau-3", kBlue, "", 1.4, 2.4}}},
        {"both faces flat",
         {{"artMode", "phang2"}, {"baseH", 2.4}, {"flatTop", 1}},
         nullptr,
         {{kDe, kBg, "base", 1, 1.4},
          {kDeVanh, kBg, "base", 1.4, 2.4},
          {kDeVanhDuoi, kBg, "base", 0, 1},
          {"Mau-2", kRed, "", 1.4, 2.4},
          {"Mau-2-duoi", kRed, "", 0, 1},
          {"Mau-3", kBlue, "", 1.4, 2.4},
          {"Mau-3-duoi", kBlue, "", 0, 1}}},
        {"both faces flat over the underlay",
         {{"artMode", "phang2"}, {"baseH", 2.4}, {"flatTop", 1}, {"rimOn", true}},
         nullptr,
         {{kDe, kBg, "base", 1, 1.4},
          {kVien, kWhite, "vien", 1.4, 2.4},
          {kVienDuoi, kWhite, "vien", 0, 1},
          {"Mau-2", kRed, "", 1.4, 2.4},
          {"Mau-2-duoi", kRed, "", 0, 1},
          {"Mau-3", kBlue, "", 1.4, 2.4},
          {"Mau-3-duoi", kBlue, "", 0, 1}}},
        {"colours through the full height",
         {{"artMode", "xuyen"}},
         nullptr,
         {{kDeVanh, kBg, "base", 0, 2.4}, {"Mau-2", kRed, "", 0, 2.4}, {"Mau-3", kBlue, "", 0, 2.4}}},
    };
    for (const Case& c : cases) {
        // Case values are laid over the ringless 32 mm keychain, so the rows contain nothing but
        // the layers of the art mode.
        auto out = build({.values = keychain_values(c.values), .layers = c.layers});
        ASSERT_TRUE(out) << c.name << ": " << out.error();
        EXPECT_EQ(listed(rows(*out)), listed(c.parts)) << c.name;
        EXPECT_TRUE(out->warnings.empty()) << c.name;
        // Heights alone would not show a torn mesh, so each product of the table is also checked
        // for closed parts.
        expect_all_watertight(*out, c.name);
    }
}

// With splitObj on, each separate patch of a colour becomes a part of its own with a running
// number after the name; with it off, the patches stay together in one part under the plain name.
// That single part is still watertight, since its three shells have no edge in common.
TEST(MakerAssembly, SplitsAColourIntoItsIslands) {
    for (const auto& [split, ids] :
         std::vector<std::pair<bool, std::vector<std::string>>>{{true, {"Mau-3-1", "Mau-3-2", "Mau-3-3"}},
                                                                {false, {"Mau-3"}}}) {
        auto out = build({.values = keychain_values({{"splitObj", split}})}, three_islands());
        ASSERT_TRUE(out) << out.error();
        // Blue parts are gathered by colour and not by name, so a part with an unexpected name is
        // seen too, and their order is compared as well.
        std::vector<std::string> blue;
        for (const mp::Part& p : out->parts)
            if (p.color == kBlue) blue.push_back(p.name);
        EXPECT_EQ(blue, ids) << "splitObj " << split;
        expect_all_watertight(*out, "islands");
    }
}

// ---- colour-layer settings ----

TEST(MakerAssembly, RefusesColourLayerSettingsOfTheWrongForm) {
    // Each case has one thing wrong, and the error is compared exactly, because a well-formed but
    // unported setting must be told apart from a malformed one.
    struct Case {
        const char* name;
        Json layers;
        const char* error;
    };
    // The keys run from c0 to c64, at most two digits, and the value 1 is a legal height, so
    // nothing but the number of entries can be the cause of the refusal.
    Json many = Json::object();
    for (int i = 0; i < 65; ++i) many["c" + std::to_string(i)] = 1;
    // Refused values sit just past the limits that the accepted request at the end touches: height
    // 21 against 20, slots 0 and 17 against 1 and 16, background -2 against -1. Colour keys are
    // bare digits below the palette size, here 0 to 2, whereas heights and slots take "c1" as well
    // as "1". A bevel of the right form is refused as not ported; bevels that are no object are
    // refused as invalid.
    const std::vector<Case> cases = {
        {"not an object", "x", "INVALID_MAKER_LAYER"},
        {"an unknown member", {{"tint", 1}}, "INVALID_MAKER_LAYER"},
        {"colour keys are plain digits", {{"colors", {{"c1", "#FF0000"}}}}, "INVALID_MAKER_LAYER"},
        {"a colour past the palette", {{"colors", {{"3", "#FF0000"}}}}, "INVALID_MAKER_LAYER"},
        {"a colour without its hash", {{"colors", {{"1", "FF0000"}}}}, "INVALID_MAKER_LAYER"},
        {"a colour with a bad digit", {{"colors", {{"1", "#FF00G0"}}}}, "INVALID_MAKER_LAYER"},
        {"base colour out of range", {{"baseColor", 99}}, "INVALID_MAKER_LAYER"},
        {"base colour not an integer", {{"baseColor", 1.5}}, "INVALID_MAKER_LAYER"},
        {"background below -1", {{"bgSel", -2}}, "INVALID_MAKER_LAYER"},
        {"a height above 20", {{"heights", {{"c1", 21}}}}, "INVALID_MAKER_LAYER"},
        {"a height that is text", {{"heights", {{"c1", "2"}}}}, "INVALID_MAKER_LAYER"},
        {"a key of three digits", {{"heights", {{"c123", 1}}}}, "INVALID_MAKER_LAYER"},
        {"65 heights", {{"heights", many}}, "INVALID_MAKER_LAYER"},
        {"a printer slot 0", {{"slots", {{"c1", 0}}}}, "INVALID_MAKER_LAYER"},
        {"a printer slot 17", {{"slots", {{"1", 17}}}}, "INVALID_MAKER_LAYER"},
        {"slots not an object", {{"slots", Json::array()}}, "INVALID_MAKER_LAYER"},
        {"a layer bevel", {{"bevels", {{"c0", {{"r", 0.6}}}}}}, "MAKER_FEATURE_NOT_PORTED"},
        {"bevels not an object", {{"bevels", 3}}, "INVALID_MAKER_LAYER"},
        {"flip that is not a boolean", {{"flip", "yes"}}, "INVALID_MAKER_LAYER"},
    };
    for (const Case& c : cases) {
        auto out = build({.values = keychain_values(), .layers = c.layers});
        ASSERT_FALSE(out) << c.name;
        EXPECT_EQ(out.error(), c.error) << c.name;
    }
    // What the form allows.
    auto out = build({.values = keychain_values(),
                      .layers = {{"slots", {{"c1", 16}, {"2", 1}}}, {"heights", {{"7", 20}}}, {"bevels", Json::object()},
                                 {"baseColor", nullptr}, {"bgSel", -1}, {"flip", false}}});
    // Height key "7" passes although the palette has three entries: heights are not tied to the
    // palette the way recolouring is.
    EXPECT_TRUE(out) << out.error();
}

// The base takes the palette entry named by baseColor if there is one. Otherwise it falls back to
// the background, where bgSel overrides the snapshot's own choice, and with bgSel -1 to the colour
// with the most pixels. Entry 5 is past this palette of three but still of valid form, unlike 99,
// so it reaches the fallback. Recolouring applies to whichever entry was chosen and keeps the
// letter case of the given string.
TEST(MakerAssembly, ChoosesTheBaseColourAndRecolours) {
    struct Case {
        const char* name;
        Json layers;
        std::string base;
        std::string blue;  // the colour of the blue square's part
    };
    // Pixel counts: background 1,792, red 1,024, blue 256.
    const std::vector<Case> cases = {
        {"palette entry 0 by default", nullptr, kBg, kBlue},
        {"the chosen entry", {{"baseColor", 1}}, kRed, kBlue},
        {"past the palette: the background", {{"baseColor", 5}, {"bgSel", 2}}, kBlue, kBlue},
        {"no background: the most frequent", {{"baseColor", 5}, {"bgSel", -1}}, kBg, kBlue},
        {"recoloured as given", {{"colors", {{"2", "#A1b2C3"}}}}, kBg, "#A1b2C3"},
        {"the base takes the new colour", {{"colors", {{"1", "#123456"}}}, {"baseColor", 1}}, "#123456", kBlue},
    };
    for (const Case& c : cases) {
        auto out = build({.values = keychain_values(), .layers = c.layers});
        ASSERT_TRUE(out) << c.name << ": " << out.error();
        ASSERT_FALSE(out->parts.empty()) << c.name;
        // The body is the first part, which is why the tests read its colour and extent from the
        // front of the list.
        EXPECT_EQ(out->parts.front().name, kDe) << c.name;
        EXPECT_EQ(out->parts.front().color, c.base) << c.name;
        // Found by name, since its colour is the thing under test and may have been replaced.
        const auto blue = std::find_if(out->parts.begin(), out->parts.end(),
                                       [](const mp::Part& p) { return p.name == "Mau-3"; });
        ASSERT_NE(blue, out->parts.end()) << c.name;
        EXPECT_EQ(blue->color, c.blue) << c.name;
    }
}

// ---- failures before any part ----

TEST(MakerAssembly, RefusesWhatItCannotBuild) {
    // A case without a snapshot of its own uses framed(); one that is not cancelled still passes a
    // flag, just not a set one.
    struct Case {
        const char* name;
        RequestSpec spec;
        const char* error;
        bool cancelled = false;
        std::optional<Snapshot> s;
    };
    // Copies of the shared picture, each damaged in one way: the first keeps its labels but has no
    // colours, the second is one label short of 64 x 48 = 3,072.
    Snapshot no_palette = framed();
    no_palette.palette.clear();
    Snapshot short_labels = framed();
    short_labels.labels.pop_back();
    // Most cases use keychain_values so that nothing but the named fault stands in the way. The
    // ring case writes its size out instead, because keychain_values would turn the ring off and
    // with it the reason for refusal. The two-sided case relies on the 2.4 mm default base: 2.4 -
    // 2 x 1.1 leaves a 0.2 mm core. Text in the supported font passes the coverage test and fails
    // later, for want of font bytes.
    const std::vector<Case> cases = {
        {"cancelled", {.values = keychain_values()}, "Đã hủy dựng Maker.", true},
        {"values that do not resolve", {.values = {{"size", "big"}}}, "INVALID_MAKER_FIELD: size"},
        {"another mode", {.mode = "clicky"}, "MAKER_FEATURE_NOT_PORTED"},
        {"a top bevel", {.values = keychain_values({{"topBevel", true}})}, "MAKER_FEATURE_NOT_PORTED"},
        {"an imported mesh", {.values = keychain_values(), .mesh = Json::object()}, "MAKER_FEATURE_NOT_PORTED"},
        {"dish rounding", {.mode = "dia"}, "MAKER_FEATURE_NOT_PORTED"},
        {"text in another font", {.text = Json{{"s", "Hi"}, {"font", "Anton"}}}, "MAKER_FEATURE_NOT_PORTED"},
        {"ring on the text", {.values = {{"size", 32}, {"ringTren", "chu"}}}, "MAKER_FEATURE_NOT_PORTED"},
        {"two-sided flat too thin",
         {.values = keychain_values({{"artMode", "phang2"}, {"flatTop", 1.1}})},
         "MAKER_FEATURE_NOT_PORTED"},
        {"a picture of another size", {.values = keychain_values(), .width = 65}, "STALE_MAKER_SNAPSHOT"},
        {"labels short of the picture", {.values = keychain_values()}, "STALE_MAKER_SNAPSHOT", false, short_labels},
        {"no palette", {.values = keychain_values()}, "EMPTY_IMAGE", false, no_palette},
        {"text without a font",
         {.values = keychain_values(), .text = Json{{"s", "Hi"}, {"font", "BeVietnamProBold"}}},
         "MAKER_FONT_REQUIRED"},
    };
    for (const Case& c : cases) {
        // No font is passed in any case, which is what the last one needs.
        auto out = build(c.spec, c.s ? *c.s : framed(), std::nullopt, flag(c.cancelled));
        ASSERT_FALSE(out) << c.name;
        EXPECT_EQ(out.error(), c.error) << c.name;
    }
    // A picture whose subject is the background alone leaves the silhouette empty.
    const Snapshot blank = picture(64, 48, [](std::uint32_t, std::uint32_t) -> std::int16_t { return 0; });
    // Size, labels and palette are all in order here, so the checks on the snapshot pass and the
    // refusal comes from the geometry itself.
    auto out = build({.values = keychain_values()}, blank);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "EMPTY_GEOMETRY");
}

// ---- outline, margin and warnings ----

// The width and height, in millimetres, of a body outline drawn on a 64 x 48 picture at half a
// millimetre per pixel, traced and smoothed with the request's settings, as the build traces its
// body. The margin only moves the outline, so a canvas of four pixels each side stands for the
// build's.
std::pair<double, double> outline_size(const std::string& outline, const maker::input::Settings& settings) {
    // The canvas is 72 x 56 pixels with the picture in the middle, its top left corner at (4, 4).
    constexpr std::uint32_t m = 4, width = 64, height = 48, W = width + 2 * m, H = height + 2 * m;
    constexpr double px = 0.5;
    const auto cancel = flag();
    // A result needs some value to start from; the empty mask is replaced in whichever branch is
    // taken.
    maker::Result<maker::contours::Mask> mask = maker::contours::Mask();
    if (outline == "round") {
        // The whole picture, corners rounded to cornerR (2 mm, four pixels).
        mask = maker::masks::rounded(W, H, m + 0.5, m + 0.5, m + width - 0.5, m + height - 0.5, 2 / px, cancel);
    } else if (outline == "circle") {
        // The shorter side less a pixel each side.
        mask = maker::masks::disc(W, H, W / 2.0, H / 2.0, height / 2.0 - 1, cancel);
    } else {
        // The same half side as the circle's radius, 48 / 2 - 1 = 23 pixels, around the canvas
        // centre (36, 28): from 13 to 59 across and 5 to 51 down, with corner radius 0.
        const double s = height / 2.0 - 1;
        mask = maker::masks::rounded(W, H, W / 2.0 - s, H / 2.0 - s, W / 2.0 + s, H / 2.0 + s, 0, cancel);
    }
    EXPECT_TRUE(mask) << outline;
    // The tracing tolerance and tension come from the request's own settings, because smoothing
    // shifts the outline slightly and the expected size must shift with it. The scale px turns the
    // traced points into millimetres.
    auto regions = maker::contours::shapes_mm(*mask, W, H, cancel, px, settings.eps, settings.tension, 3);
    // Each of these outlines is one solid shape; more than one region would mean the mask broke
    // up, and the size of the first alone would say little.
    EXPECT_TRUE(regions && regions->size() == 1) << outline;
    // The box starts inside out, far beyond any product size, so the first point sets all four
    // limits.
    double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
    for (const maker::contours::Point& p : regions->front().outer) {
        lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
        lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
    }
    return {hi[0] - lo[0], hi[1] - lo[1]};
}

TEST(MakerAssembly, DrawsEachBodyOutline) {
    // Round, circle and square are held to the size of their drawn mask once traced and smoothed,
    // within a tenth of a pixel: a pixel too many or too few on any side shows. The polygons are
    // sized to fit the picture and only built here.
    for (const std::string outline : {"round", "circle", "square", "tamgiac", "ngugiac", "lucgiac"}) {
        // cornerR is given as 2 mm because outline_size draws its round corners with that same
        // fixed radius; changing one means changing both.
        const RequestSpec spec{.values = keychain_values({{"outline", outline}, {"cornerR", 2}})};
        auto out = build(spec);
        ASSERT_TRUE(out) << outline << ": " << out.error();
        ASSERT_FALSE(out->parts.empty()) << outline;
        EXPECT_EQ(out->parts.front().name, kDe) << outline;
        if (outline == "round" || outline == "circle" || outline == "square") {
            // Settings are read from the same spec that was built, so the comparison outline is
            // smoothed exactly as the body was.
            const auto settings = request(spec).settings();
            ASSERT_TRUE(settings) << outline;
            const auto [rong, cao] = outline_size(outline, *settings);
            // rong is the width and cao the height of the product; 0.05 mm is a tenth of the 0.5
            // mm pixel. A body one pixel too wide would be off by ten times that.
            EXPECT_NEAR(out->measurements.rong, rong, 0.05) << outline;
            EXPECT_NEAR(out->measurements.cao, cao, 0.05) << outline;
        }
        // day is the full thickness, 2.4 mm of base and 0.8 mm of raised colour, and does not
        // depend on the outline.
        EXPECT_NEAR(out->measurements.day, 3.2, 1e-5) << outline;
        expect_all_watertight(*out, outline);
    }
}

// The cap is 60% of the longer side, 0.6 x 40 = 24 pixels. At size 20 a pixel is 20 / 40 = 0.5 mm
// and ceil(11.8 / 0.5) = 24 just fits; at size 19 it is 0.475 mm and ceil(11.8 / 0.475) = 25 is
// cut. A cut margin is a warning and not an error: the build still returns a product.
TEST(MakerAssembly, WarnsWhenTheMarginIsCut) {
    // The full text shown to the user, compared exactly, so any rewording in the builder must be
    // repeated here.
    const std::string margin =
        "Vành đệm quanh hình bị cắt bớt vì nó vượt 60% cỡ ảnh xử lý — gờ móc hoặc vách bao có thể bị hụt. Tăng "
        "“Kích thước cạnh dài”, hoặc giảm “Giãn viền quanh hình” / “Hàn chi tiết rời” / “Ø gờ ngoài”.";
    const std::string dish_flip =
        "Đĩa đang “Lật úp”: miệng vách chúc xuống bàn in và đáy thành nhịp cầu treo trên khoảng trống — bỏ “Lật "
        "úp” để in đĩa.";
    struct Case {
        const char* name;
        RequestSpec spec;
        std::vector<std::string> warnings;
    };
    // A 40 x 30 picture caps the margin at 24 pixels; the ring (8 mm), the offset (1.5), the weld
    // (0.8) and 1.5 mm ask ceil(11.8 / px).
    const Json ring = {{"ringOn", true}, {"ringH", 0}};
    // Takes its values by copy and lays the ring over them, so every case asks for the same
    // millimetres of margin and the pixel size alone decides whether they fit.
    auto small = [&](Json values) {
        values.update(ring);
        return RequestSpec{.values = values, .width = 40, .height = 30};
    };
    // diaBoDay is set to 0 to get past the refusal of rounded dishes; 12 mm over 40 pixels makes a
    // pixel of 0.3 mm, which puts the margin well over the cap.
    RequestSpec dish = small({{"size", 12}, {"diaBoDay", 0}});
    dish.mode = "dia";
    dish.layers = {{"flip", true}};
    // Several warnings arrive as a single string joined by a middle dot, so the last case expects
    // a list of one element, not two, with the margin warning first.
    const std::vector<Case> cases = {
        {"exactly the cap: 24 pixels at 0.5 mm", small({{"size", 20}}), {}},
        {"one pixel over the cap", small({{"size", 19}}), {margin}},
        {"two warnings in one text", dish, {margin + " · " + dish_flip}},
    };
    // A red block of 24 x 18 pixels, matching the 40 x 30 size set in small(); framed() would be
    // refused as stale.
    const Snapshot s = picture(40, 30, [](std::uint32_t x, std::uint32_t y) -> std::int16_t {
        return x >= 8 && x < 32 && y >= 6 && y < 24 ? 1 : 0;
    });
    for (const Case& c : cases) {
        auto out = build(c.spec, s);
        ASSERT_TRUE(out) << c.name << ": " << out.error();
        EXPECT_EQ(out->warnings, c.warnings) << c.name;
    }
}

// Flipping is a half turn about the x axis: y changes sign and z becomes the total height minus z.
// Two mirrored axes make a rotation, so the triangles keep their corner order and still face
// outwards; mirroring z alone would turn every part inside out.
TEST(MakerAssembly, FlipTurnsTheProductOverOnTheBed) {
    const RequestSpec plain{.values = keychain_values({{"rimOn", true}})};
    RequestSpec flipped = plain;
    flipped.layers = {{"flip", true}};
    auto a = build(plain), b = build(flipped);
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    ASSERT_EQ(a->parts.size(), b->parts.size());
    double z_max = 0;
    // The turn uses the height of the whole product, not of each part, so the parts keep their
    // places relative to each other and what was the top lies on the bed at 0.
    for (const mp::Part& p : a->parts) z_max = std::max(z_max, axis(p, 2).hi);
    for (std::size_t i = 0; i < a->parts.size(); ++i) {
        const auto &pa = a->parts[i].triangles, &pb = b->parts[i].triangles;
        ASSERT_EQ(pa.size(), pb.size());
        for (std::size_t k = 0; k < pa.size(); k += 3) {
            // x and y are compared exactly, as nothing but a sign changes; z gets a tolerance
            // because it comes from a subtraction rounded to 32-bit floats. Corners are matched by
            // index, so the flip must not reorder triangles either.
            ASSERT_EQ(pb[k], pa[k]);
            ASSERT_EQ(pb[k + 1], -pa[k + 1]);
            ASSERT_NEAR(pb[k + 2], z_max - pa[k + 2], 1e-5);
        }
    }
    // Turning the product over leaves its size as it was; the thickness is 2.4 + 0.6 of underlay +
    // 0.8 = 3.8 mm.
    EXPECT_NEAR(b->measurements.rong, a->measurements.rong, 1e-9);
    EXPECT_NEAR(b->measurements.cao, a->measurements.cao, 1e-9);
    EXPECT_NEAR(b->measurements.day, a->measurements.day, 1e-5);
    EXPECT_NEAR(a->measurements.day, 3.8, 1e-5);
}

TEST(MakerAssembly, AddsTheKeychainRingAsAPartWhenItIsLower) {
    // At 1.2 mm the ring is lower than the 2.4 mm base, so it cannot be drawn into the same layer
    // and needs a part of its own, standing on the bed and in the base's colour.
    auto out = build({.values = keychain_values({{"ringOn", true}, {"ringH", 1.2}})});
    ASSERT_TRUE(out) << out.error();
    // Searched by name, as its position in the list is not part of what this test fixes.
    const auto ring = std::find_if(out->parts.begin(), out->parts.end(),
                                   [](const mp::Part& p) { return p.name == "Gờ móc khoá"; });
    ASSERT_NE(ring, out->parts.end()) << listed(rows(*out));
    EXPECT_EQ(ring->role, "base");
    EXPECT_EQ(ring->color, kBg);
    EXPECT_NEAR(axis(*ring, 2).lo, 0, 1e-6);
    EXPECT_NEAR(axis(*ring, 2).hi, 1.2, 1e-6);
    // The ring stands above the picture (90 degrees): beyond the body's top edge.
    EXPECT_GT(axis(*ring, 1).hi, axis(out->parts.front(), 1).hi - 1e-6);
    expect_all_watertight(*out, "ring");
}

// A hole the ring's 0.6 mm wall cannot hold is narrowed to leave the wall, on both roads, and the
// product is the one built with the narrowed hole; a hole that fits is left as asked.
TEST(MakerAssembly, NarrowsAHoleTooWideForItsRingWithAWarning) {
    struct Case {
        // The narrowed hole is the outer diameter less two walls of 0.6 mm: 5 - 1.2 = 3.8, 4 - 1.2
        // = 2.8 and 8 - 1.2 = 6.8. The last case asks for 6.8 itself, right on the limit, and must
        // come through unchanged and without a warning.
        double outer, inner, narrowed;
    };
    for (const Case& c : {Case{5, 4, 3.8}, Case{4, 3, 2.8}, Case{8, 7, 6.8}, Case{8, 6.8, 6.8}}) {
        const std::string name = std::to_string(c.outer) + " / " + std::to_string(c.inner);
        const auto values = [&](double inner) {
            return keychain_values({{"ringOn", true}, {"ringOuterD", c.outer}, {"ringInnerD", inner}});
        };
        // The reference product, built with a hole that already fits. It must be free of warnings,
        // or it would not stand for the plain request.
        auto as_narrowed = build({.values = values(c.narrowed)});
        ASSERT_TRUE(as_narrowed) << name << ": " << as_narrowed.error();
        EXPECT_TRUE(as_narrowed->warnings.empty()) << name;
        for (const mp::Road road : {mp::Road::native, mp::Road::script}) {
            // Called directly because build() has no parameter for the road.
            auto out = mp::build_keychain_with_text(request({.values = values(c.inner)}), framed(), std::nullopt,
                                                    nullptr, road);
            ASSERT_TRUE(out) << name << ": " << out.error();
            // The diameter in the text goes through the builder's own number formatting, so the
            // test does not repeat the rules for trailing digits.
            const std::string warning = "Ø lỗ móc được thu về " + mp::assembly::two_decimals(c.narrowed) +
                                        " mm cho gờ móc còn 0.6 mm.";
            EXPECT_EQ(out->warnings, c.inner == c.narrowed ? std::vector<std::string>{} : std::vector{warning})
                << name;
            // The counts are compared first, as the loop below indexes both lists together.
            ASSERT_EQ(out->parts.size(), as_narrowed->parts.size()) << name;
            // Triangles must be equal to the last bit: the narrowed value has to enter the
            // geometry as the same number a request would have given, on both roads.
            for (std::size_t i = 0; i < out->parts.size(); ++i)
                EXPECT_TRUE(out->parts[i].triangles == as_narrowed->parts[i].triangles) << name << ": part " << i;
            expect_all_watertight(*out, name);
        }
    }
}

// ---- charm ----

TEST(MakerAssembly, PlacesTheCharmButton) {
    // A circle outline on a 64 x 48 picture at 0.5 mm per pixel: the button sits at the mean of
    // the circle's pixel indices, half a pixel left of and above the canvas centre.
    const double px = 0.5, x_b = -px / 2, size = 32;
    // Heights are measured from the bed after placement. base_bottom tells the placements apart: 0
    // when the button lies beside the body, 4.6 when the body sits on it.
    struct Case {
        const char* name;
        Json values;
        std::vector<Row> button;  // the button's parts after the base, each slice once
        double centre_x;
        double base_bottom;
    };
    // The outline is a circle so that the body's centre is known, and the 3 mm base is thick
    // enough to take the 2 mm pin.
    auto charm = [&](Json extra) {
        Json v = {{"size", size}, {"outline", "circle"}, {"baseH", 3}};
        v.update(extra);
        return v;
    };
    // The rim is 1.6 mm, the neck 3 and the pin 2, which gives the steps 1.6, 4.6 and 6.6.
    // Assembled, the body rests on the neck at 4.6 and the pin reaches up into it; in one piece
    // there is no pin. Laid beside, the centre is half the body, the centre shift, the rim's
    // radius and a 6 mm gap: 16 - 0.25 + 7.25 + 6 = 29 mm.
    const std::vector<Case> cases = {
        {"separate, laid beside for printing",
         charm({{"charmGan", "roi"}, {"charmRap", false}}),
         {{"Charm — vành chặn", kBg, "base", 0, 1.6},
          {"Charm — cổ qua lỗ dép", kBg, "base", 1.6, 4.6},
          {"Charm — chốt cắm vào ổ", kBg, "base", 4.6, 6.6}},
         size / 2 + x_b + 14.5 / 2 + 6,
         0},
        {"separate, shown assembled",
         charm({{"charmGan", "roi"}, {"charmRap", true}}),
         {{"Charm — vành chặn", kBg, "base", 0, 1.6},
          {"Charm — cổ qua lỗ dép", kBg, "base", 1.6, 4.6},
          {"Charm — chốt cắm vào ổ", kBg, "base", 4.6, 6.6}},
         x_b,
         4.6},
        {"one piece",
         charm({{"charmGan", "lien"}}),
         {{"Charm — vành chặn", kBg, "base", 0, 1.6}, {"Charm — cổ qua lỗ dép", kBg, "base", 1.6, 4.6}},
         x_b,
         4.6},
    };
    for (const Case& c : cases) {
        auto out = build({.mode = "charm", .values = c.values});
        ASSERT_TRUE(out) << c.name << ": " << out.error();
        expect_all_watertight(*out, c.name);
        EXPECT_NEAR(axis(out->parts.front(), 2).lo, c.base_bottom, 1e-5) << c.name;
        // The rim is a stack of eleven slices (1.6 mm in 0.15 mm steps) widening from the lead-in
        // (14.5 - 2 x 0.8 mm) to the full rim; the neck and the pin are single discs.
        std::vector<const mp::Part*> rim, neck;
        std::map<std::string, Range> z;
        for (const mp::Part& p : out->parts) {
            if (p.name.rfind("Charm", 0) != 0) continue;
            // Slices of the same name are merged into one height range, so the rim is compared as
            // a whole with its single expected row.
            Range& r = z[p.name];
            r.lo = std::min(r.lo, axis(p, 2).lo);
            r.hi = std::max(r.hi, axis(p, 2).hi);
            if (p.name == "Charm — vành chặn") rim.push_back(&p);
            if (p.name == "Charm — cổ qua lỗ dép") neck.push_back(&p);
        }
        // Counts distinct names, so a pin that turns up in the one-piece button is noticed. With
        // the count equal, a missing name would be added by z[name] as an empty range and fail
        // below on its infinite ends.
        ASSERT_EQ(z.size(), c.button.size()) << c.name;
        // On the bed the button's heights are the same in every placement: an assembled button
        // hangs below the base, which is raised by its depth.
        for (const auto& [name, color, role, lo, hi] : c.button) {
            EXPECT_NEAR(z[name].lo, lo, 1e-4) << c.name << " " << name;
            EXPECT_NEAR(z[name].hi, hi, 1e-4) << c.name << " " << name;
        }
        // 1.6 / 0.15 is 10.67, rounded up to eleven slices, so a slice is a little thinner than
        // the step asked for.
        ASSERT_EQ(rim.size(), 11u) << c.name;
        ASSERT_EQ(neck.size(), 1u) << c.name;
        // Relies on the slices being emitted from the bottom up, the narrowest first.
        const Range bottom = axis(*rim.front(), 0), top = axis(*rim.back(), 0);
        // Each slice has the diameter found at its middle height. The slope adds 2 x 0.8 = 1.6 mm
        // over eleven slices, so the lowest is half a step above 12.9, about 12.97 mm, and the
        // highest half a step below 14.5, about 14.43 mm.
        EXPECT_NEAR(bottom.hi - bottom.lo, 12.9 + 0.5 * 1.6 / 11, 1e-4) << c.name;
        EXPECT_NEAR(top.hi - top.lo, 14.5 - 0.5 * 1.6 / 11, 1e-4) << c.name;
        const Range x = axis(*neck.front(), 0);
        // The neck shows the placement best, being a single disc of 12.5 mm; its middle is the
        // button's centre.
        EXPECT_NEAR((x.lo + x.hi) / 2, c.centre_x, 1e-4) << c.name;
        EXPECT_NEAR(x.hi - x.lo, 12.5, 1e-4) << c.name;
    }
}

TEST(MakerAssembly, WarnsAboutCharmButtonsThatCannotHold) {
    // The expected text stands for the whole list: either no warning or exactly this one.
    struct Case {
        const char* name;
        Json values;
        std::string warning;
    };
    // The default rim is 14.5 mm and the neck 12.5, a ledge of 1 mm, which a 1.3 mm lead-in uses
    // up. With a 14.4 mm neck the ledge is 0.05 mm, less than the 0.8 mm default lead-in as well,
    // yet just the rim warning is given. A pin may be up to 0.8 mm thinner than the neck, 12.5 -
    // 0.8 = 11.7, so 11.8 is too much. Moved 12 mm, the button reaches 12 + 7.25 = 19.25 mm from
    // the centre.
    const std::vector<Case> cases = {
        {"the default button", Json::object(), ""},
        {"rim no wider than the neck",
         {{"charmCoD", 14.4}, {"charmChotD", 6}},
         "Ø vành chặn 14.5 mm không lớn hơn Ø cổ 14.4 mm nên không có gì giữ charm lại — nó tuột khỏi lỗ dép ngay. "
         "Vành phải lớn hơn LỖ DÉP, tức lớn hơn cổ ít nhất ~1,5 mm."},
        {"lead-in eating the ledge",
         {{"charmVat", 1.3}},
         "Vát dẫn hướng 1.3 mm ăn hết phần vành chìa ra (1.0 mm) nên đầu vành thu về bằng cổ và không còn bám. "
         "Giảm “Vát dẫn hướng mép vành”."},
        {"pin nearly as wide as the neck",
         {{"charmChotD", 11.8}},
         "Ø chốt 11.8 mm gần bằng Ø cổ 12.5 mm nên cổ gần như rỗng, chốt sẽ xé cổ khi bấm qua lỗ. Giảm “Ø chốt "
         "cắm” xuống dưới 11.7 mm."},
        {"button off the back",
         {{"charmOffX", 12}},
         "Nút charm Ø14.5 mm không nằm trọn trong lưng charm — nó chìa ra khỏi đường bao. Tăng “Kích thước cạnh "
         "dài”, giảm Ø vành, hoặc đưa “Dời nút ngang/dọc” về gần tâm hơn."},
    };
    // A disc 26 pixels in radius, 13 mm at half a millimetre per pixel, so the centred default
    // button with its 7.25 mm radius fits well inside. Adding 0.5 tests the middle of each pixel
    // and keeps the disc symmetric about the centre.
    const Snapshot disc = picture(64, 64, [](std::uint32_t x, std::uint32_t y) -> std::int16_t {
        const double dx = x + 0.5 - 32, dy = y + 0.5 - 32;
        return dx * dx + dy * dy < 26 * 26 ? 1 : 0;
    });
    for (const Case& c : cases) {
        Json v = {{"size", 32}};
        v.update(c.values);
        // The picture is square, unlike the default, so width and height are repeated here to
        // match the snapshot.
        auto out = build({.mode = "charm", .values = v, .width = 64, .height = 64}, disc);
        ASSERT_TRUE(out) << c.name << ": " << out.error();
        EXPECT_EQ(out->warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector{c.warning}) << c.name;
    }
}

// ---- dish, lego and text ----

TEST(MakerAssembly, RaisesTheDishWallAroundTheBody) {
    // diaBoDay has to be 0, as the preset rounding of the dish mode is refused as not ported.
    auto out = build({.mode = "dia", .values = {{"size", 32}, {"diaBoDay", 0}, {"diaVachDay", 2}, {"diaVachCao", 10}}});
    ASSERT_TRUE(out) << out.error();
    EXPECT_TRUE(out->warnings.empty());
    const auto wall = std::find_if(out->parts.begin(), out->parts.end(),
                                   [](const mp::Part& p) { return p.name == "Vách đĩa"; });
    ASSERT_NE(wall, out->parts.end()) << listed(rows(*out));
    EXPECT_EQ(wall->role, "vach");
    EXPECT_EQ(wall->color, kBg);
    EXPECT_NEAR(axis(*wall, 2).lo, 0, 1e-6);
    // The wall starts on the bed beside the body and rises diaVachCao above the floor: 2.4 + 10 =
    // 12.4 mm.
    EXPECT_NEAR(axis(*wall, 2).hi, 2.4 + 10, 1e-5);
    // The wall rings the body 2 mm wide, leaving the floor open.
    const Range body = axis(out->parts.front(), 0), x = axis(*wall, 0);
    // Half a millimetre of tolerance is one pixel, 32 mm over 64, since the wall is grown and
    // traced on the pixel canvas.
    EXPECT_NEAR(body.lo - x.lo, 2, 0.5);
    EXPECT_NEAR(x.hi - body.hi, 2, 0.5);
    // The floor stays open: no triangle of the wall's top lies over the body's centre.
    const Range y = axis(out->parts.front(), 1);
    // The limit 12.3 lies just under the wall's top at 12.4, so none but its top faces are looked
    // at. Extents alone could not tell a ring from a solid block of the same size.
    EXPECT_FALSE(covers(*wall, (body.lo + body.hi) / 2, (y.lo + y.hi) / 2, 12.3)) << "the wall covers the floor";
    test_support::expect_closed(wall->triangles, "dish wall");
}

// The lowest layer has holes to plug in and gets a name of its own among the base parts; the rest
// of the base is not fixed here.
TEST(MakerAssembly, BuildsALegoPlate) {
    auto out = build({.mode = "lego", .values = {{"size", 32}}});
    ASSERT_TRUE(out) << out.error();
    std::vector<std::string> base;
    // Colour parts carry no role, and an empty optional never equals a string, so they drop out
    // without a separate check.
    for (const mp::Part& p : out->parts)
        if (p.role == "base") base.push_back(p.name);
    EXPECT_NE(std::find(base.begin(), base.end(), "Đế — lớp đáy có lỗ cắm Lego"), base.end()) << listed(rows(*out));
    // The body is 5.6 mm and the picture adds the same 0.8 mm as on a keychain.
    EXPECT_NEAR(out->measurements.day, 5.6 + 0.8, 1e-5);
    expect_all_watertight(*out, "lego");
}

TEST(MakerAssembly, AddsTheTextWithAndWithoutItsPlate) {
    // The bytes must outlive the builds below, since the font is handed over as a span that does
    // not own them.
    const std::vector<std::uint8_t> font = test_support::read_file(testing_support::kBeVietnamBold.string());
    struct Case {
        const char* name;
        Json text;
        std::vector<Row> parts;  // the text's parts
    };
    const Json base = {{"s", "AB"}, {"font", "BeVietnamProBold"}};
    // Works on a copy of the base text, so one case's settings do not leak into the next.
    auto with = [&](Json extra) {
        Json t = base;
        t.update(extra);
        return t;
    };
    // The letters stand on the plate: 2 + 1.2 = 3.2 by default and 1.5 + 0.6 = 2.1 with the
    // heights given. Without the plate they start on the bed. Blank text is no error; it adds no
    // part.
    const std::vector<Case> cases = {
        {"with its plate", base, {{"Chữ — đế đỡ", kBg, "chude", 0, 2}, {"Chữ", kBg, "chu", 2, 3.2}}},
        {"heights given", with({{"plateH", 1.5}, {"textH", 0.6}}),
         {{"Chữ — đế đỡ", kBg, "chude", 0, 1.5}, {"Chữ", kBg, "chu", 1.5, 2.1}}},
        {"no plate", with({{"plateOn", false}}), {{"Chữ", kBg, "chu", 0, 1.2}}},
        {"blank text: nothing drawn", Json{{"s", "  "}}, {}},
    };
    for (const Case& c : cases) {
        auto out = build({.values = keychain_values(), .text = c.text}, framed(), std::span<const std::uint8_t>(font));
        ASSERT_TRUE(out) << c.name << ": " << out.error();
        // Both the plate and the letters begin with the same word, so a prefix test gathers all
        // text parts and leaves the body and colours out.
        std::vector<Row> text;
        for (const Row& r : rows(*out))
            if (std::get<0>(r).rfind("Chữ", 0) == 0) text.push_back(r);
        EXPECT_EQ(listed(text), listed(c.parts)) << c.name;
        expect_all_watertight(*out, c.name);
        // With blank text the last part is a colour of the body, so a comparison of positions
        // would mean nothing. Otherwise the letters come last in the list and the body first.
        if (!c.parts.empty()) {
            // Beside the body, to its right.
            const Range body = axis(out->parts.front(), 0), letters = axis(out->parts.back(), 0);
            EXPECT_GT(letters.lo, body.hi - 1e-6) << c.name;
        }
    }
}

}  // namespace
