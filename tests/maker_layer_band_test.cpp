// The layer-banded raised art and the thin two-sided flat print, as the script's build of the
// core makes them: every band one colour, the picture seen from above unchanged, the art's volume
// that of the stepped art (or mostly the base colour under thin caps with the core), every part
// closed; and a two-sided flat print too thin for its faces gives way with a warning.
#include "maker/assembly.hpp"

#include "maker/input.hpp"
#include "maker/vectorize.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

namespace mp = maker::products;
using common::Json;
using maker::vectorize::Snapshot;

// 64 x 48 pixels: the background "#eeeeee", a red rectangle, a blue square in it and a small
// green square beside the blue one.
const Snapshot& picture() {
    // Built on first use and shared by the tests, so it must stay read-only. The labels are stored
    // row by row, and a later rectangle overwrites an earlier one: red covers 40 x 32 = 1280
    // pixels, of which blue takes 256 and green 64, leaving 960 counted as red.
    static const Snapshot s = [] {
        Snapshot p;
        p.width = 64;
        p.height = 48;
        p.palette = {{238, 238, 238, 0, "#eeeeee"}, {255, 0, 0, 0, "#ff0000"}, {0, 0, 255, 0, "#0000ff"},
                     {0, 160, 0, 0, "#00a000"}};
        for (std::uint32_t y = 0; y < p.height; ++y)
            for (std::uint32_t x = 0; x < p.width; ++x) {
                std::int16_t l = 0;
                if (x >= 12 && x < 52 && y >= 8 && y < 40) l = 1;
                if (x >= 18 && x < 34 && y >= 16 && y < 32) l = 2;
                if (x >= 38 && x < 46 && y >= 20 && y < 28) l = 3;
                p.labels.push_back(l);
                ++p.palette[static_cast<std::size_t>(l)].n;
            }
        p.regions.resize(p.palette.size());
        p.background = 0;
        return p;
    }();
    return s;
}

Json image() { return {{"width", 64u}, {"height", 48u}, {"rgba", ""}}; }

// Read and build errors are recorded as test failures without stopping the caller, which then gets
// an empty Output. A test that expects a refusal therefore has to call the builder itself.
mp::Output build(Json values, Json layers = nullptr, mp::Road road = mp::Road::script) {
    Json v = {{"size", 32}, {"ringOn", false}};
    // A plain build({}) arrives here as null, not as an empty object, and update() throws on
    // anything but an object. Values given by the caller replace the two defaults above.
    if (values.is_object()) v.update(values);
    const Json r = {{"mode", "keychain"},
                    {"values", v},
                    {"image", image()},
                    {"layers", layers}};
    auto request = maker::input::read_request(r);
    if (!request) {
        ADD_FAILURE() << request.error();
        return {};
    }
    auto out = mp::build_keychain_with_text(*request, picture(), std::nullopt, nullptr, road);
    EXPECT_TRUE(out) << out.error();
    return out ? *out : mp::Output{};
}

// Starts inverted so that the first vertex sets both ends; with no vertices lo stays above hi.
struct Span {
    double lo = 1e9, hi = -1e9;
};
// Triangles are a flat list of x, y, z, so the heights sit at indices 2, 5, 8 and so on.
Span z_of(const mp::Part& p) {
    Span s;
    for (std::size_t i = 2; i < p.triangles.size(); i += 3) {
        s.lo = std::min<double>(s.lo, p.triangles[i]);
        s.hi = std::max<double>(s.hi, p.triangles[i]);
    }
    return s;
}

// Closed and consistently oriented: every edge met once in each direction.
bool closed(const mp::Part& part) {
    using Vertex = std::array<float, 3>;
    // Keyed by directed edge and by exact coordinates, without any tolerance: two corners that
    // differ in the last bit count as different points and leave the surface open.
    std::map<std::pair<Vertex, Vertex>, int> edges;
    const auto& t = part.triangles;
    // A triangle takes nine floats; an empty part counts as not closed, so a part without geometry
    // fails too.
    if (t.empty() || t.size() % 9 != 0) return false;
    for (std::size_t i = 0; i < t.size(); i += 9)
        for (int k = 0; k < 3; ++k) {
            const int n = (k + 1) % 3;
            ++edges[{{t[i + 3 * k], t[i + 3 * k + 1], t[i + 3 * k + 2]}, {t[i + 3 * n], t[i + 3 * n + 1], t[i + 3 * n + 2]}}];
        }
    for (const auto& [edge, uses] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        if (uses != 1 || back == edges.end() || back->second != 1) return false;
    }
    return true;
}

