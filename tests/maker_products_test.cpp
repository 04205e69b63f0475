// Adding parts to a product through `push` (names, the product's triangle limit, failures passed
// on) and reading optional colour-layer members through `map`.
#include "maker/products.hpp"

#include "maker/mesh.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

namespace mp = maker::products;
using maker::contours::Region;

const Region kTriangle{{{0, 0}, {4, 0}, {0, 3}}, {}};  // 2 caps and 6 walls: 8 triangles

// Nine floats a triangle, three corners of three coordinates, all zero: the limit goes by how much
// a part holds, so no real shape is needed.
mp::Part filler(std::size_t triangles) { return mp::Part{"x", "#000000", std::vector<float>(triangles * 9), {}}; }

TEST(MakerProductsPush, NamesColoursAndRolesTheNewPart) {
    std::vector<mp::Part> parts;
    ASSERT_TRUE(mp::push(parts, "Chu-de", "#a1b2c3", {kTriangle}, 0, 2, "chude", nullptr));
    ASSERT_TRUE(mp::push(parts, "Mau-3-2", "#000000", {kTriangle}, 2, 2.5, std::nullopt, nullptr));
    ASSERT_EQ(parts.size(), 2u);
    // The shown name is the catalog's entry for the id, not the id that was passed in.
    EXPECT_EQ(parts[0].name, "Chữ — đế đỡ");
    EXPECT_EQ(parts[0].color, "#a1b2c3");
    EXPECT_EQ(parts[0].role, "chude");
    EXPECT_EQ(parts[0].triangles.size(), 8u * 9);
    // Exact float equality: `push` must hand on what `extrude` gives for the same regions and
    // heights, without rounding or moving a coordinate.
    EXPECT_EQ(parts[0].triangles, *maker::mesh::extrude({kTriangle}, nullptr, 0, 2));
    EXPECT_EQ(parts[1].name, "Mau-3-2");  // not in the catalog: the id itself
    EXPECT_FALSE(parts[1].role);
}

// Having nothing to build is a success that leaves the list alone, so a true result doesn't mean
// that a part was added.
TEST(MakerProductsPush, AddsNothingForNothingToBuild) {
    struct Case {
        const char* name;
        std::vector<Region> regions;
        double z0, z1;
    };
    // The last region's sides are about a thousandth of a unit long and are cleaned away, so a
    // list that does hold regions can still give no part.
    const std::vector<Case> cases = {
        {"no regions", {}, 0, 1},
        {"z0 equal to z1", {kTriangle}, 1, 1},
        {"z0 above z1", {kTriangle}, 2, 1},
        {"rings that clean away", {Region{{{0, 0}, {0.001, 0}, {0, 0.001}}, {}}}, 0, 1},
    };
    for (const Case& c : cases) {
        std::vector<mp::Part> parts;
        EXPECT_TRUE(mp::push(parts, "De", "#ffffff", c.regions, c.z0, c.z1, "base", nullptr)) << c.name;
        EXPECT_TRUE(parts.empty()) << c.name;
    }
}

TEST(MakerProductsPush, KeepsTheProductWithinHalfAMillionTriangles) {
    struct Case {
        std::size_t before;
        bool fits;
    };
    // The triangle adds 8. From the limit less 8 the product lands exactly on the limit and is
    // accepted; from the limit less 7 it would end one over, so the push is refused and the two
    // fillers stay as the only parts.
    for (const Case& c : {Case{mp::kMaxTriangles - 8, true}, Case{mp::kMaxTriangles - 7, false}}) {
        // Split over two parts: every part already in the list counts.
        std::vector<mp::Part> parts{filler(c.before - 1000), filler(1000)};
        auto r = mp::push(parts, "De", "#ffffff", {kTriangle}, 0, 1, "base", nullptr);
        EXPECT_EQ(static_cast<bool>(r), c.fits) << c.before;
        EXPECT_EQ(parts.size(), c.fits ? 3u : 2u) << c.before;
        if (!c.fits) {
            EXPECT_EQ(r.error(), mp::kTooManyTriangles);
        }
    }
}

TEST(MakerProductsPush, PassesExtrusionFailuresOn) {
    const Region bad{{{0, 0}, {1, NAN}, {0, 1}}, {}};
    struct Case {
        const char* name;
        Region region;
        common::CancelFlag cancel;
        const char* want;
    };
    const std::vector<Case> cases = {
        {"a coordinate that is not a number", bad, nullptr, maker::mesh::kInvalidContour},
        {"a raised cancel flag", kTriangle, std::make_shared<std::atomic<bool>>(true), maker::kCancelled},
    };
    for (const Case& c : cases) {
        // One part is there beforehand, so the size check below shows that a failed push neither
        // adds a part nor drops one.
        std::vector<mp::Part> parts{filler(1)};
        auto r = mp::push(parts, "De", "#ffffff", {c.region}, 0, 1, "base", c.cancel);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.want) << c.name;
        EXPECT_EQ(parts.size(), 1u) << c.name;
    }
}

TEST(MakerProductsMap, AnswersNoneAnObjectOrTheLayerError) {
    // A null pointer and a JSON null both read as none, while an empty object is still an object.
    // The answer is the pointer passed in, not a copy, so it lasts only as long as the caller's
    // value.
    const common::Json null_value = nullptr, empty = common::Json::object(), full = {{"c1", 2}};
    EXPECT_EQ(*mp::map(nullptr), nullptr);
    EXPECT_EQ(*mp::map(&null_value), nullptr);
    EXPECT_EQ(*mp::map(&empty), &empty);
    EXPECT_EQ(*mp::map(&full), &full);
    // Even `false` is an error here, not another way of writing none.
    for (const common::Json& v : {common::Json::array(), common::Json("x"), common::Json(3), common::Json(false)}) {
        auto r = mp::map(&v);
        ASSERT_FALSE(r) << v.dump();
        EXPECT_EQ(r.error(), mp::kInvalidLayer) << v.dump();
    }
}

}  // namespace

namespace {

// The two forms of a part's triangles: numbers, or the Base64 of the floats' little-endian bytes.
TEST(MakerProductsJson, TrianglesAsNumbersOrAsTheBase64OfTheirBytes) {
    // 1.5f is 00 00 C0 3F, -2.0f is 00 00 00 C0, 0.1f (the float nearest) is CD CC CC 3D.
    struct Case {
        const char* name;
        common::Json value;
        std::vector<float> floats;  // empty with an error
        bool ok;
    };
    // Three floats are 12 bytes, or 16 Base64 characters. Eight characters with one pad hold 5
    // bytes, one more than a whole float; six characters lack the two pads that canonical Base64
    // needs for 4 bytes.
    const std::vector<Case> cases = {
        {"numbers", common::Json::array({1.5, -2.0, 0.1}), {1.5f, -2.0f, 0.1f}, true},
        {"the floats' bytes", "AADAPwAAAMDNzMw9", {1.5f, -2.0f, 0.1f}, true},
        {"no triangles", "", {}, true},
        {"bytes that are no whole float", "AADAPwA=", {}, false},
        {"not canonical Base64", "AADAPw", {}, false},
        {"not Base64 at all", "AADAP!==", {}, false},
        {"a number that is text", common::Json::array({"1.5"}), {}, false},
        {"an object", common::Json::object(), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        common::Result<std::vector<float>> read = mp::read_triangles(c.value);
        // Fatal on a mismatch, because the comparison below dereferences the result, which holds
        // floats only on success.
        ASSERT_EQ(bool(read), c.ok);
        if (c.ok) {
            EXPECT_EQ(*read, c.floats);
        }
    }
}

}  // namespace
