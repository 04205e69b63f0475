#include "fonts/outline_builder.hpp"
#include "fonts/outlines.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kNoto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
const std::string kBeVietnam =
    std::string(VARNOK_SOURCE_DIR) + "/node_modules/@expo-google-fonts/be-vietnam-pro/700Bold/BeVietnamPro_700Bold.ttf";

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

const Bytes& font(const std::string& path) {
    static std::map<std::string, Bytes> cache;
    auto it = cache.find(path);
    if (it == cache.end()) it = cache.emplace(path, read_file(path)).first;
    return it->second;
}

common::CancelFlag flag(bool set = false) { return std::make_shared<std::atomic<bool>>(set); }

std::string error_of(const fonts::Result<std::vector<keycap::Glyph>>& r) { return r.ok() ? "ok" : r.error(); }

double ring_area(const keycap::Ring& r) {
    double s = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const auto& a = r[i];
        const auto& b = r[(i + 1) % r.size()];
        s += a.x * b.y - b.x * a.y;
    }
    return s / 2;
}

// A font made of programmable glyphs, to reach budgets and fallbacks no real font reaches.
class FakeSource : public fonts::OutlineSource {
public:
    std::optional<double> cap;
    double upem = 1000;
    std::map<char32_t, std::function<void(fonts::OutlineSink&)>> glyphs;

    double units_per_em() const override { return upem; }
    std::optional<double> os2_cap_height() const override { return cap; }
    std::uint32_t glyph_index(char32_t c) const override { return glyphs.count(c) ? static_cast<std::uint32_t>(c) : 0; }
    bool outline(std::uint32_t g, fonts::OutlineSink& sink) const override {
        glyphs.at(static_cast<char32_t>(g))(sink);
        return true;
    }
};

// A convex polygon of `n` corners that all survive the clean-up: (i, i²) on the 0.0001 mm grid at
// 0.01 mm per font unit. Convex, so the clean-up stays quick even at the budget.
std::function<void(fonts::OutlineSink&)> parabola(std::size_t n) {
    return [n](fonts::OutlineSink& s) {
        for (std::size_t i = 0; i < n; ++i) {
            double k = static_cast<double>(i);
            fonts::Vec2 p{k / 100, k * k / 100};
            if (i == 0) s.move_to(p);
            else s.line_to(p);
            if (s.stopped()) return;
        }
        s.close();
    };
}

std::function<void(fonts::OutlineSink&)> box(double x0, double y0, double x1, double y1) {
    return [=](fonts::OutlineSink& s) {
        s.move_to({x0, y0});
        s.line_to({x1, y0});
        s.line_to({x1, y1});
        s.line_to({x0, y1});
        s.close();
    };
}

TEST(Outlines, ParameterChecks) {
    const Bytes& dejavu = font(kDejaVu);
    Bytes eleven(11, 0), garbage(100, 7);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const std::string bad = "Thông số font hoặc bộ ký tự không hợp lệ.";
    std::string t200 = std::string(199, 'A') + " ", t201 = t200 + " ";
    // 201 characters before normalisation, fewer after.
    std::string combining = "A";
    for (int i = 0; i < 100; ++i) combining += "e\xCC\x81";

    struct Case {
        const char* what;
        const Bytes* font;
        std::string text;
        double size;
        bool cancelled;
        std::string expect;
    };
    const std::vector<Case> cases = {
        {"size 3", &dejavu, "A", 3, false, "ok"},
        {"size 40", &dejavu, "A", 40, false, "ok"},
        {"size 2.999", &dejavu, "A", 2.999, false, bad},
        {"size 40.001", &dejavu, "A", 40.001, false, bad},
        {"size infinite", &dejavu, "A", inf, false, bad},
        {"size NaN", &dejavu, "A", nan, false, bad},
        {"font of 11 bytes", &eleven, "A", 10, false, bad},
        {"not a font", &garbage, "A", 10, false, "Không đọc được font TTF/OTF."},
        {"200 characters", &dejavu, t200, 10, false, "ok"},
        {"201 characters, white space counted", &dejavu, t201, 10, false, bad},
        {"201 characters before normalisation", &dejavu, combining, 10, false, bad},
        {"invalid UTF-8", &dejavu, "A\xFF", 10, false, bad},
        {"cancelled before the checks", &eleven, "A", 99, true, "Đã huỷ đọc font."},
        {"empty text", &dejavu, "", 10, false, "Bộ ký tự không có nội dung."},
        {"only white space", &dejavu, " \t\n\xC2\xA0\xE3\x80\x80\xEF\xBB\xBF", 10, false, "Bộ ký tự không có nội dung."},
        {"U+0085 is not skipped", &dejavu, "\xC2\x85", 10, false, "Font không hỗ trợ ký tự: \xC2\x85"},
        {"a character the font lacks", &dejavu, "A\xE4\xB8\xAD", 10, false, "Font không hỗ trợ ký tự: \xE4\xB8\xAD"},
        {"every character the font lacks, each once, in order",
         &dejavu,
         "\xF0\x9F\x9A\x80" "A\xE4\xB8\xAD\xF0\x9F\x9A\x80" "B\xE6\x96\x87",
         10,
         false,
         "Font không hỗ trợ ký tự: \xF0\x9F\x9A\x80 \xE4\xB8\xAD \xE6\x96\x87"},
    };
    for (const Case& c : cases) {
        auto r = fonts::outlines(*c.font, c.text, c.size, flag(c.cancelled));
        EXPECT_EQ(error_of(r), c.expect) << c.what;
    }
}

