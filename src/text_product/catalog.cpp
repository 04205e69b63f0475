/*
 * Reads the font list out of the embedded catalog and answers membership queries on it. Each query
 * parses the catalog again, as nothing is cached between calls.
 */
#include "text_product/catalog.hpp"

#include "common/embedded_data.hpp"
#include "common/json.hpp"

#include <algorithm>

namespace text_product {

std::string_view catalog_text() { return common::embedded_data("text-catalog.json").value_or(std::string_view()); }

std::vector<std::string> library_fonts() {
    common::JsonParseResult parsed = common::parse_json_strict(catalog_text());
    if (!parsed.value || !parsed.value->is_object()) return {};
    auto fonts = parsed.value->find("fonts");
    if (fonts == parsed.value->end() || !fonts->is_array()) return {};
    std::vector<std::string> values;
    values.reserve(fonts->size());
    for (const common::Json& font : *fonts) {
        auto value = font.find("value");  // end() for anything but an object
        // One malformed entry empties the whole list, so a caller never gets part of it.
        if (value == font.end() || !value->is_string()) return {};
        values.push_back(value->get<std::string>());
    }
    return values;
}

bool is_library_font(std::string_view name) {
    const std::vector<std::string> fonts = library_fonts();
    // Binary search needs the catalog's ascending byte order, which is not checked here; an
    // unsorted list could miss fonts it holds.
    return std::binary_search(fonts.begin(), fonts.end(), name, std::less<>());
}

}  // namespace text_product
