// The native build's glyph faces: FreeType reads the font, and the glyph's stored points and
// tags are walked by the Maker's own rules, so the outline does not depend on FreeType's
// decomposition (which rounds implied midpoints to whole font units).
#include "maker/glyphs.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <vector>

namespace maker::glyphs {
namespace {

class FreeTypeFace final : public Face {
public:
    FreeTypeFace(FT_Library lib, FT_Face face) : lib_(lib), face_(face) {}
    ~FreeTypeFace() override {
        FT_Done_Face(face_);
        FT_Done_FreeType(lib_);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    double units_per_em() const override { return face_->units_per_EM; }

    std::uint32_t glyph_index(char32_t c) const override { return FT_Get_Char_Index(face_, c); }

    std::optional<double> advance(std::uint32_t glyph) const override {
        FT_Fixed value = 0;
        if (FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &value) != 0) return std::nullopt;
        return static_cast<double>(value);
    }

    void outline(std::uint32_t glyph, Pen& pen) const override {
        if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return;
        const FT_GlyphSlot slot = face_->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
        const FT_Outline& o = slot->outline;
        if (o.n_points <= 0 || o.n_contours <= 0) return;
        std::vector<StoredPoint> points(static_cast<std::size_t>(o.n_points));
        for (std::size_t i = 0; i < points.size(); ++i) {
            const int tag = FT_CURVE_TAG(o.tags[i]);
            points[i] = {static_cast<float>(o.points[i].x), static_cast<float>(o.points[i].y),
                         tag == FT_CURVE_TAG_ON      ? Kind::on
                         : tag == FT_CURVE_TAG_CUBIC ? Kind::cubic
                                                     : Kind::quad};
        }
        std::vector<std::size_t> ends;
        ends.reserve(static_cast<std::size_t>(o.n_contours));
        for (int c = 0; c < o.n_contours; ++c) {
            if (o.contours[c] < 0) return;
            ends.push_back(static_cast<std::size_t>(o.contours[c]));
        }
        walk(points, ends, pen);
    }

private:
    FT_Library lib_;
    FT_Face face_;
};

}  // namespace

std::unique_ptr<Face> open(std::span<const std::uint8_t> font) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &face) != 0) {
        FT_Done_FreeType(lib);
        return nullptr;
    }
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return nullptr;
    }
    return std::make_unique<FreeTypeFace>(lib, face);
}

}  // namespace maker::glyphs
