#pragma once
// The Maker product's 3MF, written natively from the previewed parts: the same package the
// geometry script's writer makes (one mesh object whose parts are closed shells carrying their
// colour from the base materials, and the slicer's volume table naming each part), so an export
// needs neither the script nor a rebuild in it.
#include "common/result.hpp"
#include "maker/products.hpp"

#include <string>
#include <string_view>

namespace native_maker {

inline constexpr const char* kThreeMfTitle = "Sản phẩm Maker";

// The package's bytes, or the script writer's sentence for parts it would refuse.
common::Result<std::string> write_3mf(const maker::products::Output& product, std::string_view title = kThreeMfTitle);

// The shortest decimal text that reads back as `value`'s float, written as the script writes a
// number (plain from a millionth up to 1e21, else with an exponent).
std::string float_text(float value);

}  // namespace native_maker
