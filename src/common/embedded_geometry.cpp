/*
 * Finds embedded geometry bytes by exact name, scanning a table that the build defines, and
 * returns a view of them without a copy.
 */
#include "common/embedded_geometry.hpp"

#include <cstddef>

namespace common {

struct EmbeddedGeometryEntry {
    const char* name;
    const char* begin;
    const char* end;
};

// Written by the build (build/generated/embedded_geometry_table.cpp).
extern const EmbeddedGeometryEntry kEmbeddedGeometry[];
extern const std::size_t kEmbeddedGeometryCount;

std::span<const std::uint8_t> embedded_geometry(std::string_view name) {
    for (std::size_t i = 0; i < kEmbeddedGeometryCount; ++i) {
        const EmbeddedGeometryEntry& e = kEmbeddedGeometry[i];
        if (name == e.name)
            return {reinterpret_cast<const std::uint8_t*>(e.begin), static_cast<std::size_t>(e.end - e.begin)};
    }
    // An entry with `begin` equal to `end` looks the same to the caller as this.
    return {};
}

}  // namespace common
