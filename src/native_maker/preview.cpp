/*
 * Writes a build result as one message: the picture's metadata is the header, which takes up the
 * other values before the product is encoded behind it.
 */
#include "native_maker/preview.hpp"

#include "maker/preview_wire.hpp"

namespace native_maker {

common::Result<std::string> preview_response(const Output& result, const std::optional<std::string>& known_preview) {
    const Preview& p = result.preview;
    // The rgba text may be empty when the hash is known, so the given hash must be used.
    common::Json header = p.hash ? maker::preview_wire::preview_metadata(p.width, p.height, p.rgba, known_preview, *p.hash)
                                 : maker::preview_wire::preview_metadata(p.width, p.height, p.rgba, known_preview);
    header["palette"] = result.palette;
    header["assembly"] = result.assembly ? *result.assembly : common::Json(nullptr);
    header["check"] = result.check ? *result.check : common::Json(nullptr);
    return maker::preview_wire::encode_preview(result.output, std::move(header));
}

}  // namespace native_maker
