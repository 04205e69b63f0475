#include "maker/lego.hpp"

#include "common/json.hpp"
#include "maker/edit.hpp"
#include "maker/input.hpp"
#include "maker/masks.hpp"
#include "maker/mesh.hpp"
#include "maker/product_base.hpp"

#include "support/charm_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace ml = maker::lego;
using common::Json;
using Mask = maker::contours::Mask;
using maker::contours::Region;

// The catalog defaults with some values changed.
Json values(const Json& changes = Json::object()) {
    Json v = maker::input::catalog().at("V");
    for (const auto& [key, value] : changes.items()) v[key] = value;
    return v;
}

struct Canvas {
    std::uint32_t width, height;
    Mask bits;
    bool at(std::int64_t x, std::int64_t y) const { return bits[static_cast<std::size_t>(y * width + x)] != 0; }
};

// A canvas with the rectangle of columns x0..x1 and rows y0..y1 (inclusive) set.
Canvas block(std::uint32_t w, std::uint32_t h, int x0, int y0, int x1, int y1) {
    Canvas c{w, h, Mask(std::size_t{w} * h, 0)};
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) c.bits[static_cast<std::size_t>(y) * w + x] = 1;
    return c;
}

std::optional<ml::Lattice> lattice_of(const Canvas& c, const Json& v, double px) {
    auto r = ml::setup(c.bits, c.width, c.height, v, px, nullptr);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : std::nullopt;
}

struct Recorded {
    std::string id;
    double z0, z1;
    std::vector<Region> regions;
};

struct Sliced {
    std::vector<Recorded> slices;
    std::vector<std::string> warnings;
    std::string error;
};

const ml::Tracing kTracing{0.3, 0.7, 3};

Sliced slice(double z0, double z1, const Canvas& c, const std::vector<Region>& regions, const Json& v, double px,
             const std::optional<ml::Lattice>& lattice, const common::CancelFlag& cancel = nullptr) {
    Sliced out;
    auto done = ml::slices(z0, z1, c.bits, regions, kTracing, v, c.width, c.height, px, lattice, cancel, out.warnings,
                           [&](ml::Slice&& s) -> maker::Result<maker::Done> {
                               out.slices.push_back({std::string(s.id), s.z0, s.z1, std::move(s.regions)});
                               return maker::Done{};
                           });
    if (!done) out.error = done.error();
    return out;
}

// A region that tracing never produces: it shows where the given base regions were used.
const std::vector<Region> kGiven = {Region{{{0, 0}, {1, 0}, {0, 1}}, {}}};

struct Box {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
};
Box bounds(const std::vector<Region>& regions) {
    Box b;
    for (const auto& r : regions)
        for (const auto& p : r.outer) {
            b.x0 = std::min(b.x0, p.x);
            b.x1 = std::max(b.x1, p.x);
            b.y0 = std::min(b.y0, p.y);
            b.y1 = std::max(b.y1, p.y);
        }
    return b;
}

