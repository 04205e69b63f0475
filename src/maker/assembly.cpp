// Which requests the native builder takes, and the reading of the values and colour-layer
// settings it shares with the assembly.
#include "maker/assembly.hpp"

#include "maker/assembly_values.hpp"
#include "maker/text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace maker::products {
namespace assembly {

using common::Json;

// A missing key and a value of another type both read as 0, so callers cannot tell them from a
// real 0; the string "3" is also 0.
double number(const Json& values, const char* key) {
    const auto it = values.find(key);
    return it != values.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Only a JSON true counts; the number 1 or the string "true" reads as false.
bool is_true(const Json& values, const char* key) {
    const auto it = values.find(key);
    return it != values.end() && it->is_boolean() && it->get<bool>();
}

std::string text(const Json& values, const char* key) {
    const auto it = values.find(key);
    return it != values.end() && it->is_string() ? it->get<std::string>() : std::string();
}

namespace {

// A JSON null counts as absent, just like an empty optional.
bool present(const std::optional<Json>& value) { return value && !value->is_null(); }

// An optional "c" and one or two decimal digits.
bool layer_key(std::string_view key) {
    // "c7", "7" and "07" pass; a lone "c" and "c123" do not.
    if (!key.empty() && key.front() == 'c') key.remove_prefix(1);
    if (key.empty() || key.size() > 2) return false;
    for (char c : key)
        if (c < '0' || c > '9') return false;
    return true;
}

// Unsigned values are compared as unsigned, because one above the signed 64-bit range would not
// survive conversion. A negative `lo` is skipped there, since casting it would make a huge bound;
// `hi` must not be negative. A float such as 3.0 is refused.
bool integer_in(const Json& v, std::int64_t lo, std::int64_t hi) {
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        return (lo <= 0 || u >= static_cast<std::uint64_t>(lo)) && u <= static_cast<std::uint64_t>(hi);
    }
    if (!v.is_number_integer()) return false;
    const std::int64_t n = v.get<std::int64_t>();
    return n >= lo && n <= hi;
}

}  // namespace

bool native_mode(const std::string& mode) {
    return mode == "keychain" || mode == "lego" || mode == "charm" || mode == "dia";
}

bool script_mode(const std::string& mode) { return mode == "clicky" || mode == "strap" || mode == "charmclick"; }

bool dish_rounded(const Json& values) {
    return number(values, "diaBoDay") >= 0.1 || number(values, "diaBoNgoai") >= 0.1 || number(values, "diaBoMieng") >= 0.1;
}

// Rounded dish edges matter only in "dia" mode; the other exclusions hold for every native mode.
// Text counts against the request only when it is present and not supported.
bool outside_native_set(const input::Request& request, const Json& values) {
    if (!native_mode(request.mode)) return true;
    if (request.mode == "dia" && dish_rounded(values)) return true;
    if (is_true(values, "topBevel") || is_true(values, "bevelChu") || is_true(values, "layerBand")) return true;
    if (present(request.mesh) || present(request.assembly)) return true;
    if (present(request.text) && !text::supported(*request.text)) return true;
    return false;
}

// The lower limit is applied last and wins: flatTop 2 on baseH 0.5 gives 0.4, but on baseH 0.1 it
// gives 0.1, the full height.
double flat_layer(const Json& values) {
    return std::max(std::min(number(values, "flatTop"), number(values, "baseH") - 0.1), 0.1);
}

namespace {

// {r, shape, seg} and nothing else: r from 0 to 3, one of the four shapes, 1 to 12 steps.
bool bevel_entry(const Json& b) {
    // No member is required, so an empty object passes.
    if (!b.is_object()) return false;
    for (const auto& [key, value] : b.items()) {
        if (key == "r") {
            if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0 ||
                value.get<double>() > 3)
                return false;
        } else if (key == "shape") {
            if (!value.is_string()) return false;
            const std::string& s = value.get_ref<const std::string&>();
            if (s != "khong" && s != "tron" && s != "vat" && s != "bac") return false;
        } else if (key == "seg") {
            if (!integer_in(value, 1, 12)) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// The result holds pointers into the JSON, not copies, so `layers` must outlive it. An unknown
// member or one bad entry refuses the whole object; nothing is dropped quietly.
Result<Layers> read_layers(const Json& layers, bool take_bevels) {
    Result<const Json*> object = map(&layers);
    if (!object) return fail(object.error());
    Layers out;
    if (*object == nullptr) return out;
    static constexpr std::array<const char*, 7> kMembers = {"baseColor", "bgSel", "flip",  "heights",
                                                             "colors",    "bevels", "slots"};
    for (const auto& [key, value] : (*object)->items()) {
        (void)value;
        if (std::find(kMembers.begin(), kMembers.end(), key) == kMembers.end()) return fail(kInvalidLayer);
    }
    auto member = [&](const char* key) -> const Json* {
        const auto it = (*object)->find(key);
        return it == (*object)->end() ? nullptr : &*it;
    };

    Result<const Json*> bevels = map(member("bevels"));
    if (!bevels) return fail(bevels.error());
    // Tested before the entries are examined, so a caller that takes no bevels gets the
    // unsupported text even for malformed ones. An empty map is accepted either way.
    if (*bevels != nullptr && !(*bevels)->empty() && !take_bevels) return fail(unsupported());

    std::array<const Json*, 4> lists{};
    // This order fixes the indices used below: 0 heights, 1 colors, 2 bevels, 3 slots.
    const std::array<const char*, 4> names = {"heights", "colors", "bevels", "slots"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        Result<const Json*> list = map(member(names[i]));
        if (!list) return fail(list.error());
        if (*list != nullptr) {
            if ((*list)->size() > 64) return fail(kInvalidLayer);
            for (const auto& [key, value] : (*list)->items()) {
                (void)value;
                if (!layer_key(key)) return fail(kInvalidLayer);
            }
        }
        lists[i] = *list;
    }
    if (lists[2] != nullptr)
        for (const Json& bevel : *lists[2])
            if (!bevel_entry(bevel)) return fail(kInvalidLayer);
    if (lists[3] != nullptr)
        for (const Json& slot : *lists[3])
            if (!integer_in(slot, 1, 16)) return fail(kInvalidLayer);
    if (lists[0] != nullptr)
        for (const Json& height : *lists[0]) {
            if (!height.is_number()) return fail(kInvalidLayer);
            const double h = height.get<double>();
            if (!std::isfinite(h) || h < 0 || h > 20) return fail(kInvalidLayer);
        }

    // Palette indices: an integer -1..=63, or null for none.
    for (const char* key : {"baseColor", "bgSel"}) {
        const Json* v = member(key);
        if (v != nullptr && !v->is_null() && !integer_in(*v, -1, 63)) return fail(kInvalidLayer);
    }
    // Folds a JSON null into a null pointer, so readers have one test for "none"; -1 is passed on
    // as a number.
    auto index = [&](const char* key) -> const Json* {
        const Json* v = member(key);
        return v == nullptr || v->is_null() ? nullptr : v;
    };
    out.base_color = index("baseColor");
    out.background = index("bgSel");
    // Neither `flip` nor the entries of `colors` have had their types checked here, so their
    // reader has to do that.
    out.flip = member("flip");
    out.heights = lists[0];
    out.colors = lists[1];
    out.bevels = lists[2];
    return out;
}

// A number too long for the buffer, such as 1e70, gives "?" instead of a cut-off text.
std::string one_decimal(double v) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

// Rounds halves away from zero before formatting: 0.125 becomes 0.13, where formatting alone would
// give 0.12. Trailing zeros then go, so 2.50 reads "2.5".
std::string two_decimals(double v) {
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, std::round(v * 100) / 100, std::chars_format::fixed, 2);
    if (ec != std::errc()) return "?";
    std::string s(buffer, end);
    while (s.back() == '0') s.pop_back();
    // The point stops the zero trimming, which is why 100.00 becomes "100" and not "1".
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace assembly

// Values that cannot be resolved give false, not an error. The checks after the shared exclusions
// cover combinations of settings within otherwise native modes.
bool supports_rust(const input::Request& request) {
    Result<common::Json> resolved = request.resolved_values();
    if (!resolved) return false;
    const common::Json& v = *resolved;
    if (assembly::outside_native_set(request, v)) return false;

    if (request.layers.is_object()) {
        const auto bevels = request.layers.find("bevels");
        if (bevels != request.layers.end() && bevels->is_object() && !bevels->empty()) return false;
    }
    if (request.mode == "keychain" && assembly::is_true(v, "ringOn")) {
        if (assembly::text(v, "ringTren") == "chu") return false;
        // Written as a negated comparison so NaN is refused too. An outer value of 5 allows an
        // inner one up to 3.8; when both are missing, 0 <= -1.2 fails and the request is refused.
        if (!(assembly::number(v, "ringInnerD") <= assembly::number(v, "ringOuterD") - 1.2)) return false;
    }
    // At least 0.3 must remain between two flat layers: baseH 3 with flatTop 1 leaves 1 and
    // passes, baseH 1 with flatTop 0.4 leaves 0.2 and does not.
    if (assembly::text(v, "artMode") == "phang2") {
        const double b = assembly::number(v, "baseH");
        if (!(b - 2 * assembly::flat_layer(v) >= 0.3)) return false;
    }
    return true;
}

const char* unsupported() { return "MAKER_FEATURE_NOT_PORTED"; }

// Text is the one feature examined, and by the script's own test, so its answer may differ from
// the one used for the native set.
std::string missing_in_script(const input::Request& request, const common::Json& /*values*/) {
    const auto present = [](const std::optional<common::Json>& value) { return value && !value->is_null(); };
    if (present(request.text) && !text::supported_in_script(*request.text)) return "chữ với phông hay tùy chọn này";
    return "";
}

}  // namespace maker::products
