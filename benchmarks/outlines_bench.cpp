// Glyph outlines (fonts::outlines: flattened, united, centred, holes sorted into their outer
// rings) of 1,000 characters of DejaVu Sans, against the same work done plainly in the same run:
// NFC by utf8proc, FreeType's decomposition, the same flattening and grid, Clipper's non-zero
// union of every glyph and the same sorting; both must find the same regions and holes. Rounds alternate the two; prints their medians and the ratio of the
// medians, and beside them the floor any reader pays, bare FreeType decomposition.
#include "fonts/outlines.hpp"
#include "common/text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <clipper.hpp>
#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <utility>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// FreeType passes this to the callbacks below as the user pointer. The total only gives the walk a
// result that is used, so the compiler cannot drop the work.
struct Sum {
    double v = 0;
};
// Serves as both the move and the line callback. FreeType stops the walk at the first non-zero
// return, hence the 0.
int add1(const FT_Vector* p, void* u) {
    static_cast<Sum*>(u)->v += static_cast<double>(p->x + p->y);
    return 0;
}
// Curves count by their end point alone; the control points are passed over.
int add2(const FT_Vector*, const FT_Vector* p, void* u) { return add1(p, u); }
int add3(const FT_Vector*, const FT_Vector*, const FT_Vector* p, void* u) { return add1(p, u); }

// What any outline reader pays at least: open the face, load each glyph, walk its outline.
double bare_freetype(const std::vector<std::uint8_t>& font, const std::vector<std::vector<char32_t>>& chunks) {
    Sum sum;
    // The order is move, line, conic, cubic; the two zeros are FreeType's shift and delta, which
    // leave the coordinates as they are.
    FT_Outline_Funcs funcs{&add1, &add1, &add2, &add3, 0, 0};
    for (const auto& chunk : chunks) {
        // Opened anew for each chunk, as plain_outliner does for each text, so both pay for the
        // opening equally often.
        FT_Library lib;
        FT_Init_FreeType(&lib);
        FT_Face face;
        FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &face);
        for (char32_t c : chunk) {
            // Without scaling the outline stays in font units, so the face needs no size set
            // first.
            FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &sum);
        }
        // The face belongs to the library and goes before it.
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    return sum.v;
}

// The plain outliner, written the way one would without the module's shortcuts: FreeType's
// decomposition flattened into rings (curves cut into as many segments as the module cuts them),
// put on the same 0.0001 mm integer grid, every glyph united by Clipper with the non-zero rule,
// then back to millimetres, centred, and each hole put in the smallest outer ring holding it; the
// text is put in NFC first and each character outlined once, as the module does.
struct Flattener {
    double scale = 1;  // millimetres per font unit
    // Rings are closed by implication: once close_ring has run, the last point does not repeat the
    // first.
    ClipperLib::Paths rings;
    // Where the pen stands, in unrounded font units. FreeType's callbacks get only the points
    // ahead, so each curve takes its start from here.
    FT_Vector last{};