// Sums the signed tetrahedra between the origin and each triangle, a sixth of the determinant of
// its corners. The result is the enclosed volume only for a closed mesh, and it is positive only
// when the triangles face outwards.
double volume(const mp::Part& p) {
    double v = 0;
    const auto& t = p.triangles;
    for (std::size_t i = 0; i < t.size(); i += 9)
        v += (double(t[i]) * (double(t[i + 4]) * t[i + 8] - double(t[i + 5]) * t[i + 7]) -
              double(t[i + 1]) * (double(t[i + 3]) * t[i + 8] - double(t[i + 5]) * t[i + 6]) +
              double(t[i + 2]) * (double(t[i + 3]) * t[i + 7] - double(t[i + 4]) * t[i + 6])) /
             6;
    return v;
}

// The colour of the highest part over (x, y).
std::string seen_from_above(const mp::Output& out, double x, double y) {
    std::string colour;
    double best = -1e9;
    for (const mp::Part& p : out.parts) {
        const auto& t = p.triangles;
        for (std::size_t i = 0; i < t.size(); i += 9) {
            // Takes the triangle's highest corner instead of its height at (x, y), which is exact
            // for level faces, and the art is made of flat tiers. On equal heights the part listed
            // first wins.
            const double z = std::max({t[i + 2], t[i + 5], t[i + 8]});
            if (z <= best) continue;
            auto side = [&](int a, int b) {
                return (t[i + 3 * b] - t[i + 3 * a]) * (y - t[i + 3 * a + 1]) -
                       (t[i + 3 * b + 1] - t[i + 3 * a + 1]) * (x - t[i + 3 * a]);
            };
            const double d0 = side(0, 1), d1 = side(1, 2), d2 = side(2, 0);
            // Both signs are accepted, so the winding does not matter. A vertical wall projects to
            // a line, where the three values sum to zero, so it counts only if the point lies on
            // that line.
            if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) {
                best = z;
                colour = p.color;
            }
        }
    }
    return colour;
}

bool art(const mp::Part& p) { return p.name.rfind("Mau-", 0) == 0; }
// The core is named like the colours above it and differs only by its role; a part without a role
// counts as a colour.
bool core_part(const mp::Part& p) { return art(p) && p.role.value_or("") == "base"; }

double art_volume(const mp::Output& out, bool colours_only) {
    double v = 0;
    for (const mp::Part& p : out.parts)
        if (art(p) && !(colours_only && core_part(p))) v += volume(p);
    return v;
}

// The red frame, the blue square and the green one, in millimetres from the picture's centre.
constexpr std::array<std::array<double, 2>, 3> kSamples = {{{-8.5, 6}, {-3, 0}, {5, 0}}};
// Art heights are counted from this z: a part that ends at 3.2 is 0.8 high.
constexpr double kBodyTop = 2.4;

