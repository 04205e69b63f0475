#pragma once
// A font face with what a line of text needs besides glyph outlines: vertical metrics, advances
// and the raw name table. Samples and font lists read fonts through this; the geometry cores keep
// to the smaller OutlineSource.
#include "fonts/outline_source.hpp"
#include "fonts/result.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fonts {

// One record of the name table, its string still in the record's own encoding.
struct NameRecord {
    std::uint16_t platform = 0;
    std::uint16_t encoding = 0;
    std::uint16_t language = 0;
    std::uint16_t name_id = 0;
    std::string bytes;
};

class FontFace : public OutlineSource {
public:
    // In font units. The OS/2 typographic values when OS/2 asks for them (USE_TYPO_METRICS), else
    // hhea's; when hhea holds 0, OS/2's typographic value, then its Windows value.
    virtual double ascender() const = 0;
    virtual double descender() const = 0;
    // The glyph's horizontal advance in font units; none when the font gives no advance for it.
    virtual std::optional<double> advance(std::uint32_t glyph) const = 0;
    // The name table's records in table order.
    virtual std::vector<NameRecord> names() const = 0;
};

// The first face of a TrueType/OpenType file, including faces without outlines (bitmap-only
// fonts, whose glyphs then simply have no outline); `font` must outlive the face.
Result<std::unique_ptr<FontFace>> open_face(std::span<const std::uint8_t> font);

}  // namespace fonts
