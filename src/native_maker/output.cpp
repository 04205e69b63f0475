/*
 * Turns the JSON answer of a build into an Output and stops at the first thing wrong, with a
 * message that names it. The palette is taken first, then the picture through read_preview, then
 * the optional values, and the product last, so of several bad fields the earliest in that order
 * is the one reported.
 */
#include "native_maker/output.hpp"

#include "common/record_reader.hpp"

#include <limits>

namespace native_maker {
namespace {

using common::Json;
using common::record::kind;

common::Failure wrong_type(const Json& v, const char* expected) {
    return common::fail(std::string("invalid type: ") + kind(v) + ", expected " + expected);
}

// A JSON integer token from 0 to 2^32 - 1; a negative or fractional side is refused.
common::Result<std::uint32_t> side(const Json& v) {
    // Read as 64 bits so that the range is tested before the narrowing: 4294967295 passes,
    // 4294967296 goes on to the next line.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(v.get<std::uint64_t>());
    // Whole numbers out of range end here, such as -1; 1.5 is no integer token and becomes a type
    // error below.
    if (v.is_number_integer()) return common::fail("invalid value: " + common::dump_compact(v) + ", expected u32");
    return wrong_type(v, "u32");
}

common::Result<Preview> read_preview(const Json& v) {
    if (!v.is_object() && !v.is_array()) return wrong_type(v, "struct Preview");
    // The array form goes by position, so its length must be exact before v[i] is read.
    if (v.is_array() && v.size() != 3)
        return common::fail("invalid length " + std::to_string(v.size()) + ", expected struct Preview with 3 elements");
    const char* names[] = {"width", "height", "rgba"};
    const Json* at[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        if (v.is_array()) {
            at[i] = &v[i];
            continue;
        }
        auto it = v.find(names[i]);
        if (it == v.end()) return common::fail(std::string("missing field `") + names[i] + "`");
        at[i] = &*it;
    }
    Preview p;
    common::Result<std::uint32_t> width = side(*at[0]);
    if (!width) return common::fail(width.error());
    common::Result<std::uint32_t> height = side(*at[1]);
    if (!height) return common::fail(height.error());
    if (!at[2]->is_string()) return wrong_type(*at[2], "a string");
    p.width = *width;
    p.height = *height;
    p.rgba = at[2]->get<std::string>();
    return p;
}

}  // namespace

common::Result<Output> read_output(const Json& v) {
    if (!v.is_object()) return wrong_type(v, "struct Output");
    Output out;
    auto palette = v.find("palette");
    if (palette == v.end()) return common::fail("missing field `palette`");
    out.palette = *palette;
    auto preview = v.find("preview");
    if (preview == v.end()) return common::fail("missing field `preview`");
    common::Result<Preview> p = read_preview(*preview);
    if (!p) return common::fail(p.error());
    out.preview = std::move(*p);
    // A key present with null gives a filled optional holding null, unlike an absent key.
    if (auto it = v.find("check"); it != v.end()) out.check = *it;
    if (auto it = v.find("assembly"); it != v.end()) out.assembly = *it;
    common::Result<maker::products::Output> product = maker::products::read_output(v);
    if (!product) return common::fail(product.error());
    out.output = std::move(*product);
    return out;
}

}  // namespace native_maker