// A 40 x 40 block at 0.5 mm per pixel: the origin is (19.5, 19.5), the 8 mm pitch is 16 pixels, and
// the lattice positions -1..1 in both directions reach the block.
TEST(MakerLego, ThinningKeepsHolesByLatticeIndexInLatticeOrder) {
    const Canvas c = block(40, 40, 0, 0, 39, 39);
    struct Case {
        const char* thinning;
        std::vector<std::pair<int, int>> cut;  // (i, j) in lattice order: rows j, then i
    };
    const std::vector<Case> cases = {
        {"du", {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}},
        {"nua", {{-1, -1}, {1, -1}, {0, 0}, {-1, 1}, {1, 1}}},
        {"tu", {{0, 0}}},
    };
    for (const auto& k : cases) {
        const auto lattice = lattice_of(c, values({{"legoThua", k.thinning}}), 0.5);
        ASSERT_TRUE(lattice) << k.thinning;
        std::vector<std::pair<int, int>> got;
        for (const auto& [x, y] : lattice->centres)
            got.emplace_back(static_cast<int>(std::lround((x - 19.5) / 16)),
                             static_cast<int>(std::lround((y - 19.5) / 16)));
        EXPECT_EQ(got, k.cut) << k.thinning;
        // Every lattice position is cut; a left-out one only as a pocket without a hole.
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                const std::size_t centre = static_cast<std::size_t>((19 + 16 * j) * 40 + 19 + 16 * i);
                const bool kept = std::find(k.cut.begin(), k.cut.end(), std::pair{i, j}) != k.cut.end();
                EXPECT_EQ(lattice->cut[centre], 1) << k.thinning << " " << i << "," << j;
                EXPECT_EQ(lattice->holes[centre], kept ? 1 : 0) << k.thinning << " " << i << "," << j;
            }
    }
    // The offsets move the origin right and up (towards row 0).
    const auto shifted = lattice_of(c, values({{"legoOffX", 1}, {"legoOffY", 1}}), 0.5);
    ASSERT_TRUE(shifted);
    EXPECT_NE(std::find(shifted->centres.begin(), shifted->centres.end(), std::array<double, 2>{21.5, 17.5}),
              shifted->centres.end());
}

TEST(MakerLego, NoLatticeWithoutTheSwitchOrFiveBasePixels) {
    const Canvas c = block(40, 40, 0, 0, 39, 39);
    EXPECT_FALSE(lattice_of(c, values({{"legoOn", false}}), 0.5));
    const Canvas four = block(40, 40, 10, 10, 13, 10);
    const Canvas five = block(40, 40, 10, 10, 14, 10);
    EXPECT_FALSE(lattice_of(four, values(), 0.5));
    EXPECT_TRUE(lattice_of(five, values(), 0.5));
    // No hole reaches a base far from every lattice position: the origin sits on the base, so
    // this needs a base of two blobs with the mean between them and a pitch that jumps over both.
    Canvas two = block(200, 10, 0, 0, 2, 2);
    for (int y = 0; y <= 2; ++y)
        for (int x = 197; x <= 199; ++x) two.bits[static_cast<std::size_t>(y) * 200 + x] = 1;
    EXPECT_FALSE(lattice_of(two, values({{"legoPitch", 32}, {"legoHoleD", 1}}), 0.1));
}

// At 0.1 mm per pixel the 4.9 mm hole has a radius of 24.5 pixels around a pixel centre, so its
// middle row holds 49 pixels; a clearance of 0.3 mm makes a left-out pocket 3 pixels wider.
TEST(MakerLego, LeftOutHolesAreCutWiderByTheClearance) {
    const Canvas c = block(240, 240, 0, 0, 239, 239);  // origin (119.5, 119.5), pitch 80 pixels
    auto run = [](const Mask& m, int row, int from, int to) {
        int n = 0;
        for (int x = from; x <= to; ++x) n += m[static_cast<std::size_t>(row) * 240 + x];
        return n;
    };
    for (const auto& [clearance, pocket] : std::vector<std::pair<double, int>>{{0.0, 49}, {0.3, 55}}) {
        const auto lattice = lattice_of(c, values({{"legoThua", "nua"}, {"legoHoDu", clearance}}), 0.1);
        ASSERT_TRUE(lattice);
        EXPECT_EQ(run(lattice->cut, 119, 80, 159), 49) << "kept hole (0, 0)";
        EXPECT_EQ(run(lattice->holes, 119, 80, 159), 49);
        EXPECT_EQ(run(lattice->cut, 119, 160, 239), pocket) << "left-out (1, 0), clearance " << clearance;
        EXPECT_EQ(run(lattice->holes, 119, 160, 239), 0);
    }
}

