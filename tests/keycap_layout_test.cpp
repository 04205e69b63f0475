/*
 * Checks the last step of a keycap build: finish takes objects with their bounds, sorts them onto
 * plates, moves them into place and returns the combined result, which to_json then turns into
 * text. Objects and bounds travel as two lists matched by index, so a test that alters a part must
 * also renew its bounds. The layout tests compare placed centres with positions worked out by
 * hand. The JSON tests compare exact text, including when pieces are written in reverse order or
 * on a thread pool.
 */
#include "keycap/output.hpp"
#include "native_keycap/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using keycap::Bounds;
using keycap::Object;
using keycap::Part;

// A part spanning the box from (-w/2, -v/2, 0) to (w/2, v/2, h) around `centre`, in 32-bit floats.
Part box(double w, double v, double h, double cx = 0, double cy = 0) {
    // The explicit cast is needed because a braced list does not accept a narrowing from double to
    // float.
    const auto f = [](double d) { return static_cast<float>(d); };
    // One triangle is enough to span the box: its first corner holds the minimum in x, y and z and
    // its last the maximum, so the bounds equal those of a full box.
    return {"Thân", "#e8784c",
            {f(cx - w / 2), f(cy - v / 2), 0, f(cx + w / 2), f(cy - v / 2), 0, f(cx + w / 2), f(cy + v / 2), f(h)}};
}

// Entry i of bounds belongs to entry i of objects.
struct Built {
    std::vector<Object> objects;
    std::vector<Bounds> bounds;
};

// The boxes are centred on (3, -2) rather than on the origin, so a layout that ignored an object's
// own centre would miss every expected position. Bounds are taken from the rounded floats, not
// from w, v and h.
Built keys(std::size_t n, double w = 21.2, double v = 21.2, double h = 6) {
    Built b;
    for (std::size_t i = 0; i < n; ++i) {
        b.objects.push_back({"k" + std::to_string(i), 0, {box(w, v, h, 3, -2)}});
        b.bounds.push_back(keycap::bounds_of(b.objects.back().parts));
    }
    return b;
}

// Only bed and gap vary between the layout tests; the other settings are fixed valid values.
keycap::Parameters on_bed(double bed, double gap) { return {"noi", 1, bed, gap, "#e8784c", "#ffffff"}; }

common::CancelFlag flag(bool set) { return std::make_shared<std::atomic<bool>>(set); }

struct Centre {
    double x, y;
};

// Measures an object after placement and also checks that its lowest point is still at z = 0.
Centre centre_of(const Object& o) {
    Bounds b = keycap::bounds_of(o.parts);
    EXPECT_EQ(b.min_z, 0) << o.name << " does not stand on the bed";
    return {(b.min_x + b.max_x) / 2, (b.min_y + b.max_y) / 2};
}

TEST(KeycapLayout, KeycapsFillPlatesRowByRowAndPlatesFillASquareGrid) {
    // Keycap boxes (21.2 mm in 32-bit coordinates) on a 180 mm bed with 4 mm gaps: 6 x 6 per plate,
    // the block centred, so the first cell's centre is at (27, 153) and cells are 25.2 mm apart.
    struct Expect {
        std::size_t object;
        std::uint32_t plate;
        double x, y;
    };
    struct Case {
        std::size_t keys;
        std::vector<Expect> expect;
    };
    // Seven keycaps in a row would need 7 x 21.2 + 6 x 4 = 172.4 mm, more than the 170 mm left of
    // the bed, hence six, which take 147.2 mm. The first centre is 90 - 73.6 + 10.6 = 27. Plates
    // lie 216 mm apart, the bed plus a fifth. The 145 keys need five plates, set three to a row,
    // so object 108 opens plate 3 back at x = 27 and one row lower, at y = 153 - 216.
    const std::vector<Case> cases = {
        {1, {{0, 0, 27, 153}}},
        {36, {{0, 0, 27, 153}, {5, 0, 153, 153}, {6, 0, 27, 127.8}, {35, 0, 153, 27}}},
        {37, {{35, 0, 153, 27}, {36, 1, 243, 153}}},
        {145, {{71, 1, 216 + 153, 27}, {72, 2, 27 + 432, 153}, {108, 3, 27, 153 - 216}, {144, 4, 243, 153 - 216}}},
    };
    for (const Case& c : cases) {
        Built b = keys(c.keys);
        auto out = keycap::finish(std::move(b.objects), b.bounds, on_bed(180, 4), flag(false), {});
        ASSERT_TRUE(out) << out.error();
        ASSERT_EQ(out->objects.size(), c.keys);
        for (const Expect& e : c.expect) {
            const Object& o = out->objects[e.object];
            EXPECT_EQ(o.plate, e.plate) << c.keys << " keys, object " << e.object;
            Centre at = centre_of(o);
            // A tolerance is needed because 21.2 has no exact float and the moved coordinates are
            // rounded to floats again.
            EXPECT_NEAR(at.x, e.x, 1e-4) << c.keys << " keys, object " << e.object;
            EXPECT_NEAR(at.y, e.y, 1e-4) << c.keys << " keys, object " << e.object;
        }
        // Width and depth are those of the bed, however many plates the keycaps take.
        EXPECT_EQ(out->measurements.rong, 180);
        EXPECT_EQ(out->measurements.cao, 180);
    }
}