    // Halves round up for negative values too: -2.5 becomes -2, where std::round would give -3. At
    // a scale of 0.01, x = 1000 is 10 mm, or 100,000 grid steps.
    static ClipperLib::IntPoint grid(double x, double y, double scale) {
        return {static_cast<ClipperLib::cInt>(std::floor(x * scale * 10'000 + 0.5)),
                static_cast<ClipperLib::cInt>(std::floor(y * scale * 10'000 + 0.5))};
    }
    // Needs an open ring, so move_to has to come before any other callback.
    void add(double x, double y) { rings.back().push_back(grid(x, y, scale)); }
    // The length is in font units and the scale turns it into millimetres. A length of 1 mm gives
    // sqrt(12.5) = 3.5, so 4 segments; 0.1 mm gives the lower limit of 2, and 400 mm would need 71
    // but is held to 64. Writing the test as !(n > 2) sends a NaN to 2 as well.
    static std::size_t segments(double length, double scale) {
        const double n = std::ceil(std::sqrt(length * scale / 0.08));
        return !(n > 2) ? 2 : n > 64 ? 64 : static_cast<std::size_t>(n);
    }
    static double distance(const FT_Vector& a, const FT_Vector& b) {
        return std::hypot(static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y));
    }
    // FreeType does not close a contour: the repeated start point goes.
    void close_ring() {
        // The first move_to of a glyph arrives here before there is any ring.
        if (rings.empty()) return;
        ClipperLib::Path& r = rings.back();
        // The ends are compared on the grid, so two points that round to the same step count as
        // the same.
        if (r.size() > 1 && r.front() == r.back()) r.pop_back();
        // Fewer than three points enclose no area.
        if (r.size() < 3) rings.pop_back();
    }
    // A new contour is the only sign that the one before has ended. The last contour has no
    // successor, so the caller must run close_ring once more after the decomposition.
    static int move_to(const FT_Vector* p, void* user) {
        auto* f = static_cast<Flattener*>(user);
        f->close_ring();
        f->rings.emplace_back();
        f->add(static_cast<double>(p->x), static_cast<double>(p->y));
        f->last = *p;
        return 0;
    }
    static int line_to(const FT_Vector* p, void* user) {
        auto* f = static_cast<Flattener*>(user);
        f->add(static_cast<double>(p->x), static_cast<double>(p->y));
        f->last = *p;
        return 0;
    }
    static int conic_to(const FT_Vector* c, const FT_Vector* p, void* user) {
        auto* f = static_cast<Flattener*>(user);
        const FT_Vector p0 = f->last;
        // The length of the control polygon is never less than that of the curve, so it errs
        // towards more segments.
        const std::size_t n = segments(distance(p0, *c) + distance(*c, *p), f->scale);
        // Starts at 1 because the start point is already in the ring; at i = n, t is exactly 1 and
        // the end point itself is added.
        for (std::size_t i = 1; i <= n; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(n), u = 1 - t;
            const double a = u * u, b = 2 * u * t, d = t * t;
            f->add(a * p0.x + b * c->x + d * p->x, a * p0.y + b * c->y + d * p->y);
        }
        f->last = *p;
        return 0;
    }
    static int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* p, void* user) {
        auto* f = static_cast<Flattener*>(user);
        const FT_Vector p0 = f->last;
        const std::size_t n = segments(distance(p0, *c1) + distance(*c1, *c2) + distance(*c2, *p), f->scale);
        for (std::size_t i = 1; i <= n; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(n), u = 1 - t;
            // The cubic Bernstein weights, which add up to 1: at t = 0.5 they are 0.125, 0.375,
            // 0.375 and 0.125.
            const double a = u * u * u, b = 3 * u * u * t, e = 3 * u * t * t, d = t * t * t;
            f->add(a * p0.x + b * c1->x + e * c2->x + d * p->x, a * p0.y + b * c1->y + e * c2->y + d * p->y);
        }
        f->last = *p;
        return 0;
    }
};

// Coordinates are in millimetres from the centre of the glyph's bounding box.
struct PlainRegion {
    std::vector<std::pair<double, double>> outer;
    std::vector<std::vector<std::pair<double, double>>> holes;
};

// The same rounding as grid, but staying in millimetres: 1.23456 becomes 1.2346.
double round4(double a) { return std::floor(a * 10'000 + 0.5) / 10'000; }

// Even-odd test: counts the edges that a ray from p towards larger x crosses, and an odd count
// means inside.
bool inside(const std::vector<std::pair<double, double>>& ring, std::pair<double, double> p) {
    bool in = false;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
        const auto& a = ring[i];
        const auto& b = ring[(i + 1) % n];
        // A corner at exactly p's height is counted once when the ring passes through it: with p
        // at 5, an edge from 5 to 10 counts and one from 0 to 5 does not. A level edge never
        // passes this test, so the division below has no zero divisor.
        if ((p.second < a.second) != (p.second < b.second) &&
            p.first < (p.second - a.second) * (b.first - a.first) / (b.second - a.second) + a.first)
            in = !in;
    }
    return in;
}

// The characters of a text after NFC, each once.
std::vector<char32_t> characters(const std::string& text) {
    std::vector<char32_t> out;
    std::unordered_set<char32_t> seen;
    // Answers a zero-terminated buffer from malloc that the caller must free.
    auto* normal = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()));
    const utf8proc_uint8_t* at = normal;
    for (utf8proc_int32_t c = 0;; ) {
        // A length of -1 means the text runs to its terminator, which is read as c == 0; a
        // negative answer is a decoding error and ends the loop too.
        const utf8proc_ssize_t n = utf8proc_iterate(at, -1, &c);
        if (n <= 0 || c == 0) break;
        at += n;
        // NFC can fold two characters into one, as U+212B into U+00C5, so a text may yield fewer
        // characters than went into it.
        if (seen.insert(static_cast<char32_t>(c)).second) out.push_back(static_cast<char32_t>(c));
    }
    std::free(normal);
    return out;
}

// Answers how many regions and holes it found.
double plain_outliner(const std::vector<std::uint8_t>& font, const std::vector<std::string>& texts) {
    double pieces = 0;
    FT_Outline_Funcs funcs{&Flattener::move_to, &Flattener::line_to, &Flattener::conic_to, &Flattener::cubic_to, 0, 0};
    constexpr auto kFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
    for (const std::string& text : texts) {
        const std::vector<char32_t> chunk = characters(text);
        FT_Library lib;
        FT_Init_FreeType(&lib);
        FT_Face face;
        FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &face);
        // 20 mm capitals: the height of "H".
        FT_Load_Glyph(face, FT_Get_Char_Index(face, U'H'), kFlags);
        FT_BBox box;
        // The control box also covers control points off the curve, which makes no difference for
        // a letter of straight lines. With yMax at 1,000 units the scale is 0.02 mm per unit.
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        const double scale = 20.0 / static_cast<double>(box.yMax);
        ClipperLib::Clipper clipper;
        for (char32_t c : chunk) {
            FT_Load_Glyph(face, FT_Get_Char_Index(face, c), kFlags);
            Flattener f;
            f.scale = scale;
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &f);
            f.close_ring();
            ClipperLib::Paths united;
            // The Clipper object is reused; without this the previous glyph's rings would join the
            // union.
            clipper.Clear();
            clipper.AddPaths(f.rings, ClipperLib::ptSubject, true);
            // Under the non-zero rule overlapping strokes merge, while a contour wound the other
            // way inside another cuts a hole. Clipper answers outer rings with positive area and
            // holes with negative, whichever way the font winds them.
            clipper.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero, ClipperLib::pftNonZero);

