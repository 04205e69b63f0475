#pragma once
// Doubling a picture of at most 640 x 640 pixels with an enlargement model. The model always sees
// 256 x 256 tiles (240 pixels plus 8 pixels of context on each side, the picture's edge repeated
// beyond it) and answers the tile's 480 x 480 enlarged pixels, so one session serves every size.
// A picture with transparency is enlarged twice: its bled colours, then its alpha as a grey picture.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace local_image {

inline constexpr const char* kEnhanceSizeRefused = "Ảnh waifu2x phải có kích thước 8–640 px";
inline constexpr const char* kTensorFailed = "Không tạo được tensor ảnh";
inline constexpr const char* kRunFailed = "ONNX không xử lý được ảnh";
inline constexpr const char* kOutputInvalid = "Kết quả ONNX không hợp lệ";
inline constexpr const char* kEnhanceShapeRefused = "Kích thước kết quả waifu2x không hỗ trợ";

struct Picture {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// A model value from 0 to 1 as a byte: v x 255 rounded half away from zero and limited to 0..255.
// NaN becomes 0 and the infinities saturate, so no value reaches an undefined conversion.
std::uint8_t to_byte(float v);

// Told the tiles done of all the picture's tiles (both passes' together): once with 0 when the
// model is ready, then after each tile. A picture that needs no tile tells nothing.
using TileProgress = std::function<void(std::size_t done, std::size_t total)>;

// The cancel flag is read before and after every tile's model run.
std::variant<Picture, std::string> enhance(const std::filesystem::path& library, std::span<const std::uint8_t> model,
                                           std::size_t width, std::size_t height, std::span<const std::uint8_t> rgba,
                                           const std::atomic<bool>& cancel, const TileProgress& progress = {});

}  // namespace local_image