TEST(KeycapLayout, ObjectsMustLeaveTenMillimetresOfTheBed) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> sizes;  // width, depth of each object
        bool fits;
    };
    // The limit is 80 - 10 = 70 mm in each direction, the bound itself included. The fourth row
    // has a widest and a deepest object that together ask for a cell of 70 x 70, which still fits.
    // In the last row the first object fits, so the check has to look past it.
    const std::vector<Case> cases = {
        {"70 wide on 80", {{70, 5}}, true},
        {"70.01 wide on 80", {{70.01, 5}}, false},
        {"70.01 deep on 80", {{5, 70.01}}, false},
        {"the widest and the deepest are different objects", {{70, 5}, {5, 70}}, true},
        {"a small object before one too wide", {{5, 5}, {71, 5}}, false},
    };
    for (const Case& c : cases) {
        Built b;
        for (auto [w, v] : c.sizes) {
            b.objects.push_back({"o" + std::to_string(b.objects.size()), 0, {box(w, v, 3)}});
            b.bounds.push_back(keycap::bounds_of(b.objects.back().parts));
        }
        auto out = keycap::finish(std::move(b.objects), b.bounds, on_bed(80, 2), flag(false), {});
        EXPECT_EQ(out.ok(), c.fits) << c.name;
        // The error is read only from a result that holds one; a wrong success has already been
        // reported by the line above.
        if (!c.fits && !out.ok()) {
            EXPECT_EQ(out.error(), keycap::kTooLargeForBed) << c.name;
        }
    }
}

TEST(KeycapLayout, WithoutGapTheWidestBoxesTouch) {
    Built b = keys(3, 20, 10);
    // Three 20 mm cells take 60 mm, leaving 10 mm on either side. The first box then spans 10 to
    // 30 and the second 30 to 50. All these values are exact in floats, so plain equality can be
    // used.
    auto out = keycap::finish(std::move(b.objects), b.bounds, on_bed(80, 0), flag(false), {});
    ASSERT_TRUE(out);
    Bounds first = keycap::bounds_of(out->objects[0].parts), second = keycap::bounds_of(out->objects[1].parts);
    EXPECT_EQ(first.max_x, second.min_x);
    EXPECT_EQ(first.min_x, 10);  // three 20 mm cells centred on 80 mm
    EXPECT_EQ(first.max_y, second.max_y);
}

TEST(KeycapLayout, ResultCarriesThePartsTheTallestObjectAndTheWarnings) {
    Built b = keys(2);
    b.objects[1].parts[0] = box(21.2, 21.2, 7);
    b.objects[1].parts.push_back(box(10, 10, 7));
    b.objects[1].parts.back().name = "Chữ";
    // The bounds made by keys() describe the 6 mm box that was just replaced, so they must be
    // taken again before finish sees them.
    b.bounds[1] = keycap::bounds_of(b.objects[1].parts);
    auto out = keycap::finish(std::move(b.objects), b.bounds, on_bed(100, 3), flag(false),
                              {"Cảnh báo thứ nhất.", "Cảnh báo thứ hai."});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->measurements.day, 7);
    EXPECT_EQ(out->warnings, (std::vector<std::string>{"Cảnh báo thứ nhất.", "Cảnh báo thứ hai."}));
    // The flat list holds the parts object by object in order: one from the first, then two from
    // the second. Comparing triangles shows that it carries the moved coordinates.
    ASSERT_EQ(out->parts.size(), 3u);
    EXPECT_EQ(out->parts[0].triangles, out->objects[0].parts[0].triangles);
    EXPECT_EQ(out->parts[1].triangles, out->objects[1].parts[0].triangles);
    EXPECT_EQ(out->parts[2].name, "Chữ");
    EXPECT_EQ(out->parts[2].triangles, out->objects[1].parts[1].triangles);
}