TEST(MakerLego, HoleDepthIsLimitedByTheBase) {
    const Canvas c = block(56, 56, 4, 4, 51, 51);  // nine holes wholly inside the base
    struct Case {
        double z0, z1;
        bool hollow;
        std::vector<Recorded> expected;  // regions not compared here
    };
    const std::vector<Case> cases = {
        {0, 2.0, false, {{"De-lo", 0, 1.8, {}}, {"De", 1.8, 2.0, {}}}},
        {0, 1.9, false, {{"De-lo", 0, 1.7, {}}, {"De", 1.7, 1.9, {}}}},
        {0.6, 3.0, false, {{"De-lo", 0.6, 2.4, {}}, {"De", 2.4, 3.0, {}}}},
        {0, 2.0, true, {{"De-ong", 0, 1.8, {}}, {"De", 1.8, 2.0, {}}}},
        {0, 0.24, false, {{"De", 0, 0.24, {}}}},  // a depth of 0.04 leaves no hole layer
        {0, 0.01, false, {}},                     // thinner than 0.02: no slice at all
    };
    for (const auto& k : cases) {
        const Json v = values({{"legoRanhOn", false}, {"legoRong", k.hollow}});
        const auto lattice = lattice_of(c, v, 0.5);
        const Sliced s = slice(k.z0, k.z1, c, kGiven, v, 0.5, lattice);
        ASSERT_EQ(s.error, "");
        ASSERT_EQ(s.slices.size(), k.expected.size()) << k.z0 << ".." << k.z1;
        for (std::size_t i = 0; i < s.slices.size(); ++i) {
            EXPECT_EQ(s.slices[i].id, k.expected[i].id) << k.z1 << " slice " << i;
            EXPECT_NEAR(s.slices[i].z0, k.expected[i].z0, 1e-12) << k.z1 << " slice " << i;
            EXPECT_NEAR(s.slices[i].z1, k.expected[i].z1, 1e-12) << k.z1 << " slice " << i;
        }
        EXPECT_TRUE(s.warnings.empty());
        if (s.slices.empty()) continue;
        // The top slice takes the base regions as given; the hole layer is traced: one outline with
        // its nine holes.
        EXPECT_EQ(s.slices.back().regions.size(), 1u);
        EXPECT_EQ(s.slices.back().regions[0].outer, kGiven[0].outer);
        if (s.slices.size() == 2 && !k.hollow) {
            ASSERT_EQ(s.slices[0].regions.size(), 1u);
            EXPECT_EQ(s.slices[0].regions[0].holes.size(), 9u);
        }
    }
    // Without a lattice the base is one slice, whatever the hole depth.
    const Sliced plain = slice(0, 2.0, c, kGiven, values({{"legoRanhOn", false}}), 0.5, std::nullopt);
    ASSERT_EQ(plain.slices.size(), 1u);
    EXPECT_EQ(plain.slices[0].id, "De");
    // A slice with fewer than 4 pixels is skipped.
    const Sliced tiny = slice(0, 2.0, block(8, 8, 2, 2, 4, 2), kGiven, values({{"legoRanhOn", false}}), 0.5,
                              std::nullopt);
    EXPECT_TRUE(tiny.slices.empty());
}

