// The FreeType side of the outline source, the font face and the stored glyphs; nothing else
// includes FreeType (the Maker's text reads its font's stored glyphs through maker/glyphs_freetype.cpp).
#include "fonts/face.hpp"
#include "fonts/outline_source.hpp"
#include "fonts/stored_glyphs.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_ADVANCES_H
#include FT_SFNT_NAMES_H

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

    // Called when another segment follows, so the held edge is not the contour's last and is sent
    // even if it ends at the start point.
    void flush() {
        if (pending) sink->line_to(v(&pending_to));
        pending = false;
    }
    void finish() {
        if (!open) return;
        // A square from 0,0 through 10,0 and 10,10 to 0,10 arrives with a fourth line back to 0,0.
        // That line is still held here and equals the start, so the sink gets three lines and a
        // close.
        if (pending && !(pending_to.x == start.x && pending_to.y == start.y)) sink->line_to(v(&pending_to));
        pending = false;
        sink->close();
        open = false;
    }
    // FreeType ends the decomposition on a non-zero result, which is how a sink cuts a walk short.
    int status() const { return sink->stopped() ? 1 : 0; }

    static int move_to(const FT_Vector* p, void* user) {
        auto* w = static_cast<Walker*>(user);
        // The start of a new contour is the only sign that the previous one is over. For the first
        // contour nothing is open and finish() does nothing.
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
        // The held line comes before this curve and has to reach the sink first. The curve itself
        // is not held back: when it returns to the start it carries shape, and FreeType adds no
        // closing line after it.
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

// fsSelection bit 7: the typographic ascender and descender are the ones to use.
constexpr FT_UShort kUseTypoMetrics = 1u << 7;

// Owns one FreeType library and one face, so two objects share no FreeType state. Loading a glyph
// overwrites the face's single glyph slot even in the const methods, so one object must not be
// used from two threads at once.
class FreeTypeFace final : public FontFace, public StoredGlyphs {
public:
    FreeTypeFace(FT_Library lib, FT_Face face) : lib_(lib), face_(face) {}
    ~FreeTypeFace() override {
        // The face goes first: FT_Done_FreeType() also destroys the faces its library still has,
        // and FT_Done_Face() would then get one that is already gone.
        FT_Done_Face(face_);
        FT_Done_FreeType(lib_);
    }
    // A copy would release the same library and face a second time.
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    double units_per_em() const override { return face_->units_per_EM; }

    std::optional<double> os2_cap_height() const override {
        FT_ULong length = 0;
        // With no buffer and a length of 0 the call only reports the table's size. sCapHeight
        // takes bytes 88 and 89, so a shorter table does not hold it.
        if (FT_Load_Sfnt_Table(face_, TTAG_OS2, 0, nullptr, &length) != 0 || length < 90) return std::nullopt;
        auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        // FreeType sets the version to 0xFFFF when the font has no OS/2 table, and the cap height
        // exists only from version 2 on.
        if (os2 == nullptr || os2->version == 0xFFFF || os2->version < 2) return std::nullopt;
        return static_cast<double>(os2->sCapHeight);
    }

    std::uint32_t glyph_index(char32_t c) const override { return FT_Get_Char_Index(face_, c); }

    bool outline(std::uint32_t glyph, OutlineSink& sink) const override {
        // FT_LOAD_NO_SCALE keeps the coordinates in font units, so no size has to be set on the
        // face beforehand.
        if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
        FT_GlyphSlot slot = face_->glyph;
        // A glyph without contours, such as a space, gives false just like one that fails to load,
        // and the sink is not called.
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_contours <= 0) return false;
        FT_Outline_Funcs funcs{&Walker::move_to, &Walker::line_to, &Walker::conic_to, &Walker::cubic_to, 0, 0};
        Walker w{&sink};
        FT_Outline_Decompose(&slot->outline, &funcs, &w);
        // A walk the sink stopped leaves its contour open; the sink decides what that means.
        if (!sink.stopped()) w.finish();
        return true;
    }

    double ascender() const override { return vertical(true); }
    double descender() const override { return vertical(false); }

    std::optional<double> advance(std::uint32_t glyph) const override {
        FT_Fixed value = 0;
        // Without scaling FreeType gives the advance in whole font units, not in 16.16 fixed
        // point, so the value needs no division.
        if (FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &value) != 0) return std::nullopt;
        return static_cast<double>(value);
    }

    std::vector<NameRecord> names() const override {
        std::vector<NameRecord> out;
        FT_UInt count = FT_Get_Sfnt_Name_Count(face_);
        out.reserve(count);
        for (FT_UInt i = 0; i < count; ++i) {
            FT_SfntName name{};
            // A record that cannot be read is left out, so the result may be shorter than the
            // count.
            if (FT_Get_Sfnt_Name(face_, i, &name) != 0) continue;
            // The string belongs to the face and has no terminator. Copying it by length keeps the
            // zero bytes of UTF-16 names.
            out.push_back({name.platform_id, name.encoding_id, name.language_id, name.name_id,
                           std::string(reinterpret_cast<const char*>(name.string), name.string_len)});
        }
        return out;
    }

    // Returns the points as the font lists them. Where two quadratic control points follow each
    // other, the on-curve point implied between them is not added, whereas outline() has FreeType
    // work it out.
    std::optional<StoredOutline> stored_outline(std::uint32_t glyph) const override {
        if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return std::nullopt;
        const FT_GlyphSlot slot = face_->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
        const FT_Outline& o = slot->outline;
        if (o.n_points <= 0 || o.n_contours <= 0) return std::nullopt;
        StoredOutline out;
        out.points.resize(static_cast<std::size_t>(o.n_points));
        for (std::size_t i = 0; i < out.points.size(); ++i) {
            // Only the low bits of the tag byte tell the kind of point; the macro masks off the
            // other flags.
            const int tag = FT_CURVE_TAG(o.tags[i]);
            out.points[i] = {static_cast<float>(o.points[i].x), static_cast<float>(o.points[i].y),
                             tag == FT_CURVE_TAG_ON      ? StoredOutline::Kind::on
                             : tag == FT_CURVE_TAG_CUBIC ? StoredOutline::Kind::cubic
                                                         : StoredOutline::Kind::quad};
        }
        out.contour_ends.reserve(static_cast<std::size_t>(o.n_contours));
        for (int c = 0; c < o.n_contours; ++c) {
            // Each entry is the index of the contour's last point, not one past it. A negative one
            // is refused because the cast below would turn it into a huge index.
            if (o.contours[c] < 0) return std::nullopt;
            out.contour_ends.push_back(static_cast<std::size_t>(o.contours[c]));
        }
        return out;
    }

    bool scalable() const { return FT_IS_SCALABLE(face_); }