TEST(KeycapLayout, CoordinatesAreShiftedInDoublesAndRoundedOnce) {
    // 0.1f moved by a shift that is not a float itself: the sum is formed in doubles. The object
    // is 50 mm square, so on an 80 mm bed it has a plate to itself, centred.
    Object o{"x", 0, {{"Thân", "#e8784c", {0.1f, 0.3f, 0.7f, -24.9f, -49.7f, 0, 25.1f, 0.2f, 0.2f}}}};
    Bounds b = keycap::bounds_of(o.parts);
    auto out = keycap::finish({o}, {b}, on_bed(80, 4), flag(false), {});
    ASSERT_TRUE(out);
    const double cx = 40, cy = 40;
    // Repeats the expected shift in doubles. The x range of -24.9 to 25.1 has its centre near 0.1,
    // so the shift is about 39.9; in y it is about 64.7.
    const double shift_x = cx - (b.min_x + b.max_x) / 2, shift_y = cy - (b.min_y + b.max_y) / 2;
    const auto& t = out->objects[0].parts[0].triangles;
    // Exact equality is intended: rounding the shift to a float before adding could change the
    // last bit of the result.
    EXPECT_EQ(t[0], static_cast<float>(static_cast<double>(0.1f) + shift_x));
    EXPECT_EQ(t[1], static_cast<float>(static_cast<double>(0.3f) + shift_y));
    EXPECT_EQ(t[5], 0.0f);
}

TEST(KeycapLayout, CancelComesAfterTheSizeCheck) {
    // Both faults are present at once: 75 mm exceeds the 70 mm limit and the flag is set. The size
    // text must win, and the second half shows that the same flag does stop a layout that fits.
    Built big = keys(1, 75, 5);
    auto too_big = keycap::finish(std::move(big.objects), big.bounds, on_bed(80, 4), flag(true), {});
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error(), keycap::kTooLargeForBed);
    Built b = keys(3);
    auto cancelled = keycap::finish(std::move(b.objects), b.bounds, on_bed(180, 4), flag(true), {});
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "Đã huỷ dựng Keycap.");
}

TEST(KeycapLayout, JsonTextInDeclaredOrderWithShortestFloatText) {
    // Each value probes one trait of the number text: 0.1f must not expand to its longer double
    // form, negative zero keeps its sign, whole numbers have no decimal point, and very small or
    // large ones use an exponent.
    Part p{"Thân A", "#e8784c", {0.1f, -0.0f, 16777216.0f, 1e-7f, 3.4028235e38f, 1.5f, 21.2f, 100.0f, -2.25f}};
    keycap::Output out{{p}, {{"A", 1, {p}}}, {180, 180, 7.25}, {"Cảnh báo \"x\"."}};
    const std::string part =
        R"({"name":"Thân A","color":"#e8784c","triangles":[0.1,-0,16777216,1e-07,3.4028235e+38,1.5,21.2,100,-2.25]})";
    EXPECT_EQ(keycap::to_json(out), R"({"parts":[)" + part + R"(],"objects":[{"name":"A","plate":1,"parts":[)" + part +
                                        R"(]}],"measurements":{"rong":180,"cao":180,"day":7.25},"warnings":["Cảnh báo \"x\"."]})");
    // An empty result still has every key, with empty lists and zero measurements.
    EXPECT_EQ(keycap::to_json(keycap::Output{}), R"({"parts":[],"objects":[],"measurements":{"rong":0,"cao":0,"day":0},"warnings":[]})");
    // A coordinate that is not a number has no JSON text: null keeps the text readable.
    Part odd{"Chữ A", "#ffffff", {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 2}};
    const std::string odd_text = R"({"name":"Chữ A","color":"#ffffff","triangles":[null,null,2]})";
    EXPECT_EQ(keycap::to_json(keycap::Output{{odd}, {{"A", 0, {odd}}}, {1, 1, 1}, {}}),
              R"({"parts":[)" + odd_text + R"(],"objects":[{"name":"A","plate":0,"parts":[)" + odd_text +
                  R"(]}],"measurements":{"rong":1,"cao":1,"day":1},"warnings":[]})");
}