TEST(Outlines, OneGlyphPerDistinctCharacterInOrder) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"A A", {"A"}},
        {"ABA", {"A", "B"}},
        {"e\xCC\x81", {"\xC3\xA9"}},                            // e + combining acute → é
        {"E\xCC\xA3\xCC\x82 \xE1\xBB\x86", {"\xE1\xBB\x86"}},  // decomposed and precomposed Ệ are one
    };
    for (const Case& c : cases) {
        auto r = fonts::outlines(font(kBeVietnam), c.text, 10, flag());
        ASSERT_TRUE(r.ok()) << r.error();
        std::vector<std::string> names;
        for (const auto& g : *r) names.push_back(g.name);
        EXPECT_EQ(names, c.names) << c.text;
    }
}

struct Shape {
    std::string ch;
    std::size_t regions;
    std::vector<std::size_t> holes;  // per region, in order
};

void expect_shapes(const std::string& path, const std::vector<Shape>& shapes) {
    for (const Shape& s : shapes) {
        auto r = fonts::outlines(font(path), s.ch, 20, flag());
        ASSERT_TRUE(r.ok()) << s.ch << ": " << r.error();
        ASSERT_EQ(r->size(), 1u);
        const keycap::Glyph& g = r->front();
        ASSERT_EQ(g.regions.size(), s.regions) << path << " " << s.ch;
        std::vector<std::size_t> holes;
        for (const auto& region : g.regions) holes.push_back(region.holes.size());
        std::sort(holes.begin(), holes.end());
        std::vector<std::size_t> want = s.holes;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(holes, want) << path << " " << s.ch;
    }
}

TEST(Outlines, RegionsAndHolesOfEverydayCharacters) {
    const std::vector<Shape> common = {
        {"O", 1, {1}}, {"8", 1, {2}}, {"i", 2, {0, 0}}, {"%", 3, {1, 1, 0}}, {"B", 1, {2}}, {"H", 1, {0}},
        {"-", 1, {0}}, {".", 1, {0}}, {"\xC3\xA9", 2, {1, 0}},  // é
    };
    expect_shapes(kDejaVu, common);
    expect_shapes(kBeVietnam, common);
    // Vietnamese stacked diacritics: the body, the circumflex and a tilde, hook or dot each stand alone.
    expect_shapes(kBeVietnam, {
                                  {"\xE1\xBB\x86", 3, {0, 0, 0}},  // Ệ: E, circumflex, dot below
                                  {"\xE1\xBA\xAA", 3, {1, 0, 0}},  // Ẫ: A with its hole, circumflex, tilde
                                  {"\xE1\xBB\x98", 3, {1, 0, 0}},  // Ộ
                                  {"\xE1\xBB\xAF", 2, {0, 0}},     // ữ: the horn joins the u, the tilde stands alone
                              });
}

