// Glyph outlines of 1,000 characters of DejaVu Sans, against bare FreeType decomposition of the
// same glyphs in the same run. Prints both times and their ratio.
#include "fonts/outline_builder.hpp"
#include "fonts/outlines.hpp"
#include "common/text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sum {
    double v = 0;
};
int add1(const FT_Vector* p, void* u) {
    static_cast<Sum*>(u)->v += static_cast<double>(p->x + p->y);
    return 0;
}
int add2(const FT_Vector*, const FT_Vector* p, void* u) { return add1(p, u); }
int add3(const FT_Vector*, const FT_Vector*, const FT_Vector* p, void* u) { return add1(p, u); }

// What any outline reader pays at least: open the face, load each glyph, walk its outline.
double bare_freetype(const std::vector<std::uint8_t>& font, const std::vector<std::vector<char32_t>>& chunks) {
    Sum sum;
    FT_Outline_Funcs funcs{&add1, &add1, &add2, &add3, 0, 0};
    for (const auto& chunk : chunks) {
        FT_Library lib;
        FT_Init_FreeType(&lib);
        FT_Face face;
        FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &face);
        for (char32_t c : chunk) {
            FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &sum);
        }
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    return sum.v;
}

// The same walk through the outline source into the curve-flattening collector, without the
// clean-up: shows how the time splits between flattening and the polygon union.
double walk_and_flatten(const std::vector<std::uint8_t>& font, const std::vector<std::vector<char32_t>>& chunks) {
    double points = 0;
    for (const auto& chunk : chunks) {
        auto source = fonts::open_font(font);
        const double scale = 20 / fonts::capital_height(**source);
        for (char32_t c : chunk) {
            fonts::Builder b(nullptr, scale);
            (*source)->outline((*source)->glyph_index(c), b);
            points += static_cast<double>(b.points());
        }
    }
    return points;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> font(std::istreambuf_iterator<char>(in), {});
    auto cancel = std::make_shared<std::atomic<bool>>(false);

    // The first 1,000 characters from U+0021 on that the font outlines, in chunks of 200.
    std::vector<std::vector<char32_t>> chunks(1);
    std::size_t count = 0;
    for (char32_t c = 0x21; c < 0x30000 && count < 1000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        if (!fonts::outlines(font, common::text::encode(c), 20, cancel).ok()) continue;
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

    std::vector<double> ours, bare, walk;
    double sink = 0;
    for (int round = 0; round < 15; ++round) {
        auto t0 = Clock::now();
        for (const std::string& t : texts) {
            auto r = fonts::outlines(font, t, 20, cancel);
            if (!r.ok()) {
                std::fprintf(stderr, "outlines failed: %s\n", r.error().c_str());
                return 1;
            }
            sink += static_cast<double>(r->size());
        }
        auto t1 = Clock::now();
        sink += bare_freetype(font, chunks);
        auto t2 = Clock::now();
        sink += walk_and_flatten(font, chunks);
        auto t3 = Clock::now();
        walk.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
        ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        bare.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::sort(ours.begin(), ours.end());
    std::sort(bare.begin(), bare.end());
    std::sort(walk.begin(), walk.end());
    const double a = ours[ours.size() / 2], b = bare[bare.size() / 2];
    std::printf("characters: %zu (%s)\n", count, path);
    std::printf("fonts::outlines:           %.3f ms (median of %zu)\n", a, ours.size());
    std::printf("bare FreeType decomposition: %.3f ms\n", b);
    std::printf("of which walk + flattening: %.3f ms\n", walk[walk.size() / 2]);
    std::printf("ratio: %.2fx\n", a / b);
    return sink == -1 ? 2 : 0;
}