TEST(MakerLayerBand, EveryBandOneColourOverTheSamePicture) {
    struct Case {
        const char* name;
        Json values;
        Json layers = nullptr;
        // Must agree with the case's own "layerH", since the whole-layer check divides by it.
        double layer = 0.2;
        bool raised = true;  // the tiers rise above the heights asked, which a warning says
    };
    // In the third case 3.1 is 15.5 layers of 0.2, so the whole-layer check also covers a height
    // that does not fall on a layer by itself, with no warning expected.
    const std::vector<Case> cases = {
        {"plain", {{"layerBand", true}}},
        {"one layer a step, finer layers", {{"layerBand", true}, {"layerStep", 1}, {"layerH", "0.12"}}, nullptr, 0.12},
        {"own heights already apart", {{"layerBand", true}}, {{"heights", {{"c2", 2.0}, {"c3", 3.1}}}}, 0.2, false},
        {"separate objects kept whole", {{"layerBand", true}, {"splitObj", false}}},
        {"with the core", {{"layerBand", true}, {"bandCore", true}, {"bandCap", 0.6}}},
        {"core with caps above the step", {{"layerBand", true}, {"bandCore", true}, {"bandCap", 1.0}, {"layerStep", 1}}},
    };
    // Built without banding, as the reference for the colours seen from above.
    const mp::Output flat = build({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const mp::Output out = build(c.values, c.layers);
        ASSERT_FALSE(out.parts.empty());
        for (const mp::Part& p : out.parts) EXPECT_TRUE(closed(p)) << p.name;

        // No two colours share a height band of the art (the base colour's core aside).
        std::map<std::string, Span> bands;
        for (const mp::Part& p : out.parts) {
            if (!art(p) || core_part(p)) continue;
            const Span z = z_of(p);
            // The added 1e-3 keeps rounding from wrapping the remainder: 3.9999999 layers would
            // otherwise give nearly 1, but here gives about 0.001. Tops up to a thousandth of a
            // layer off either way pass.
            EXPECT_NEAR(std::fmod((z.hi - kBodyTop) / c.layer + 1e-3, 1.0), 0, 2e-3) << p.name << " on whole layers";
            // A colour may come in several parts, so its band runs from the lowest to the highest
            // of them. A colour split around another one's band would therefore fail below.
            Span& band = bands[p.color];
            band.lo = std::min(band.lo, z.lo);
            band.hi = std::max(band.hi, z.hi);
        }
        // Red, blue and green; the background contributes no art.
        ASSERT_EQ(bands.size(), 3u);
        for (const auto& [a, za] : bands)
            for (const auto& [b, zb] : bands)
                if (a < b) {
                    // Bands may touch, and the 1e-4 absorbs float rounding where one begins at the
                    // other's top.
                    EXPECT_TRUE(za.hi <= zb.lo + 1e-4 || zb.hi <= za.lo + 1e-4) << a << " and " << b << " share layers";
                }

        // With 64 pixels across 32 mm a pixel is 0.5 mm, so x = -8.5 is column 15: inside the red,
        // which starts at 12, and left of the blue, which starts at 18.
        for (const auto& [x, y] : kSamples) EXPECT_EQ(seen_from_above(out, x, y), seen_from_above(flat, x, y)) << x;
        EXPECT_EQ(!out.warnings.empty(), c.raised);
    }
}

TEST(MakerLayerBand, ArtVolumeIsTheSteppedArtsOrThinCapsOverTheCore) {
    const mp::Output banded = build({{"layerBand", true}});
    // The same tiers built as plain colour heights.
    Json heights = Json::object();
    for (const mp::Part& p : banded.parts)
        if (art(p)) {
            // Part names count colours from one and the height keys from zero: "Mau-2" gives "c1".
            // Parsing stops at the first character that is not a digit, so a suffix after the
            // number does no harm.
            const std::size_t i = std::stoul(p.name.substr(4)) - 1;
            const std::string key = "c" + std::to_string(i);
            // Where a colour has several parts, the highest top decides.
            heights[key] = std::max(heights.value(key, 0.0), z_of(p).hi - kBodyTop);
        }
    const mp::Output stepped = build({}, {{"heights", heights}});
    // Banding changes which colour fills a height, not how much is filled, so the totals have to
    // agree.
    EXPECT_NEAR(art_volume(banded, false), art_volume(stepped, false), 0.02 * art_volume(stepped, false));

    // With the core only the caps keep their colours: the art's area times the cap.
    const double cap = 0.6;
    const mp::Output plain = build({});
    // Unbanded art is 0.8 high here, so volume over height gives its area. Caps of 0.6 should then
    // hold three quarters of the plain volume.
    const double area = art_volume(plain, false) / 0.8;
    const mp::Output cored = build({{"layerBand", true}, {"bandCore", true}, {"bandCap", cap}});
    EXPECT_NEAR(art_volume(cored, true), area * cap, 0.03 * area * cap);
    // Core and caps together must still fill the same space as the banded art without a core.
    EXPECT_NEAR(art_volume(cored, false), art_volume(banded, false), 0.03 * art_volume(banded, false));
    for (const mp::Part& p : cored.parts)
        if (core_part(p)) {
            EXPECT_NEAR(z_of(p).lo, kBodyTop, 1e-4) << p.name;
        }
}

TEST(MakerLayerBand, NativeBuildStillRefusesIt) {
    Json v = {{"size", 32}, {"ringOn", false}, {"layerBand", true}};
    // Reading the request has to succeed, so that the refusal is shown to come from the native
    // build.
    auto request = maker::input::read_request(
        {{"mode", "keychain"}, {"values", v}, {"image", image()}, {"layers", nullptr}});
    ASSERT_TRUE(request);
    auto out = mp::build_keychain_with_text(*request, picture(), std::nullopt, nullptr, mp::Road::native);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), mp::unsupported());
}

