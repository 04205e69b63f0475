#pragma once
// Cutting an object out of a picture with a two-part segmentation model: the encoder sees the
// picture resized into the top-left corner of a 1024 x 1024 frame, the decoder turns the user's
// keep and background points into three candidate masks of 256 x 256 cells, and the best-scored
// mask decides which pixels become fully transparent. Colours and every other alpha stay as given.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace local_image {

inline constexpr const char* kPointsRefused = "Điểm SAM phải nằm trong ảnh, tối đa 32 điểm và có điểm giữ vật thể";
inline constexpr const char* kSegmentSizeRefused = "Ảnh SAM phải có kích thước 8–1280 px";
inline constexpr const char* kSamTensorFailed = "Không tạo được tensor SAM";
inline constexpr const char* kSamEncodeFailed = "SAM không mã hoá được ảnh";
inline constexpr const char* kSamPointsFailed = "Không tạo được điểm SAM";
inline constexpr const char* kSamLabelsFailed = "Không tạo được nhãn SAM";
inline constexpr const char* kSamDecodeFailed = "SAM không tạo được mặt nạ";
inline constexpr const char* kSamScoresInvalid = "Điểm tin cậy SAM không hợp lệ";
inline constexpr const char* kSamMasksInvalid = "Mặt nạ SAM không hợp lệ";
inline constexpr const char* kSamResultInvalid = "Kết quả SAM không hợp lệ";

// One prompt point in image pixels: label 1 keeps the object there, 0 marks background.
struct Point {
    double x = 0;
    double y = 0;
    std::int64_t label = 0;
};

// Nothing when there are 1 to 32 points, at least one keep point, and every point lies inside the
// picture with a label of 0 or 1; else the refusal text.
std::optional<std::string> validate_points(std::size_t width, std::size_t height, std::span<const Point> points);

// Index of the best of three mask scores; a tie keeps the lower index.
std::size_t best_mask(std::span<const float> scores);

std::variant<std::vector<std::uint8_t>, std::string> segment(const std::filesystem::path& library,
                                                             std::span<const std::uint8_t> encoder,
                                                             std::span<const std::uint8_t> decoder, std::size_t width,
                                                             std::size_t height, std::span<const std::uint8_t> rgba,
                                                             std::span<const Point> points,
                                                             const std::atomic<bool>& cancel);

}  // namespace local_image