TEST(Outlines, RingsAreOrientedOnTheGridAndCentred) {
    auto r = fonts::outlines(font(kBeVietnam), "O8%.-\xE1\xBB\x86", 12, flag());
    ASSERT_TRUE(r.ok()) << r.error();
    for (const keycap::Glyph& g : *r) {
        double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
        auto check_ring = [&](const keycap::Ring& ring, bool outer) {
            EXPECT_GE(ring.size(), 3u);
            EXPECT_NE(ring.front(), ring.back()) << g.name << ": start point repeated";
            double a = ring_area(ring);
            if (outer) EXPECT_GE(a, 0.0001) << g.name;
            else EXPECT_LE(a, -0.0001) << g.name;
            for (const auto& p : ring) {
                EXPECT_NEAR(std::round(p.x * 10'000), p.x * 10'000, 1e-6) << g.name;
                EXPECT_NEAR(std::round(p.y * 10'000), p.y * 10'000, 1e-6) << g.name;
                min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
                min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
            }
        };
        for (const auto& region : g.regions) {
            check_ring(region.outer, true);
            for (const auto& h : region.holes) check_ring(h, false);
        }
        // Centred up to the 0.0001 mm rounding, also for the full stop and the hyphen.
        EXPECT_NEAR(min_x + max_x, 0, 0.0002) << g.name;
        EXPECT_NEAR(min_y + max_y, 0, 0.0002) << g.name;
    }
}

TEST(Outlines, AreasAgreeWithFontTools) {
    const std::string chars = "HO8%&@Bga\xC3\xA9\xE1\xBB\x86\xE1\xBA\xAA";
    for (const std::string& path : {std::string(kDejaVu), kBeVietnam}) {
        std::string cmd = "/usr/bin/python3 " + std::string(VARNOK_SOURCE_DIR) + "/tools/glyph-areas.py '" + path +
                          "' '" + chars + "'";
        std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(cmd.c_str(), "r"), &pclose);
        ASSERT_TRUE(pipe);
        std::string out;
        char buf[4096];
        while (std::size_t n = fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
        auto oracle = common::parse_json_strict(out);
        ASSERT_TRUE(oracle.value) << "fontTools did not answer: " << out;

        const Bytes& bytes = font(path);
        auto source = fonts::open_font(bytes);
        ASSERT_TRUE(source.ok());
        const double size = 20;
        const double scale = size / fonts::capital_height(**source);
        auto r = fonts::outlines(bytes, chars, size, flag());
        ASSERT_TRUE(r.ok()) << r.error();
        for (const keycap::Glyph& g : *r) {
            double area = 0;
            for (const auto& region : g.regions) {
                area += ring_area(region.outer);
                for (const auto& h : region.holes) area += ring_area(h);
            }
            double expected = (*oracle.value)[g.name].get<double>() * scale * scale;
            EXPECT_NEAR(area, expected, expected * 0.005) << path << " " << g.name;
        }
    }
}

TEST(Outlines, CapitalHeightSetsTheScale) {
    // DejaVu Sans has no usable OS/2 capital height: the top of its "H" is the size.
    // Noto Sans has one. Either way an "H" standing on the baseline is `size` tall.
    for (const char* path : {kDejaVu, kNoto}) {
        auto r = fonts::outlines(font(path), "H", 10, flag());
        ASSERT_TRUE(r.ok()) << r.error();
        double lo = 1e9, hi = -1e9;
        for (const auto& p : r->front().regions.front().outer) lo = std::min(lo, p.y), hi = std::max(hi, p.y);
        EXPECT_NEAR(hi - lo, 10, 0.0002) << path;
    }

    // Fallbacks on a programmable font: a 700-unit square is size-tall at 0.7 em.
    struct Case {
        const char* what;
        std::optional<double> cap;
        bool with_h;
        double expect_height;
    };
    const std::vector<Case> cases = {
        {"OS/2 capital height", 500, true, 14},
        {"OS/2 capital height of 0 falls to the H", 0, true, 7},
        {"no OS/2, top of H", std::nullopt, true, 7},
        {"neither: 0.7 em", std::nullopt, false, 10},
    };
    for (const Case& c : cases) {
        FakeSource f;
        f.cap = c.cap;
        f.glyphs[U'X'] = box(0, 0, 700, 700);
        if (c.with_h) f.glyphs[U'H'] = box(0, -100, 100, 1000);
        auto r = fonts::outlines(f, "X", 10, flag());
        ASSERT_TRUE(r.ok()) << r.error();
        double lo = 1e9, hi = -1e9;
        for (const auto& p : r->front().regions.front().outer) lo = std::min(lo, p.y), hi = std::max(hi, p.y);
        EXPECT_NEAR(hi - lo, c.expect_height, 0.0002) << c.what;
    }
}

TEST(Outlines, HeightProbeFindsCurveExtremes) {
    fonts::Height h;
    h.move_to({0, 0});
    h.quad_to({50, 100}, {100, 0});  // peaks at 50
    EXPECT_DOUBLE_EQ(h.greatest(), 50);
    h.curve_to({100, 80}, {200, 80}, {200, 0});  // peaks at 60
    EXPECT_DOUBLE_EQ(h.greatest(), 60);
    h.line_to({0, 70});
    EXPECT_DOUBLE_EQ(h.greatest(), 70);
}

TEST(Outlines, FreeTypeContoursAreClosedWithoutRepeatingTheStart) {
    auto source = fonts::open_font(font(kDejaVu));
    ASSERT_TRUE(source.ok());
    fonts::Builder b(nullptr, 0.01);
    ASSERT_TRUE((*source)->outline((*source)->glyph_index(U'H'), b));
    b.finish_ring();
    // DejaVu's "H" is one contour of 12 points; FreeType's closing edge would make it 13.
    ASSERT_EQ(b.rings().size(), 1u);
    EXPECT_EQ(b.rings()[0].size(), 12u);
    EXPECT_EQ(b.points(), 12u);
}

TEST(Outlines, CurvesAreDividedByTheirLength) {
    struct Case {
        double length_mm;  // the control polygon's length at scale 1
        std::size_t segments;
    };
    const std::vector<Case> cases = {{0, 2}, {0.32, 2}, {0.33, 3}, {317.52, 63}, {317.53, 64}, {10'000, 64}};
    for (const Case& c : cases) {
        fonts::Builder b(nullptr, 1);
        b.move_to({0, 0});
        b.quad_to({c.length_mm / 2, 0}, {c.length_mm, 0});
        EXPECT_EQ(b.points(), 1 + c.segments) << c.length_mm;
    }
}

TEST(Outlines, PointBudgets) {
    auto run = [](std::map<char32_t, std::size_t> corners, const std::string& text) {
        FakeSource f;
        f.cap = 1000;  // 10 mm size: 0.01 mm per unit
        for (auto [c, n] : corners) f.glyphs[c] = parabola(n);
        return error_of(fonts::outlines(f, text, 10, flag()));
    };
    EXPECT_EQ(run({{U'A', 80'000}}, "A"), "ok");
    EXPECT_EQ(run({{U'A', 80'001}}, "A"), "Đường bao font vượt 80.000 điểm.");
    EXPECT_EQ(run({{U'A', 40'000}, {U'B', 40'000}}, "AB"), "ok");
    EXPECT_EQ(run({{U'A', 40'000}, {U'B', 40'002}}, "AB"), "Bộ ký tự vượt 80.000 điểm đường bao.");
}

TEST(Outlines, HolesGoToTheInnermostRing) {
    FakeSource f;
    f.cap = 1000;
    // A ring inside a ring: outer square with a hole, and an island with its own hole inside that hole.
    f.glyphs[U'R'] = [](fonts::OutlineSink& s) {
        auto square = [&](double r, bool ccw) {
            std::array<fonts::Vec2, 4> p{{{-r, -r}, {r, -r}, {r, r}, {-r, r}}};
            if (!ccw) std::swap(p[1], p[3]);
            s.move_to(p[0]);
            for (int i = 1; i < 4; ++i) s.line_to(p[i]);
            s.close();
        };
        square(400, true), square(300, false), square(200, true), square(100, false);
    };
    auto r = fonts::outlines(f, "R", 10, flag());
    ASSERT_TRUE(r.ok()) << r.error();
    const auto& regions = r->front().regions;
    ASSERT_EQ(regions.size(), 2u);
    for (const auto& region : regions) {
        ASSERT_EQ(region.holes.size(), 1u);
        // Each hole is the next square inward: its area is a fixed share of its region's outer ring.
        double outer = ring_area(region.outer), hole = -ring_area(region.holes[0]);
        EXPECT_TRUE(std::abs(hole / outer - 9.0 / 16) < 1e-9 || std::abs(hole / outer - 1.0 / 4) < 1e-9)
            << outer << " " << hole;
    }

    // A clockwise contour alone is no hole of anything: the clean-up keeps only filled area.
    FakeSource lone;
    lone.cap = 1000;
    lone.glyphs[U'L'] = [](fonts::OutlineSink& s) {
        s.move_to({0, 0}), s.line_to({0, 100}), s.line_to({100, 100}), s.line_to({100, 0}), s.close();
    };
    auto l = fonts::outlines(lone, "L", 10, flag());
    ASSERT_TRUE(l.ok()) << l.error();
    EXPECT_EQ(l->front().regions.size(), 1u);
}

TEST(Outlines, SliversLeaveNoRegion) {
    FakeSource f;
    f.cap = 1000;
    f.glyphs[U'.'] = box(0, 0, 0.5, 0.5);  // 0.005 mm a side: 0.000025 mm²
    f.glyphs[U'D'] = [](fonts::OutlineSink&) {};  // an outline with no contour
    auto r = fonts::outlines(f, ".", 10, flag());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->front().regions.empty());
    EXPECT_EQ(error_of(fonts::outlines(f, "D", 10, flag())), "Ký tự không có đường bao: D");
}

TEST(Outlines, CancelInsideTheCollector) {
    FakeSource f;
    f.cap = 1000;
    auto cancel = flag();
    f.glyphs[U'A'] = [cancel](fonts::OutlineSink& s) {
        s.move_to({0, 0});
        cancel->store(true);
        s.line_to({100, 0});
        s.line_to({100, 100});
        s.close();
    };
    EXPECT_EQ(error_of(fonts::outlines(f, "A", 10, cancel)), "Đã huỷ đọc font.");
}

}  // namespace
