// The native build's glyph faces: the font services read the font's stored glyphs, and the points
// are walked by the Maker's own rules, so the outline does not depend on the font library's
// decomposition (which rounds implied midpoints to whole font units). The WebAssembly build reads
// the same points with its own TrueType reader (glyphs_sfnt.cpp).
#include "fonts/stored_glyphs.hpp"
#include "maker/glyphs.hpp"

#include <vector>

namespace maker::glyphs {
namespace {

Kind kind_of(fonts::StoredOutline::Kind kind) {
    switch (kind) {
    case fonts::StoredOutline::Kind::on:
        return Kind::on;
    case fonts::StoredOutline::Kind::cubic:
        return Kind::cubic;
    case fonts::StoredOutline::Kind::quad:
        break;
    }
    return Kind::quad;
}

class StoredFace final : public Face {
public:
    explicit StoredFace(std::unique_ptr<fonts::StoredGlyphs> glyphs) : glyphs_(std::move(glyphs)) {}

    double units_per_em() const override { return glyphs_->units_per_em(); }
    std::uint32_t glyph_index(char32_t c) const override { return glyphs_->glyph_index(c); }
    std::optional<double> advance(std::uint32_t glyph) const override { return glyphs_->advance(glyph); }

    void outline(std::uint32_t glyph, Pen& pen) const override {
        const std::optional<fonts::StoredOutline> stored = glyphs_->stored_outline(glyph);
        if (!stored) return;
        std::vector<StoredPoint> points;
        points.reserve(stored->points.size());
        for (const auto& p : stored->points) points.push_back({p.x, p.y, kind_of(p.kind)});
        walk(points, stored->contour_ends, pen);
    }

private:
    std::unique_ptr<fonts::StoredGlyphs> glyphs_;
};

}  // namespace

std::unique_ptr<Face> open(std::span<const std::uint8_t> font) {
    auto glyphs = fonts::open_stored_glyphs(font);
    if (!glyphs) return nullptr;
    return std::make_unique<StoredFace>(std::move(*glyphs));
}

}  // namespace maker::glyphs
