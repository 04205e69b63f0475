#pragma once
// The character product: a text, a font and a few settings in; one keycap or charm per distinct
// character out, laid out on plates.
#include "charm/input.hpp"
#include "common/json.hpp"
#include "common/wiped_bytes.hpp"
#include "fonts/result.hpp"
#include "keycap/output.hpp"
#include "native_image/connection.hpp"
#include "native_keycap/jobs.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace native_keycap {

inline constexpr const char* kBadRequest = "Thông số bộ ký tự không hợp lệ.";
inline constexpr const char* kNoResourceFolder = "Không mở được thư mục tài nguyên.";
inline constexpr const char* kBadUpload = "Font riêng không hợp lệ.";
inline constexpr const char* kUploadSize = "Font riêng vượt 1 MB hoặc rỗng.";

inline constexpr std::size_t kMaxTextChars = 200;
inline constexpr std::size_t kMaxFontNameBytes = 160;
inline constexpr std::size_t kMaxUploadBytes = 1'048'576;
inline constexpr std::size_t kMaxUploadText = 1'398'104;  // the Base64 length of 1 MiB
inline constexpr double kMinSize = 3;
inline constexpr double kMaxSize = 40;

struct CharacterRequest {
    std::string text;
    std::string font;       // a pack font name (".ttf"/".otf" optional) or a system font identifier
    std::string font_data;  // Base64 of an uploaded font; when not empty it is the font
    double size = 0;        // cap height in millimetres; for charms also the body size
    std::string mode;
    double height = 0;
    double bed = 0;
    double gap = 0;
    std::string base_color;
    std::string text_color;
    // The charm's body and hole settings; absent: every default. A keycap takes no notice of them.
    charm::Shape charm;
};

// {text, font, fontData?, size, mode, height, bed, gap, baseColor, textColor, charm?}, or the
// array of those values in that order (ten or eleven of them).
std::optional<std::string> read_character_request(const common::Json& value, CharacterRequest& out);

// The checks made before the slot is claimed.
bool acceptable(std::string_view product, const CharacterRequest& request);

// Where the job finds the font pack.
struct Places {
    std::filesystem::path data_root;
    std::filesystem::path resource_dir;
};

// The pack entry a font name stands for: the name as given when it ends in ".ttf" or ".otf" in
// any letter case, else the name and ".ttf".
std::string pack_entry_name(std::string_view font);

// Font bytes held by a job, overwritten with zeros over their whole capacity when released.
using FontBuffer = common::WipedBytes;

// The job on the pool thread: font bytes, outlines, the builder. `product` is already checked.
fonts::Result<keycap::Output> character_job(const CharacterRequest& request, std::string_view product,
                                            const native_image::Connection& connection, const Places& places,
                                            const common::CancelFlag& cancel, const Context& context);

// A new solid-modelling context for every job, cancelled together with the job's flag.
ContextMaker solid_contexts();

// The whole command: checks, then the job through the feature's runner.
fonts::Result<keycap::Output> build_local_character_product(KeycapState& state,
                                                            const native_image::Connection& connection,
                                                            std::string_view product, CharacterRequest request,
                                                            std::string_view job_id, const Places& places);

}  // namespace native_keycap