// The groove between the hole layer (plus 2 mm) and 0.05 mm below the top: its centre, the number
// of stacked slices, or the warning when it does not fit.
TEST(MakerLego, RimGrooveSlicesAndTheirBand) {
    const Canvas c = block(56, 56, 4, 4, 51, 51);
    struct Case {
        double z1, radius, centre_z;
        bool on;
        int slices;     // groove slices; 0 for no groove
        double centre;  // expected groove centre
        bool warned;
    };
    const std::vector<Case> cases = {
        {6, 0.8, 0, true, 14, 4.875, false},   // band 3.8..5.95, automatic centre
        {6, 0.8, 10, true, 14, 5.15, false},   // a centre above the band is pulled down
        {6, 0.8, 1, true, 14, 4.6, false},     // and one below it pulled up
        {6, 0.3, 0, true, 6, 4.875, false},    // at least 6 slices
        {24, 3, 0, true, 16, 13.875, false},   // at most 16
        {5, 0.8, 0, true, 0, 0, true},         // band 3.8..4.95 is narrower than 1.6
        {5, 0.8, 0, false, 0, 0, false},       // no groove asked for
    };
    for (const auto& k : cases) {
        const Json v = values({{"legoRanhOn", k.on}, {"legoRanhR", k.radius}, {"legoRanhZ", k.centre_z}});
        const auto lattice = lattice_of(c, v, 0.5);
        const Sliced s = slice(0, k.z1, c, kGiven, v, 0.5, lattice);
        ASSERT_EQ(s.error, "");
        ASSERT_GE(s.slices.size(), 2u);
        EXPECT_EQ(s.slices[0].id, "De-lo");
        EXPECT_NEAR(s.slices[0].z1, 1.8, 1e-12);
        EXPECT_EQ(s.warnings.size(), k.warned ? 1u : 0u) << k.z1 << " " << k.radius;
        // hole layer, body below the groove, the groove slices, the body above it
        const std::size_t expected = k.slices == 0 ? 2 : 3 + static_cast<std::size_t>(k.slices);
        ASSERT_EQ(s.slices.size(), expected) << k.z1 << " " << k.radius << " " << k.centre_z;
        for (std::size_t i = 1; i < s.slices.size(); ++i) {
            EXPECT_EQ(s.slices[i].id, "De");
            EXPECT_NEAR(s.slices[i].z0, s.slices[i - 1].z1, 1e-12);
        }
        EXPECT_NEAR(s.slices.back().z1, k.z1, 1e-12);
        if (k.slices == 0) continue;
        const double bottom = s.slices[2].z0, top = s.slices[s.slices.size() - 2].z1;
        EXPECT_NEAR((bottom + top) / 2, k.centre, 1e-9) << k.z1 << " " << k.radius << " " << k.centre_z;
        EXPECT_NEAR(top - bottom, 2 * k.radius, 1e-9);
    }
}

TEST(MakerLego, GrooveWarningNamesTheThicknessNeeded) {
    const Canvas c = block(56, 56, 4, 4, 51, 51);
    const Json v = values();
    const Sliced s = slice(0, 5, c, kGiven, v, 0.5, lattice_of(c, v, 0.5));
    ASSERT_EQ(s.warnings.size(), 1u);
    EXPECT_EQ(s.warnings[0],
              "Rãnh bán kính 0.8 mm không vừa: mép dưới rãnh phải cao hơn nóc lỗ cắm 2 mm để lỗ ở mép không cắt đứt "
              "sản phẩm. Cần “Dày đế / thân” ít nhất 5.5 mm (đang 5.0 mm) — hoặc giảm “Bán kính rãnh” / “Sâu lỗ cắm”.");
}