            std::vector<std::vector<std::pair<double, double>>> rings;
            // If the union is empty these stay infinite and the centre becomes NaN, but nothing
            // reads it, as there are no rings to move.
            double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
            for (const auto& path : united) {
                auto& ring = rings.emplace_back();
                for (const auto& ip : path) {
                    const double x = round4(static_cast<double>(ip.X) / 10'000), y = round4(static_cast<double>(ip.Y) / 10'000);
                    min_x = std::fmin(min_x, x), max_x = std::fmax(max_x, x);
                    min_y = std::fmin(min_y, y), max_y = std::fmax(max_y, y);
                    ring.emplace_back(x, y);
                }
            }
            // One centre for the whole glyph, so its rings keep their places relative to each
            // other: x from 2 to 10 gives 6, and the glyph then spans -4 to 4.
            const double cx = (min_x + max_x) / 2, cy = (min_y + max_y) / 2;
            std::vector<PlainRegion> glyph;
            std::vector<double> outer_area;
            std::vector<std::size_t> hole_rings;
            for (std::size_t r = 0; r < rings.size(); ++r) {
                double area = 0;
                // All points move before the area loop, which reads each point's neighbour as
                // well.
                for (auto& p : rings[r]) p = {round4(p.first - cx), round4(p.second - cy)};
                for (std::size_t i = 0, n = rings[r].size(); i < n; ++i) {
                    const auto& a = rings[r][i];
                    const auto& b = rings[r][(i + 1) % n];
                    area += a.first * b.second - b.first * a.second;
                }
                area /= 2;
                // Rings of less than 0.0001 square millimetres either way are neither region nor
                // hole and do not enter the count.
                if (area >= 0.0001) {
                    glyph.push_back({rings[r], {}});
                    // Kept in step with glyph: the same index names the region and its area.
                    outer_area.push_back(area);
                } else if (area <= -0.0001) {
                    // Set aside until every outer ring is known, since the search for a home
                    // compares them all.
                    hole_rings.push_back(r);
                }
            }
            for (std::size_t r : hole_rings) {
                // Regions can nest: in a ringed R, the R's own hole lies inside both the outer
                // disc and the R, and the smaller area picks the R. A hole that no ring holds is
                // left out.
                std::optional<std::size_t> home;
                for (std::size_t o = 0; o < glyph.size(); ++o)
                    if (inside(glyph[o].outer, rings[r].front()) && (!home || outer_area[o] < outer_area[*home])) home = o;
                if (home) glyph[*home].holes.push_back(std::move(rings[r]));
            }
            // A plain B counts 3: one region and two holes.
            for (const PlainRegion& region : glyph) pieces += static_cast<double>(1 + region.holes.size());
        }
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    return pieces;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> font(std::istreambuf_iterator<char>(in), {});
    // Never set here; the module's call takes a flag.
    auto cancel = std::make_shared<std::atomic<bool>>(false);

    // The first 1,000 characters from U+0021 on that the font outlines, in chunks of 200.
    std::vector<std::vector<char32_t>> chunks(1);
    std::size_t count = 0;
    for (char32_t c = 0x21; c < 0x30000 && count < 1000; ++c) {
        // Surrogates are not characters and have no valid UTF-8 form.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        // The module itself decides what counts as outlined. The 20 must match the 20 mm that
        // plain_outliner sets its scale by, or the two would do different work.
        if (!fonts::outlines(font, common::text::encode(c), 20, cancel).ok()) continue;
        // A chunk is opened only when a character is waiting for it, so 1,000 characters make
        // exactly five chunks and no empty sixth.
        if (chunks.back().size() == 200) chunks.emplace_back();
        chunks.back().push_back(c);
        ++count;
    }
    std::vector<std::string> texts;
    for (const auto& chunk : chunks) {
        std::string t;
        for (char32_t c : chunk) t += common::text::encode(c);
        texts.push_back(t);
    }

    std::vector<double> ours, plain, bare;
    // Gathers a result from every timed run and is read by the exit code, so none of the work can
    // be optimised away.
    double sink = 0;
    // Both sides must find the same regions and holes, or the reference does other work.
    std::size_t ours_pieces = 0;
    for (const std::string& t : texts) {
        const auto glyphs = fonts::outlines(font, t, 20, cancel);
        if (!glyphs.ok()) return 1;
        for (const auto& glyph : *glyphs)
            for (const auto& region : glyph.regions) ours_pieces += 1 + region.holes.size();
    }
    const auto plain_pieces = static_cast<std::size_t>(plain_outliner(font, texts));
    if (ours_pieces != plain_pieces) {
        std::fprintf(stderr, "the two outliners disagree: %zu regions and holes against %zu\n", ours_pieces, plain_pieces);
        return 1;
    }
    auto outline_all = [&] {
        for (const std::string& t : texts) {
            auto r = fonts::outlines(font, t, 20, cancel);
            if (!r.ok()) {
                std::fprintf(stderr, "outlines failed: %s\n", r.error().c_str());
                // A plain return would only leave the lambda.
                std::exit(1);
            }
            sink += static_cast<double>(r->size());
        }
    };
    auto time_ms = [](auto&& work) {
        const auto t0 = Clock::now();
        work();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    for (int round = 0; round < 15; ++round) {
        auto ours_run = [&] { ours.push_back(time_ms(outline_all)); };
        auto plain_run = [&] { plain.push_back(time_ms([&] { sink += plain_outliner(font, texts); })); };
        // The order swaps each round, so that warm caches or a drifting clock speed do not favour
        // one side.
        if (round % 2) ours_run(), plain_run();
        else plain_run(), ours_run();
        // Takes the characters as they are, with no NFC step.
        bare.push_back(time_ms([&] { sink += bare_freetype(font, chunks); }));
    }
    // Takes a copy, so sorting leaves the samples alone. The 15 rounds give the eighth value; an
    // even count would average the middle two, so 1, 2, 4, 9 gives 3.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const double a = median(ours), b = median(plain);
    std::printf("characters: %zu (%s), %zu regions and holes, medians of %zu rounds\n", count, path, ours_pieces,
                ours.size());
    std::printf("fonts::outlines:                              %.3f ms\n", a);
    std::printf("plain outliner (FreeType, flattening, Clipper): %.3f ms\n", b);
    std::printf("bare FreeType decomposition, the floor:         %.3f ms\n", median(bare));
    // Below 1 the module is the faster: 5 ms against 20 ms prints 0.25x.
    std::printf("ratio, fonts::outlines / plain outliner: %.2fx\n", a / b);
    return sink == -1 ? 2 : 0;
}
