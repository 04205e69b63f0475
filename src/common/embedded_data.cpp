/*
 * Finds embedded files by exact name in a table that the build defines. The lookup is a linear
 * scan, and its views point straight at the table's bytes, so nothing is copied.
 */
#include "common/embedded_data.hpp"

#include <algorithm>

namespace common {

struct EmbeddedDataEntry {
    const char* name;
    const char* begin;
    const char* end;
};

// Written by the build from the files in data/ (build/generated/embedded_data_table.cpp).
extern const EmbeddedDataEntry kEmbeddedData[];
extern const std::size_t kEmbeddedDataCount;

std::optional<std::string_view> embedded_data(std::string_view name) {
    for (std::size_t i = 0; i < kEmbeddedDataCount; ++i) {
        const EmbeddedDataEntry& e = kEmbeddedData[i];
        // `end` lies one past the last byte. An empty file gives an empty view, distinct from the
        // nullopt of an unknown name.
        if (name == e.name) return std::string_view(e.begin, static_cast<std::size_t>(e.end - e.begin));
    }
    return std::nullopt;
}

std::vector<std::string_view> embedded_data_names() {
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < kEmbeddedDataCount; ++i) names.emplace_back(kEmbeddedData[i].name);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace common
