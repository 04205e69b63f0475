// The FreeType side of the outline source; nothing else in the program includes FreeType for
// glyph outlines.
#include "fonts/outline_source.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

namespace fonts {
namespace {

// FreeType ends every contour by drawing back to its start and never says "close". The walker
// holds each straight edge back one step, drops the one that only returns to the start point (or
// the point would be counted twice) and closes the contour itself.
struct Walker {
    OutlineSink* sink;
    bool open = false;
    FT_Vector start{};
    bool pending = false;
    FT_Vector pending_to{};

    static Vec2 v(const FT_Vector* p) { return {static_cast<double>(p->x), static_cast<double>(p->y)}; }

    void flush() {
        if (pending) sink->line_to(v(&pending_to));
        pending = false;
    }
    void finish() {
        if (!open) return;
        if (pending && !(pending_to.x == start.x && pending_to.y == start.y)) sink->line_to(v(&pending_to));
        pending = false;
        sink->close();
        open = false;
    }
    int status() const { return sink->stopped() ? 1 : 0; }

    static int move_to(const FT_Vector* p, void* user) {
        auto* w = static_cast<Walker*>(user);
        w->finish();
        w->open = true;
        w->start = *p;
        w->sink->move_to(v(p));
        return w->status();
    }
    static int line_to(const FT_Vector* p, void* user) {
        auto* w = static_cast<Walker*>(user);
        w->flush();
        w->pending = true;
        w->pending_to = *p;
        return w->status();
    }
    static int conic_to(const FT_Vector* c, const FT_Vector* p, void* user) {
        auto* w = static_cast<Walker*>(user);
        w->flush();
        w->sink->quad_to(v(c), v(p));
        return w->status();
    }
    static int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* p, void* user) {
        auto* w = static_cast<Walker*>(user);
        w->flush();
        w->sink->curve_to(v(c1), v(c2), v(p));
        return w->status();
    }
};

class FreeTypeSource final : public OutlineSource {
public:
    FreeTypeSource(FT_Library lib, FT_Face face) : lib_(lib), face_(face) {}
    ~FreeTypeSource() override {
        FT_Done_Face(face_);
        FT_Done_FreeType(lib_);
    }
    FreeTypeSource(const FreeTypeSource&) = delete;
    FreeTypeSource& operator=(const FreeTypeSource&) = delete;

    double units_per_em() const override { return face_->units_per_EM; }

    std::optional<double> os2_cap_height() const override {
        FT_ULong length = 0;
        if (FT_Load_Sfnt_Table(face_, TTAG_OS2, 0, nullptr, &length) != 0 || length < 90) return std::nullopt;
        auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        if (os2 == nullptr || os2->version == 0xFFFF || os2->version < 2) return std::nullopt;
        return static_cast<double>(os2->sCapHeight);
    }

    std::uint32_t glyph_index(char32_t c) const override { return FT_Get_Char_Index(face_, c); }

    bool outline(std::uint32_t glyph, OutlineSink& sink) const override {
        if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
        FT_GlyphSlot slot = face_->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_contours <= 0) return false;
        FT_Outline_Funcs funcs{&Walker::move_to, &Walker::line_to, &Walker::conic_to, &Walker::cubic_to, 0, 0};
        Walker w{&sink};
        FT_Outline_Decompose(&slot->outline, &funcs, &w);
        // A walk the sink stopped leaves its contour open; the sink decides what that means.
        if (!sink.stopped()) w.finish();
        return true;
    }

private:
    FT_Library lib_;
    FT_Face face_;
};

}  // namespace

Result<std::unique_ptr<OutlineSource>> open_font(std::span<const std::uint8_t> font) {
    const Failure unreadable{"Không đọc được font TTF/OTF."};
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return unreadable;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &face) != 0) {
        FT_Done_FreeType(lib);
        return unreadable;
    }
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return unreadable;
    }
    return std::unique_ptr<OutlineSource>(new FreeTypeSource(lib, face));
}

}  // namespace fonts
