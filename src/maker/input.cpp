// The catalog and the services of the Maker request: value resolution, the picture-processing
// settings, the decoded picture, the cancel check and the part names.
#include "maker/input.hpp"

#include "common/embedded_data.hpp"
#include "maker/base64.hpp"

#include <cmath>
#include <map>

namespace maker::input {
namespace {

using common::Json;

struct Catalog {
    Json value = Json::object();
    std::map<std::string, const Json*, std::less<>> controls;  // id -> its first SPEC control
};

Catalog load() {
    Catalog c;
    // The built-in text is checked by the tests; should it ever be missing, every mode is unknown
    // and every build fails with a plain answer instead of the process stopping.
    if (auto text = common::embedded_data("maker-catalog.json")) {
        common::JsonParseResult parsed = common::parse_json_strict(*text);
        if (parsed.value && parsed.value->is_object()) c.value = std::move(*parsed.value);
    }
    auto spec = c.value.find("SPEC");
    if (spec != c.value.end() && spec->is_array())
        for (const Json& entry : *spec) {
            auto id = entry.find("id");
            if (id != entry.end() && id->is_string()) c.controls.emplace(id->get<std::string>(), &entry);
        }
    return c;
}

const Catalog& the_catalog() {
    // A function-local static is initialised once, also under concurrent first calls.
    static const Catalog catalog = load();
    return catalog;
}

const Json& table(const char* name) {
    static const Json kNone;
    const Json& c = the_catalog().value;
    auto it = c.find(name);
    return it == c.end() ? kNone : *it;
}

// Unicode scalar values of well-formed UTF-8 (the JSON reader accepts nothing else).
std::size_t scalar_count(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char b : text) n += (b & 0xc0) != 0x80 ? 1 : 0;
    return n;
}

bool same_kind(const Json& def, const Json& value) {
    if (def.is_boolean()) return value.is_boolean();
    if (def.is_number()) return value.is_number() && std::isfinite(value.get<double>());
    if (def.is_string()) return value.is_string() && scalar_count(value.get_ref<const std::string&>()) <= kMaxTextValue;
    return def.type() == value.type();
}

std::string text_form(const Json& v) { return v.is_string() ? v.get<std::string>() : common::dump_compact(v); }

// Whether a number lies outside the control's inclusive bounds. Integers beyond 2^53 compare as
// their nearest double, as the page compares them.
bool out_of_bounds(const Json& control, const Json& value) {
    const double x = value.get<double>();
    auto min = control.find("min");
    if (min != control.end() && min->is_number() && min->get<double>() > x) return true;
    auto max = control.find("max");
    return max != control.end() && max->is_number() && max->get<double>() < x;
}

bool is_option(const Json& opts, const Json& value) {
    const std::string text = text_form(value);
    for (const Json& pair : opts)
        if (pair.is_array() && !pair.empty() && text_form(pair[0]) == text) return true;
    return false;
}

// A whole non-negative number, given as a JSON integer (a float token, even 3.0, is not one).
std::optional<std::uint32_t> whole(const Json& v) {
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n <= 0xffffffffu) return static_cast<std::uint32_t>(n);
    }
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 0xffffffffll)
        return static_cast<std::uint32_t>(v.get<std::int64_t>());
    return std::nullopt;
}

}  // namespace

const Json& catalog() { return the_catalog().value; }

Result<Json> Request::resolved_values() const {
    const Json& names = table("MODENAME");
    if (!names.is_object() || !names.contains(mode)) return common::fail(kInvalidMode);
    const Json& defaults = table("V");
    if (!defaults.is_object()) return common::fail(kInvalidMode);
    Json out = defaults;
    const Json& presets = table("MODEPRESET");
    if (presets.is_object()) {
        auto preset = presets.find(mode);
        if (preset != presets.end() && preset->is_object())
            for (const auto& [key, value] : preset->items()) out[key] = value;
    }
    // The keys of a JSON object are kept in a std::map: this walk is in byte order.
    const auto& controls = the_catalog().controls;
    for (const auto& [key, value] : values.items()) {
        auto def = defaults.find(key);
        if (def == defaults.end()) return common::fail(kUnknownField + key);
        if (!same_kind(*def, value)) return common::fail(kInvalidField + key);
        auto control = controls.find(key);
        if (control != controls.end()) {
            const Json& c = *control->second;
            if (value.is_number() && out_of_bounds(c, value)) return common::fail(kInvalidField + key);
            auto opts = c.find("opts");
            if (opts != c.end() && opts->is_array() && !is_option(*opts, value))
                return common::fail(kInvalidOption + key);
        }
        out[key] = value;
    }
    return out;
}

Result<Settings> Request::settings() const {
    Result<Json> resolved = resolved_values();
    if (!resolved) return common::fail(resolved.error());
    const Json& v = *resolved;
    Settings s;
    for (auto [key, slot] : {std::pair{"k", &s.k}, std::pair{"denoise", &s.denoise}, std::pair{"smooth", &s.smooth}}) {
        std::optional<std::uint32_t> n = whole(v.at(key));
        if (!n) return common::fail(std::string(kInvalidField) + key);
        *slot = *n;
    }
    s.minA = v.at("minA").get<double>();
    // Division first: the vectorise cache is keyed by these exact bits.
    s.eps = v.at("eps").get<double>() / 100 * 3;
    s.tension = v.at("tension").get<double>() / 100 * 1.4;
    return s;
}

Result<std::string> Request::rgba() const { return decode_image(image); }

Result<std::string> decode_image(const Image& image) {
    const auto in_range = [](std::uint32_t side) { return side >= kMinImageSide && side <= kMaxImageSide; };
    if (!in_range(image.width) || !in_range(image.height) || image.rgba.size() > kMaxRgbaText)
        return common::fail(kInvalidImage);
    std::optional<std::string> bytes = base64::decode_strict(image.rgba);
    if (!bytes) return common::fail(kInvalidImage);
    if (bytes->size() != std::size_t{image.width} * image.height * 4) return common::fail(kInvalidImageLength);
    return std::move(*bytes);
}

std::optional<std::string> check(const common::CancelFlag& cancel) {
    if (cancel && cancel->load()) return std::string(kCancelled);
    return std::nullopt;
}

std::string part_name(std::string_view id) {
    const Json& names = table("PARTNICE");
    if (names.is_object()) {
        auto it = names.find(id);
        if (it != names.end() && it->is_string()) return it->get<std::string>();
    }
    return std::string(id);
}

}  // namespace maker::input
