#pragma once
// Reading the resolved values and the colour-layer settings, shared by the coverage test and the
// assembly. The resolved values hold every key with its catalog type; a missing or mistyped one
// reads as zero, false or empty so that a partial record cannot crash a build.
#include "common/json.hpp"
#include "maker/input.hpp"
#include "maker/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace maker::products {

// Codes and warnings that both the picture-and-text layout and the assembly give.
inline constexpr const char* kFontRequired = "MAKER_FONT_REQUIRED";
inline constexpr const char* kRingWithoutPlateWarning =
    "Chữ không có đế nên lỗ móc được gắn vào phần hình thay cho phần chữ.";
inline constexpr const char* kArcEasedWarning =
    "Chữ quá ngắn cho “Độ cong chữ Maker” này nên cung chữ được nới ra cho các chữ không chồng lên nhau — thêm "
    "chữ hoặc giảm độ cong.";

}  // namespace maker::products

namespace maker::products::assembly {

double number(const common::Json& values, const char* key);
// True only for the boolean true.
bool is_true(const common::Json& values, const char* key);
std::string text(const common::Json& values, const char* key);

// The products the core's assembly builds, and those the geometry script makes solids of itself
// from the picture the core traces.
bool native_mode(const std::string& mode);
bool script_mode(const std::string& mode);

// Whether a dish asks for a rounded edge (floor fillet, outer edge or rim of 0.1 mm or more),
// which the geometry script cuts into its wall.
bool dish_rounded(const common::Json& values);

// The features only the geometry script builds, as far as the mode, the values and the optional
// inputs tell: every condition of the coverage test except the ring diameters, the empty bevel
// list and the core of a two-sided flat print (the assembly checks those in their own places).
bool outside_native_set(const input::Request& request, const common::Json& values);

// Two-sided flat print: the thickness of each face layer.
double flat_layer(const common::Json& values);

// The colour-layer settings after their checks.
struct Layers {
    const common::Json* base_color = nullptr;  // integer or nullptr (absent or null)
    const common::Json* background = nullptr;  // `bgSel`, integer or nullptr
    const common::Json* flip = nullptr;        // any value, checked last
    const common::Json* heights = nullptr;
    const common::Json* colors = nullptr;
    const common::Json* bevels = nullptr;  // only when taken: {r, shape, seg} by colour key
};

// "INVALID_MAKER_LAYER" for a form the settings may not take, "MAKER_FEATURE_NOT_PORTED" for
// bevels unless `take_bevels` (the script's build, which makes them). The pointers refer into
// `layers`, which must outlive the answer.
Result<Layers> read_layers(const common::Json& layers, bool take_bevels = false);

// "{:.1}": one decimal, independent of the locale.
std::string one_decimal(double v);
// Millimetres to a hundredth, without trailing zeros ("0.35", "0.3", "2").
std::string two_decimals(double v);

}  // namespace maker::products::assembly