// The objects' parts are written from their own values even where they differ from the list of
// all parts only by the sign of a zero, by their order, or by being absent from it.
TEST(KeycapLayout, EachObjectsPartsAreWrittenFromTheirOwnValues) {
    const Part a{"Thân A", "#e8784c", {0.0f, 1.5f, 2.0f}};
    // Equal to a under ==, since 0.0f == -0.0f, yet its text differs. Reusing text already written
    // for an equal part would therefore lose the sign.
    const Part a_negative_zero{"Thân A", "#e8784c", {-0.0f, 1.5f, 2.0f}};
    const Part b{"Chữ A", "#ffffff", {3.0f, 4.0f, 5.0f}};
    auto text = [&](const Part& p) -> std::string {
        const char* triangles = p.name != a.name ? "3,4,5" : std::signbit(p.triangles[0]) ? "-0,1.5,2" : "0,1.5,2";
        return R"({"name":")" + p.name + R"(","color":")" + p.color + R"(","triangles":[)" + triangles + "]}";
    };
    struct Case {
        const char* what;
        std::vector<Part> all;
        std::vector<Part> of_object;
    };
    // Runs the tasks from last to first, so text joined in the order of completion would come out
    // wrong. Testing i before lowering it also makes a count of zero run nothing instead of
    // wrapping round.
    const keycap::ForEach backwards = [](std::size_t count, const std::function<void(std::size_t)>& task) {
        for (std::size_t i = count; i-- > 0;) task(i);
    };
    const std::vector<Case> cases = {
        {"the same parts", {a, b}, {a, b}},
        {"a zero of the other sign", {a, b}, {a_negative_zero, b}},
        {"the other order", {a, b}, {b, a}},
        {"parts the list does not hold", {a}, {a, b}},
        {"no list at all", {}, {b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keycap::Output out{c.all, {{"A", 0, c.of_object}}, {180, 180, 5}, {}};
        std::string all, of_object;
        for (const Part& p : c.all) all += (all.empty() ? "" : ",") + text(p);
        for (const Part& p : c.of_object) of_object += (of_object.empty() ? "" : ",") + text(p);
        const std::string expected = R"({"parts":[)" + all + R"(],"objects":[{"name":"A","plate":0,"parts":[)" +
                                     of_object + R"(]}],"measurements":{"rong":180,"cao":180,"day":5},"warnings":[]})";
        EXPECT_EQ(keycap::to_json(out), expected);
        // Written side by side and let go as written: the same text.
        EXPECT_EQ(keycap::to_json(keycap::Output(out), backwards), expected);
        EXPECT_EQ(keycap::to_json(keycap::Output(out), native_keycap::on_blocking_pool()), expected);
    }
}

TEST(KeycapLayout, EveryJsonCoordinateReadsBackAsTheSameFloat) {
    Built b = keys(40);
    auto out = keycap::finish(std::move(b.objects), b.bounds, on_bed(180, 4), flag(false), {});
    ASSERT_TRUE(out);
    auto parsed = common::parse_json_strict(keycap::to_json(*out));
    ASSERT_TRUE(parsed.value) << parsed.error;
    const common::Json& j = *parsed.value;
    ASSERT_EQ(j["objects"].size(), 40u);
    // With 36 keycaps to a plate, objects 36 to 39 fall on plate 1. Each object has a single part,
    // so entry i of the flat list is also the part of object i.
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(j["objects"][i]["plate"].get<int>(), i < 36 ? 0 : 1);
        const auto& t = out->objects[i].parts[0].triangles;
        const common::Json& jt = j["objects"][i]["parts"][0]["triangles"];
        ASSERT_EQ(jt.size(), t.size());
        for (std::size_t k = 0; k < t.size(); ++k) {
            // The text is parsed as a double and then narrowed; the shortest float text must come
            // back to the identical value, so no tolerance is given.
            EXPECT_EQ(static_cast<float>(jt[k].get<double>()), t[k]);
            EXPECT_EQ(static_cast<float>(j["parts"][i]["triangles"][k].get<double>()), t[k]);
        }
    }
}

}  // namespace
