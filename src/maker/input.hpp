#pragma once
// The Maker request: product mode, the user's parameter values, the picture and the optional
// inputs; the built-in catalog that gives every parameter its default, type and bounds; and the
// small services every stage of a build calls on the request.
#include "common/job_slot.hpp"
#include "common/json.hpp"
#include "common/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace maker::input {

using common::Result;

inline constexpr const char* kCancelled = "Đã hủy dựng Maker.";
inline constexpr const char* kInvalidMode = "INVALID_MAKER_MODE";
inline constexpr const char* kUnknownField = "UNKNOWN_MAKER_FIELD: ";
inline constexpr const char* kInvalidField = "INVALID_MAKER_FIELD: ";
inline constexpr const char* kInvalidOption = "INVALID_MAKER_OPTION: ";
inline constexpr const char* kInvalidImage = "INVALID_MAKER_IMAGE";
inline constexpr const char* kInvalidImageLength = "INVALID_IMAGE_LENGTH";

inline constexpr std::uint32_t kMinImageSide = 8;
inline constexpr std::uint32_t kMaxImageSide = 1280;
inline constexpr std::size_t kMaxRgbaText = 8'800'000;
inline constexpr std::size_t kMaxTextValue = 100;  // Unicode scalar values

// The picture: RGBA bytes, row after row from the top, as standard Base64 with padding.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string rgba;
};

// The decoded pixels, exactly width x height x 4 bytes.
Result<std::string> decode_image(const Image& image);

// What the picture-processing stages take from the resolved values.
struct Settings {
    std::uint32_t k = 0;
    std::uint32_t denoise = 0;
    std::uint32_t smooth = 0;
    double minA = 0;
    double eps = 0;      // the 0..100 slider mapped to 0..3
    double tension = 0;  // the 0..100 slider mapped to 0..1.4
};

struct Request {
    std::string mode;
    common::Json values = common::Json::object();  // control id -> value
    Image image;
    common::Json edits = common::Json::array();
    common::Json layers;                      // any value; null when absent
    std::optional<common::Json> mesh;         // presence alone routes the build to the script
    std::optional<common::Json> text;
    std::optional<common::Json> assembly;     // presence alone routes the build to the script
    std::optional<std::string> machine;

    // The catalog defaults, then the mode's preset, then `values` in byte order of their keys,
    // each checked against its control; an object with exactly the keys of the defaults.
    Result<common::Json> resolved_values() const;
    // The picture-processing settings of the resolved values.
    Result<Settings> settings() const;
    // The decoded pixels, exactly width x height x 4 bytes.
    Result<std::string> rgba() const;
    // The record as the script pipeline receives it: all nine keys, an absent one as null.
    common::Json to_json() const;
    // The same with the picture's text moved into the record, not copied: the request keeps
    // everything else, its picture's sides included, and an empty text.
    common::Json take_json();
};

// Reads a request from its JSON value (an object of the nine keys, or an array of the values in
// the same order); the reader's message names an unknown key, a missing one or a wrong type.
Result<Request> read_request(const common::Json& value);
// The same from the argument's text: a key given twice is refused, an integer stays an integer.
Result<Request> read_request_text(std::string_view text);

// The built-in catalog {SPEC, V, MODENAME, MODEPRESET, PRESETS, PARTNICE}, parsed once for the
// whole process on first use and never changed.
const common::Json& catalog();

// Nothing, or the cancelled message when the job's flag is set.
std::optional<std::string> check(const common::CancelFlag& cancel);

// The display name of a part id, or the id itself when the catalog names none.
std::string part_name(std::string_view id);

}  // namespace maker::input