// Each groove slice is the base inset by the circle's profile at its middle height.
TEST(MakerLego, GrooveSlicesFollowTheHalfRoundProfile) {
    const double px = 0.05;
    // A 20 mm square; the same against the canvas's top and left sides; a 20 mm disc with a 6 mm
    // hole and an island in it.
    Canvas ring = block(460, 460, 0, 0, -1, -1);
    for (std::uint32_t y = 0; y < 460; ++y)
        for (std::uint32_t x = 0; x < 460; ++x) {
            const double d = std::hypot(x + 0.5 - 230, y + 0.5 - 230);
            ring.bits[std::size_t{y} * 460 + x] = d <= 200 && (d > 60 || d < 20);
        }
    const std::vector<std::pair<const char*, Canvas>> cases = {
        {"square", block(460, 460, 30, 30, 429, 429)},
        {"square at the sides", block(430, 430, 0, 0, 399, 399)},
        {"disc with a hole and an island", ring},
    };
    const Json v = values({{"legoOn", false}});
    for (const auto& [name, c] : cases) {
        const Sliced s = slice(0, 6, c, kGiven, v, px, std::nullopt);
        ASSERT_EQ(s.error, "") << name;
        // body below, 14 groove slices (the band is 2.0..5.95 without a hole layer), body above
        ASSERT_EQ(s.slices.size(), 16u) << name;
        const double zc = (2.0 + 5.95) / 2, r = 0.8;
        const Box full = bounds(s.slices[0].regions);
        for (std::size_t i = 0; i + 1 < s.slices.size(); ++i) {
            const double mid = (s.slices[i].z0 + s.slices[i].z1) / 2;
            const double inset = i == 0 ? 0 : std::sqrt(r * r - (mid - zc) * (mid - zc));
            const Box b = bounds(s.slices[i].regions);
            if (i > 0 && name == std::string("square")) {
                EXPECT_NEAR((full.x1 - full.x0) - (b.x1 - b.x0), 2 * inset, 2.5 * px) << "slice " << i;
                EXPECT_NEAR((full.y1 - full.y0) - (b.y1 - b.y0), 2 * inset, 2.5 * px) << "slice " << i;
            }
            // Every slice, traced within the rim band and perhaps shared with another, must be
            // exactly what tracing its own shrunk mask over the whole canvas gives.
            const Mask inner =
                i == 0 ? c.bits : maker::edit::offset(c.bits, c.width, c.height, nullptr, -inset / px).value();
            const auto own =
                maker::contours::shapes_mm(inner, c.width, c.height, nullptr, px, kTracing.eps, kTracing.tension,
                                           kTracing.min_area);
            ASSERT_TRUE(own);
            ASSERT_EQ(s.slices[i].regions.size(), own->size()) << name << " slice " << i;
            for (std::size_t j = 0; j < own->size(); ++j) {
                EXPECT_EQ(s.slices[i].regions[j].outer, (*own)[j].outer) << name << " slice " << i;
                EXPECT_EQ(s.slices[i].regions[j].holes, (*own)[j].holes) << name << " slice " << i;
            }
        }
    }
}

// Blade and neck widths come out of the gap between the studs; a pitch too tight for a 0.4 mm
// blade gives no tabs. Offsets of a quarter pixel keep every rectangle edge off the pixel centres.
TEST(MakerLego, TabsFitBetweenTheStuds) {
    const double px = 0.05;
    const Canvas c = block(900, 900, 100, 400, 499, 799);  // origin (299.5, 599.5) before the offsets
    struct Case {
        double pitch, blade, neck;
        int blade_px, neck_px;  // 0: no tab
    };
    const std::vector<Case> cases = {
        {8, 2.4, 1.2, 48, 24},
        {8, 3.0, 1.2, 50, 24},  // the blade is held to the 2.5 mm gap
        {8, 2.4, 3.0, 48, 48},  // the neck is never wider than the blade
        {5, 2.4, 1.2, 0, 0},    // gap 0.1 - 0.6 < 0.4
    };
    for (const auto& k : cases) {
        const Json v = values({{"legoTaiOn", true}, {"legoPitch", k.pitch}, {"legoTaiW", k.blade},
                               {"legoTaiCo", k.neck}, {"legoOffX", 0.0125}, {"legoOffY", -0.0125}});
        Canvas layer = c;
        ASSERT_TRUE(ml::tabs(layer.bits, c.bits, c.width, c.height, v, px, nullptr));
        const double pitch = k.pitch / px;
        const double line_y = 599.75 + 0.5 * pitch, line_x = 299.75 + 0.5 * pitch;
        // Right tab: the base ends at column 499; the neck runs from 1 mm inside to 1.5 mm outside,
        // the 12 mm blade follows.
        auto column = [&](int x, double& mean) {
            int n = 0;
            double sum = 0;
            for (int y = 0; y < 900; ++y)
                if (layer.at(x, y)) {
                    ++n;
                    sum += y + 0.5;
                }
            mean = n ? sum / n : 0;
            return n;
        };
        auto row = [&](int y, double& mean) {
            int n = 0;
            double sum = 0;
            for (int x = 0; x < 900; ++x)
                if (layer.at(x, y)) {
                    ++n;
                    sum += x + 0.5;
                }
            mean = n ? sum / n : 0;
            return n;
        };
        double mean = 0;
        EXPECT_EQ(column(499 + 15, mean), k.neck_px) << "right neck, pitch " << k.pitch;
        EXPECT_EQ(column(499 + 30 + 120, mean), k.blade_px) << "right blade";
        if (k.blade_px) {
            EXPECT_NEAR(mean, line_y, 0.5);
        }
        EXPECT_EQ(column(499 + 30 + 240 + 2, mean), 0) << "the blade is 12 mm long";
        EXPECT_EQ(row(400 - 15, mean), k.neck_px) << "top neck";
        EXPECT_EQ(row(400 - 30 - 120, mean), k.blade_px) << "top blade";
        if (k.blade_px) {
            EXPECT_NEAR(mean, line_x, 0.5);
        }
    }
}

