#pragma once
// The keycap builder's input record: the print settings and one glyph per object to build. The
// charm builder checks its own settings through the same validation.
#include "common/json.hpp"
#include "keycap/glyph.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keycap {

struct Parameters {
    std::string mode;         // "noi": raised legend; "kham": legend set into pockets
    double height = 0;        // legend height ("noi"), pocket depth up to 1.2 ("kham")
    double bed = 0;           // side of the square print bed and of every plate
    double gap = 0;           // free distance between neighbouring objects
    std::string base_color;   // "#" and six hex digits: every body part
    std::string text_color;   // the same form: every legend part
};

struct Input {
    Parameters parameters;
    std::vector<Glyph> glyphs;  // in the order of the result
};

inline constexpr const char* kBadSettings = "Thông số Keycap không hợp lệ.";
inline constexpr const char* kBadCharacters = "Bộ ký tự không hợp lệ.";
inline constexpr const char* kTooManyOutlines = "Quá nhiều đường bao.";
inline constexpr const char* kBadOutline = "Đường bao ký tự không hợp lệ.";

inline constexpr std::size_t kMaxGlyphs = 200;
inline constexpr std::size_t kMaxRegions = 500;
inline constexpr std::size_t kMaxHoles = 500;
inline constexpr std::size_t kMaxPoints = 80'000;
inline constexpr double kMaxCoordinate = 200;

// Exactly "#" and six ASCII hex digits, either case.
bool color(std::string_view text);

// Nothing when the input may be built, else the sentence of the first breach, checked in a fixed
// order: the settings, then glyph after glyph (name, region count, each region's holes and rings).
std::optional<std::string> validate(const Input& input);

// Readers of the JSON forms: each record is an object with exactly its field names as keys (the
// settings in camelCase), or an array of its field values in declared order. A point is [x, y].
// On refusal they answer the reader's message, which names the record or the key and where it
// lies; repeated keys never reach them (the strict JSON parser refuses those).
std::optional<std::string> read_input(const common::Json& value, Input& out);
std::optional<std::string> read_parameters(const common::Json& value, Parameters& out);
std::optional<std::string> read_glyph(const common::Json& value, Glyph& out);
std::optional<std::string> read_region(const common::Json& value, Region& out);

}  // namespace keycap
