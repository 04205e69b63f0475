/*
 * Checks a project field by field and, once every check has passed, builds a fresh normalised
 * copy. Fields are fetched through `field`, whose null for a missing key then fails the test of
 * the check that asked, so absence needs no branch of its own. `normal_text` supplies the name and
 * the text that are stored, while the other helpers judge a value or expose it in place. The
 * checks run in a fixed order and stop at the first failure, so later steps may rely on what
 * earlier ones proved.
 */
#include "storage/validation.hpp"

#include "common/text.hpp"
#include "common/time.hpp"
#include "common/uuid.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace storage::validation {
namespace {

constexpr const char* kFontId = "be-vietnam-pro-bold";

StoreError invalid(const char* message) { return {codes::kInvalidProject, message}; }

// A missing key reads as null, and so does any key of something that is not an object.
const common::Json& field(const common::Json& object, const char* key) {
    // Static because a reference to it is returned; a local null would be gone once the call
    // ended.
    static const common::Json null_value;
    if (!object.is_object()) return null_value;
    auto it = object.find(key);
    return it == object.end() ? null_value : *it;
}

// The pointer looks into `value` without a copy, so it must not outlive that value; null stands
// for anything but a string.
const std::string* text_of(const common::Json& value) {
    return value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
}

bool is_text(const common::Json& value, std::string_view expected) {
    const std::string* text = text_of(value);
    return text && *text == expected;
}

// An integer as the JSON carries it, either signedness; floats are never integers here.
std::optional<std::uint64_t> non_negative_integer(const common::Json& value) {
    // Unsigned goes first: is_number_integer is also true for unsigned values, and one above the
    // int64 maximum would not survive the signed read below.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        std::int64_t n = value.get<std::int64_t>();
        if (n >= 0) return static_cast<std::uint64_t>(n);
    }
    return std::nullopt;
}

// Trimmed and composed text of a name-like field, when it has `max_chars` characters or fewer
// and at least one, and holds no control character.
std::optional<std::string> normal_text(const common::Json& value, std::size_t max_chars) {
    const std::string* raw = text_of(value);
    // A value that is not a string becomes empty text here and is refused below together with
    // empty names.
    std::optional<std::string> trimmed = common::text::trim_white_space(raw ? *raw : std::string());
    std::optional<std::string> composed = trimmed ? common::text::nfc(*trimmed) : std::nullopt;
    std::optional<std::vector<char32_t>> chars = composed ? common::text::decode(*composed) : std::nullopt;
    // The length is counted in code points after composition: e followed by U+0301 counts as one
    // character, not two.
    if (!chars || chars->empty() || chars->size() > max_chars) return std::nullopt;
    if (std::any_of(chars->begin(), chars->end(), common::text::is_control)) return std::nullopt;
    return composed;
}

// Text that cannot be decoded counts as holding a control character, so the caller refuses it.
bool has_control(const std::string& utf8) {
    std::optional<std::vector<char32_t>> chars = common::text::decode(utf8);
    return !chars || std::any_of(chars->begin(), chars->end(), common::text::is_control);
}

struct Size {
    const char* key;
    double min;
    double max;
};
constexpr Size kSizes[] = {{"widthMm", 20, 120}, {"baseThicknessMm", 1, 8}, {"textHeightMm", 0.4, 5}};

bool is_colour(const common::Json& value) {
    const std::string* text = text_of(value);
    // The length test comes first so that index 0 exists. #FFaa00 passes; the short form #fff does
    // not.
    if (!text || text->size() != 7 || (*text)[0] != '#') return false;
    return std::all_of(text->begin() + 1, text->end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

}  // namespace

Result<common::Json> validate_project(const common::Json& project) {
    const common::Json& schema = field(project, "schemaVersion");
    // An empty optional differs from 1, so a missing version, the text "1" and the float 1.0 are
    // refused here as well.
    if (non_negative_integer(schema) != 1u) return StoreError{codes::kUnsupportedSchema, "Phiên bản dự án chưa được hỗ trợ."};

    const std::string* id = text_of(field(project, "id"));
    if (!id || id->size() != 36 || !common::uuid::is_hyphenated(*id)) return invalid("Mã dự án không hợp lệ.");

    const common::Json& revision = field(project, "revision");
    std::optional<std::uint64_t> rev = non_negative_integer(revision);
    if (!rev || *rev > kMaxRevision) return invalid("Revision không hợp lệ.");

    const std::string* updated_at = text_of(field(project, "updatedAt"));
    // The emptiness test guards back(). The final Z is required, so a time with a numeric offset
    // such as +07:00 is refused.
    if (!updated_at || updated_at->empty() || updated_at->back() != 'Z' ||
        !common::time::is_rfc3339_date_time(*updated_at))
        return invalid("Thời gian không hợp lệ.");

    if (!is_text(field(project, "unit"), "mm") || !is_text(field(project, "product"), "text-keychain"))
        return invalid("Đơn vị hoặc sản phẩm không được hỗ trợ.");

    std::optional<std::string> name = normal_text(field(project, "name"), kMaxNameChars);
    if (!name) return invalid("Tên dự án phải có 1–80 ký tự.");

    const common::Json& parameters = field(project, "parameters");
    const common::Json& raw_text = field(parameters, "text");
    // Success here proves that `raw_text` is a string, which get_ref in the next condition needs;
    // the two tests must keep their order.
    std::optional<std::string> text = normal_text(raw_text, kMaxTextChars);
    // A line break is refused even where trimming would take it away: the text is printed as is.
    if (!text || has_control(raw_text.get_ref<const std::string&>()))
        return invalid("Nội dung phải có 1–40 ký tự, không xuống dòng.");

    for (const Size& size : kSizes) {
        const common::Json& value = field(parameters, size.key);
        if (!value.is_number()) return invalid("Thông số phải là số.");
        double mm = value.get<double>();
        // Both ends are allowed: a width of 120 passes, 120.5 does not. The negated form also
        // refuses NaN, which fails every comparison.
        if (!(mm >= size.min && mm <= size.max)) return invalid("Thông số nằm ngoài giới hạn.");
    }

    if (!is_text(field(parameters, "fontId"), kFontId)) return invalid("Font chưa được hỗ trợ.");
    if (!is_colour(field(parameters, "baseColor")) || !is_colour(field(parameters, "textColor")))
        return invalid("Màu không hợp lệ.");

    // The sizes are copied as the JSON values given, not as the double tested above, so an integer
    // 60 stays an integer.
    common::Json normal_parameters = {
        {"text", *text},
        {"fontId", kFontId},
        {"widthMm", field(parameters, "widthMm")},
        {"baseThicknessMm", field(parameters, "baseThicknessMm")},
        {"textHeightMm", field(parameters, "textHeightMm")},
        {"baseColor", field(parameters, "baseColor")},
        {"textColor", field(parameters, "textColor")},
    };
    return common::Json{
        {"schemaVersion", 1},
        {"id", *id},
        {"revision", revision},
        {"name", *name},
        {"updatedAt", *updated_at},
        {"unit", "mm"},
        {"product", "text-keychain"},
        {"parameters", std::move(normal_parameters)},
    };
}

}  // namespace storage::validation