// The tab goes on the first line of 0.5, 1.5, -0.5, ... pitches that meets the base. Here the line
// half a pitch below the origin (row 207.8) falls into the gap between two blocks, and both 1.5 and
// -0.5 pitches meet one: the lower, wider block must win.
TEST(MakerLego, TabSearchTriesTheHalfPitchLinesInTurn) {
    const double px = 0.05;
    Canvas c = block(900, 400, 100, 0, 399, 150);
    for (int y = 290; y <= 399; ++y)
        for (int x = 100; x <= 499; ++x) c.bits[static_cast<std::size_t>(y) * 900 + x] = 1;
    const Json v = values({{"legoTaiOn", true}, {"legoPitch", 6}});  // 120 pixels; blade 0.5 mm = 10
    Canvas layer = c;
    ASSERT_TRUE(ml::tabs(layer.bits, c.bits, c.width, c.height, v, px, nullptr));
    int n = 0;
    double sum = 0;
    for (int y = 0; y < 400; ++y)
        if (layer.at(499 + 30 + 100, y)) {
            ++n;
            sum += y + 0.5;
        }
    EXPECT_EQ(n, 10);
    EXPECT_NEAR(sum / std::max(n, 1), 207.8 + 1.5 * 120, 0.5);
}

// The 56 x 56 canvas with a 48-pixel base and nine holes of radius 4.9 pixels at 11.5, 27.5 and
// 43.5; a 0.8 mm wall is 1.6 pixels.
TEST(MakerLego, HollowLeavesTubesAndAnOuterWall) {
    const Canvas c = block(56, 56, 4, 4, 51, 51);
    struct Case {
        const char* name;
        Json changes;
        std::vector<std::pair<std::pair<int, int>, bool>> pixels;  // (x, y) and whether material stays
    };
    const std::vector<Case> cases = {
        {"tubes", {},
         {{{19, 27}, false},   // between two holes
          {{32, 27}, true},    // just outside a hole
          {{32, 26}, true},
          {{4, 19}, true},     // the outer wall
          {{6, 19}, false},    // inside the wall
          {{27, 27}, false},   // the hole itself
          {{48, 27}, true},    // around hole (1, 0)
          {{47, 31}, true}}},
        {"slots", {{"legoXeOn", true}},
         {{{32, 27}, false},   // the slot through the tube
          {{32, 26}, true},
          {{27, 33}, false},
          {{4, 19}, true}}},
        // (1, 0) is left out: a wider pocket and no tube around it
        {"left out", {{"legoThua", "nua"}}, {{{48, 27}, false}, {{47, 31}, false}, {{32, 27}, true}}},
    };
    for (const auto& k : cases) {
        Json changes = k.changes;
        changes["legoRong"] = true;
        const Json v = values(changes);
        const auto lattice = lattice_of(c, v, 0.5);
        ASSERT_TRUE(lattice);
        Mask layer(c.bits.size());
        for (std::size_t i = 0; i < layer.size(); ++i) layer[i] = c.bits[i] && !lattice->cut[i];
        std::vector<std::string> warnings;
        auto hollowed = ml::hollow(layer, c.bits, *lattice, c.width, c.height, v, 0.5, nullptr, warnings);
        ASSERT_TRUE(hollowed) << hollowed.error();
        EXPECT_TRUE(warnings.empty());
        const Canvas h{56, 56, *hollowed};
        for (const auto& [at, stays] : k.pixels)
            EXPECT_EQ(h.at(at.first, at.second), stays) << k.name << " (" << at.first << ", " << at.second << ")";
    }
}

