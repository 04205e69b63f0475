/*
 * Packs a product into a single binary message and produces the hash that lets a known preview
 * picture be left out. A caller can put the result of preview_metadata into the header it passes
 * to encode_preview, which adds the part data. Sizes and values are checked before the message is
 * allocated, and the floats follow the header in the order in which it lists the parts.
 */
#include "maker/preview_wire.hpp"

#include "maker/sha256.hpp"

#include <bit>
#include <cmath>
#include <cstring>

namespace maker::preview_wire {
namespace {

using common::Json;

// Shifting the bytes out one by one makes the hash independent of the machine's byte order.
void put_u64_le(sha256::Hasher& h, std::uint64_t v) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    h.update(std::string_view(bytes, 8));
}

void put_u32_le(char* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Compact text, object keys in byte order at every depth (the JSON value keeps them sorted).
// Nothing when a text is not valid UTF-8 and cannot be written.
std::optional<std::string> header_text(const Json& header) {
    std::string text;
    text.reserve(128);
    try {
        // The strict handler throws on invalid UTF-8 rather than replacing bytes, so a bad part
        // name or warning ends as an empty result.
        nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(text), ' ',
                                                  Json::error_handler_t::strict);
        writer.dump(header, false, false, 0);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    return text;
}

bool all_finite(const std::vector<float>& xs) {
    for (float x : xs)
        if (!std::isfinite(x)) return false;
    return true;
}

}  // namespace

std::string preview_hash(std::uint32_t width, std::uint32_t height, std::string_view rgba) {
    sha256::Hasher h;
    put_u64_le(h, width);
    put_u64_le(h, height);
    h.update(rgba);
    return sha256::hex(h.finish());
}

Json preview_metadata(std::uint32_t width, std::uint32_t height, std::string_view rgba,
                      const std::optional<std::string>& known) {
    return preview_metadata(width, height, rgba, known, preview_hash(width, height, rgba));
}

Json preview_metadata(std::uint32_t width, std::uint32_t height, std::string_view rgba,
                      const std::optional<std::string>& known, std::string hash) {
    Json out = Json::object();
    // The comparison has to come before hash is moved into the result below.
    if (!known || *known != hash) out["preview"] = {{"width", width}, {"height", height}, {"rgba", std::string(rgba)}};
    out["previewHash"] = std::move(hash);
    return out;
}

common::Result<std::string> encode_preview(const products::Output& output, Json header) {
    if (!header.is_object()) return common::fail(kInvalidPreview);
    std::size_t floats = 0;
    // The total is capped before any float is examined. A triangle takes nine floats, so each part
    // needs a non-zero multiple of nine; an output with no parts passes.
    for (const products::Part& part : output.parts) floats += part.triangles.size();
    if (floats > kMaxFloats) return common::fail(kInvalidPreview);
    for (const products::Part& part : output.parts)
        if (part.triangles.empty() || part.triangles.size() % 9 != 0 || !all_finite(part.triangles))
            return common::fail(kInvalidPreview);
    // A measurement that is not finite would be written as null, which no reader takes for a size.
    const products::Measurements& m = output.measurements;
    if (!std::isfinite(m.rong) || !std::isfinite(m.cao) || !std::isfinite(m.day)) return common::fail(kInvalidPreview);

    Json parts = Json::array();
    Json counts = Json::array();
    for (const products::Part& part : output.parts) {
        parts.push_back({{"name", part.name}, {"color", part.color}, {"role", part.role ? Json(*part.role) : Json(nullptr)}});
        // Counts floats, not triangles: a part of 12 triangles is listed as 108.
        counts.push_back(part.triangles.size());
    }
    // These four keys replace any values the caller's header already had under the same names.
    header["parts"] = std::move(parts);
    header["triangleCounts"] = std::move(counts);
    header["measurements"] = products::measurements_json(m);
    header["warnings"] = output.warnings;

    std::optional<std::string> text = header_text(header);
    if (!text) return common::fail(kInvalidPreview);
    if (text->size() > kMaxHeaderBytes) return common::fail(kPreviewLimit);

    // Rounds the start of the floats up to a multiple of four: a 130-byte header ends at 138, so
    // the data begins at 140. The two bytes between stay zero from the string's initial fill.
    const std::size_t data = (kHeaderStart + text->size() + 3) / 4 * 4;
    std::string message(data + 4 * floats, '\0');
    std::memcpy(message.data(), "KVRM", 4);
    // The stored length excludes the padding, so a reader has to do the same rounding to find the
    // floats. The header limit checked above keeps it within 32 bits.
    put_u32_le(message.data() + 4, static_cast<std::uint32_t>(text->size()));
    std::memcpy(message.data() + kHeaderStart, text->data(), text->size());
    char* out = message.data() + data;
    for (const products::Part& part : output.parts) {
        // A little-endian machine already holds the floats in wire order and can copy each part
        // whole; others write them byte by byte.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, part.triangles.data(), 4 * part.triangles.size());
            out += 4 * part.triangles.size();
        } else {
            for (float x : part.triangles) {
                put_u32_le(out, std::bit_cast<std::uint32_t>(x));
                out += 4;
            }
        }
    }
    return message;
}

}  // namespace maker::preview_wire