TEST(MakerThinTwoSidedFlat, FacesGiveWaySoTheCoreRemains) {
    struct Case {
        const char* name;
        double base_h, flat_top;
        double face;  // each face layer as built
        const char* warning;  // empty for none
    };
    // A face keeps the thickness asked for while at least 0.3 mm of core remains: 2.4 - 2 x 1
    // leaves 0.4. Otherwise it becomes (baseH - 0.3) / 2, so 0.8 gives 0.25, and 0.6 gives 0.15
    // because two faces of 0.2 would leave only 0.2.
    const std::vector<Case> cases = {
        {"room enough", 2.4, 1, 1, ""},
        {"thinned faces", 0.8, 0.5, 0.25, "mỗi lớp màu được thu về 0.25 mm để còn lõi 0.3 mm"},
        {"faces thin already", 0.6, 0.2, 0.15, "mỗi lớp màu được thu về 0.15 mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json v = {{"artMode", "phang2"}, {"baseH", c.base_h}, {"flatTop", c.flat_top}};
        const mp::Output out = build(v);
        std::map<std::string, Span> z;
        for (const mp::Part& p : out.parts) {
            EXPECT_TRUE(closed(p)) << p.name;
            z[p.name] = z_of(p);
        }
        ASSERT_TRUE(z.count("Mau-2") && z.count("Mau-2-duoi"));
        EXPECT_NEAR(z["Mau-2"].hi - z["Mau-2"].lo, c.face, 1e-4);
        EXPECT_NEAR(z["Mau-2-duoi"].hi - z["Mau-2-duoi"].lo, c.face, 1e-4);
        // The upper face ends flush with the base height, so the faces are taken out of the
        // thickness and not added to it.
        EXPECT_NEAR(z["Mau-2"].hi, c.base_h, 1e-4);
        if (*c.warning == '\0') {
            EXPECT_TRUE(out.warnings.empty());
            continue;
        }
        ASSERT_EQ(out.warnings.size(), 1u);
        EXPECT_NE(out.warnings[0].find(c.warning), std::string::npos) << out.warnings[0];
        ASSERT_TRUE(z.count("Đế / thân") || z.count("De")) << "the core is built";
        // Looks up only the name that is present, since operator[] would insert an empty, inverted
        // Span for the other.
        const Span body = z.count("De") ? z["De"] : z["Đế / thân"];
        EXPECT_NEAR(body.hi - body.lo, 0.3, 1e-4);

        auto request = maker::input::read_request({{"mode", "keychain"},
                                                   {"values", {{"size", 32}, {"artMode", "phang2"}, {"baseH", c.base_h}, {"flatTop", c.flat_top}}},
                                                   {"image", image()},
                                                   {"layers", nullptr}});
        ASSERT_TRUE(request);
        // Only the thinned cases get here, and the native road must refuse them instead of
        // building with other faces. The builder is called directly because build() would record
        // the refusal as a failure.
        EXPECT_FALSE(mp::build_keychain_with_text(*request, picture(), std::nullopt, nullptr, mp::Road::native));
    }
}

}  // namespace