// A 10 x 10 base whose one hole of 6 mm (12 pixels), moved to the middle of the block, leaves only
// the four corner pixels: the hollowing would keep at most those, so it is dropped with the warning
// and the layer keeps its id.
TEST(MakerLego, HollowingThatLeavesNoWallWarns) {
    const Canvas c = block(10, 10, 0, 0, 9, 9);
    const Json v = values({{"legoRong", true}, {"legoHoleD", 6}, {"legoOffX", 0.25}, {"legoOffY", -0.25},
                           {"legoRanhOn", false}});
    const auto lattice = lattice_of(c, v, 0.5);
    ASSERT_TRUE(lattice);
    ASSERT_EQ(lattice->centres.size(), 1u);
    const Sliced s = slice(0, 2.4, c, kGiven, v, 0.5, lattice);
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(s.warnings, std::vector<std::string>{ml::kHollowWarning});
    ASSERT_EQ(s.slices.size(), 2u);
    EXPECT_EQ(s.slices[0].id, "De-ong");
    EXPECT_EQ(s.slices[1].id, "De");
}

TEST(MakerLego, CancelStopsEveryStep) {
    const Canvas c = block(56, 56, 4, 4, 51, 51);
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    const Json v = values({{"legoRong", true}, {"legoTaiOn", true}});
    const auto lattice = lattice_of(c, v, 0.5);
    ASSERT_TRUE(lattice);
    const auto setup = ml::setup(c.bits, c.width, c.height, v, 0.5, cancel);
    ASSERT_FALSE(setup);
    EXPECT_EQ(setup.error(), "Đã hủy dựng Maker.");
    std::vector<std::string> warnings;
    const auto hollowed = ml::hollow(c.bits, c.bits, *lattice, c.width, c.height, v, 0.5, cancel, warnings);
    ASSERT_FALSE(hollowed);
    EXPECT_EQ(hollowed.error(), "Đã hủy dựng Maker.");
    EXPECT_EQ(slice(0, 6, c, kGiven, v, 0.5, lattice, cancel).error, "Đã hủy dựng Maker.");
    // A failing sink ends the walk at its first slice.
    int calls = 0;
    auto done = ml::slices(0, 6, c.bits, kGiven, kTracing, v, c.width, c.height, 0.5, lattice, nullptr, warnings,
                           [&](ml::Slice&&) -> maker::Result<maker::Done> {
                               ++calls;
                               return maker::fail("TOO_MANY_TRIANGLES");
                           });
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "TOO_MANY_TRIANGLES");
    EXPECT_EQ(calls, 1);
}