private:
    // FreeType's own ascender ignores USE_TYPO_METRICS, so the tables are read here.
    double vertical(bool up) const {
        auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        // From here on a null pointer covers both ways in which the table can be absent.
        if (os2 != nullptr && os2->version == 0xFFFF) os2 = nullptr;
        // The flag means something only from OS/2 version 4 on.
        if (os2 != nullptr && os2->version >= 4 && (os2->fsSelection & kUseTypoMetrics) != 0)
            return up ? os2->sTypoAscender : os2->sTypoDescender;
        auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
        double value = hhea == nullptr ? 0 : (up ? hhea->Ascender : hhea->Descender);
        if (value == 0 && os2 != nullptr) {
            value = up ? os2->sTypoAscender : os2->sTypoDescender;
            // usWinDescent is a positive distance below the baseline, while the other descenders
            // are negative there, so 200 becomes -200.
            if (value == 0) value = up ? static_cast<double>(os2->usWinAscent) : -static_cast<double>(os2->usWinDescent);
        }
        return value;
    }

    FT_Library lib_;
    FT_Face face_;
};

const Failure kUnreadable{"Không đọc được font TTF/OTF."};

Result<std::unique_ptr<FreeTypeFace>> open_freetype(std::span<const std::uint8_t> font) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return kUnreadable;
    FT_Face face = nullptr;
    // FreeType does not copy this memory but reads it for as long as the face lives, so the
    // caller's buffer must last that long. Index 0 picks the first face of a collection.
    if (FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &face) != 0) {
        // No FreeTypeFace exists yet to own the library, so it is released by hand here.
        FT_Done_FreeType(lib);
        return kUnreadable;
    }
    return std::make_unique<FreeTypeFace>(lib, face);
}

}  // namespace

Result<std::unique_ptr<OutlineSource>> open_font(std::span<const std::uint8_t> font) {
    auto face = open_freetype(font);
    if (!face) return Failure{face.error()};
    // Bitmap-only fonts are refused here, unlike in open_face(). The early return destroys the
    // face, and with it the library.
    if (!(*face)->scalable()) return kUnreadable;
    return std::unique_ptr<OutlineSource>(std::move(*face));
}

Result<std::unique_ptr<FontFace>> open_face(std::span<const std::uint8_t> font) {
    auto face = open_freetype(font);
    if (!face) return Failure{face.error()};
    return std::unique_ptr<FontFace>(std::move(*face));
}

Result<std::unique_ptr<StoredGlyphs>> open_stored_glyphs(std::span<const std::uint8_t> font) {
    auto face = open_freetype(font);
    if (!face) return Failure{face.error()};
    // A font with 0 units per em is refused too, so callers can divide by units_per_em().
    if (!(*face)->scalable() || (*face)->units_per_em() == 0) return kUnreadable;
    return std::unique_ptr<StoredGlyphs>(std::move(*face));
}

}  // namespace fonts
