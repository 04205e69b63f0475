// The two helpers every native builder adds its parts through.
#include "maker/products.hpp"

#include "maker/input.hpp"
#include "maker/mesh.hpp"

namespace maker::products {

Result<Done> push(std::vector<Part>& parts, std::string_view id, const std::string& color,
                  const std::vector<contours::Region>& regions, double z0, double z1,
                  const std::optional<std::string>& role, const common::CancelFlag& cancel) {
    // Written as a negation so that a NaN height also ends here, since every comparison with NaN
    // is false.
    if (regions.empty() || !(z0 < z1)) return Done{};
    Result<std::vector<float>> floats = mesh::extrude(regions, cancel, z0, z1);
    if (!floats) return fail(floats.error());
    std::size_t triangles = floats->size() / 9;
    // The cap covers the whole product, so each call sums the parts already listed; exactly
    // 500,000 triangles pass.
    for (const Part& part : parts) triangles += part.triangles.size() / 9;
    if (triangles > kMaxTriangles) return fail(kTooManyTriangles);
    if (floats->empty()) return Done{};
    parts.push_back(Part{input::part_name(id), color, std::move(*floats), role});
    return Done{};
}

// Success can carry a null pointer, so callers test the result first, then the pointer, which
// borrows from the caller's JSON.
Result<const common::Json*> map(const common::Json* value) {
    if (!value || value->is_null()) return static_cast<const common::Json*>(nullptr);
    if (!value->is_object()) return fail(kInvalidLayer);
    return value;
}

}  // namespace maker::products