// A 45 mm disc at 0.1 mm per pixel with every lego default, built through the product's base
// builder with the lego branch bound in as the assembly does it: each part is a printable solid of
// its own, and the slicer turns the whole plate into G-code.
TEST(MakerLegoPrint, DiscWithTheDefaultsPrints) {
    const double px = 0.1;
    const std::uint32_t side = 520;
    const Json v = values();
    const Canvas c{side, side, maker::masks::disc(side, side, 260, 260, 224, nullptr).value()};
    const ml::Tracing tracing{v.at("eps").get<double>() / 100 * 3, v.at("tension").get<double>() / 100 * 1.4,
                              std::max(std::pow(v.at("minFeature").get<double>() / px, 2) * 0.6, 3.0)};
    const auto regions = maker::contours::shapes_mm(c.bits, side, side, nullptr, px, tracing.eps, tracing.tension,
                                                    tracing.min_area);
    ASSERT_TRUE(regions);
    const auto lattice = lattice_of(c, v, px);
    ASSERT_TRUE(lattice);
    // lattice points within 22.4 + 2.45 mm of the centre: i² + j² <= 9 in pitches
    EXPECT_EQ(lattice->centres.size(), 29u);
    std::vector<std::string> warnings;
    const std::string color = "#3366cc", mode = "lego";
    const std::optional<maker::charm::Button> no_button;
    const common::CancelFlag cancel;
    const maker::products::Base base{
        c.bits, *regions, side, side, px, tracing.eps, tracing.tension, tracing.min_area, color, mode, no_button,
        cancel, [&](std::vector<maker::products::Part>& parts, double z0, double z1) {
            return ml::base(parts, z0, z1, c.bits, *regions, tracing, color, v, side, side, px, lattice, cancel,
                            warnings);
        }};
    std::vector<maker::products::Part> parts;
    auto done = base(parts, 0, 5.6);
    ASSERT_TRUE(done) << done.error();
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(parts.size(), 17u);  // hole layer, body, 14 groove slices, top
    EXPECT_EQ(parts.front().name, "Đế — lớp đáy có lỗ cắm Lego");
    for (const auto& part : parts) {
        EXPECT_EQ(part.color, color);
        EXPECT_EQ(part.role, std::optional<std::string>("base"));
    }
    EXPECT_EQ(parts.back().name, "Đế / thân");
    ASSERT_TRUE(testing_support::on_path("admesh") && testing_support::on_path("prusa-slicer"))
        << "admesh and prusa-slicer are needed; tools/install-deps.sh installs them";
    testing_support::TempDir dir;
    std::vector<float> plate;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string label = parts[i].name + " " + std::to_string(i);
        auto stl = local_geometry::stl(testing_support::stl_input(parts[i].triangles));
        ASSERT_TRUE(std::holds_alternative<std::string>(stl)) << label;
        const auto file = dir / ("part-" + std::to_string(i) + ".stl");
        testing_support::write_file(file, std::get<std::string>(stl));
        const auto report = test_support::run_capture({"admesh", file.string()});
        ASSERT_TRUE(report) << label;
        auto a = testing_support::admesh_numbers(*report);
        for (const char* repair : {"Total disconnected facets", "Degenerate facets", "Edges fixed", "Facets removed",
                                   "Facets added", "Facets reversed", "Backwards edges", "Normals fixed"}) {
            EXPECT_TRUE(a.count(repair)) << label << ": admesh did not report " << repair;
            EXPECT_EQ(a[repair], 0) << label << ": " << repair << "\n" << *report;
        }
        EXPECT_EQ(a["Number of parts"], 1) << label;
        EXPECT_GT(a["Volume"], 0) << label;
        plate.insert(plate.end(), parts[i].triangles.begin(), parts[i].triangles.end());
    }
    auto stl = local_geometry::stl(testing_support::stl_input(plate));
    ASSERT_TRUE(std::holds_alternative<std::string>(stl));
    testing_support::write_file(dir / "plate.stl", std::get<std::string>(stl));
    const auto sliced = test_support::run_result({"prusa-slicer", "--export-gcode", "--output",
                                                  (dir / "plate.gcode").string(), (dir / "plate.stl").string()});
    EXPECT_EQ(sliced.status, 0) << sliced.out;
    EXPECT_GT(std::filesystem::file_size(dir / "plate.gcode"), 10'000u);
}

}  // namespace
