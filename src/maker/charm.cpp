#include "maker/charm.hpp"

#include "common/trig.hpp"
#include "maker/masks.hpp"

#include <algorithm>

namespace maker::charm {
namespace {

using common::Json;

constexpr double kPi = 3.14159265358979323846;

// The resolved values hold every key with its catalog type; a missing or mistyped one reads as
// zero or empty so that a partial record cannot crash a build.
double number(const Json& values, const char* key) {
    const auto it = values.find(key);
    return it != values.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool joined(const Json& values) {
    const auto it = values.find("charmGan");
    return it != values.end() && it->is_string() && it->get<std::string>() == "lien";
}

}  // namespace

Result<std::optional<Button>> setup(const Mask& mask, std::uint32_t width, std::uint32_t height, const Json& values,
                                    double pixel_size, const common::CancelFlag& cancel) {
    if (mask.size() != std::size_t{width} * height) return fail(masks::kInvalidMask);
    std::uint64_t n = 0, columns = 0, rows = 0;
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i]) {
            ++n;
            columns += i % width;
            rows += i / width;
        }
    if (n < 5) return std::optional<Button>();

    // The mean of the integer indices, not of pixel centres; a positive offset in y moves the
    // button up, towards row 0.
    const double cx = static_cast<double>(columns) / static_cast<double>(n) + number(values, "charmOffX") / pixel_size;
    const double cy = static_cast<double>(rows) / static_cast<double>(n) - number(values, "charmOffY") / pixel_size;
    Button button;
    button.x = (cx - width / 2.0) * pixel_size;
    button.y = (height / 2.0 - cy) * pixel_size;
    if (joined(values)) return std::optional<Button>(std::move(button));

    button.separate = true;
    const double rs = (number(values, "charmChotD") + number(values, "charmClr")) / 2;
    Result<Mask> disc = masks::disc(width, height, cx, cy, rs / pixel_size, cancel);
    if (!disc) return fail(disc.error());
    std::size_t covered = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        (*disc)[i] = (*disc)[i] && mask[i];
        covered += (*disc)[i];
    }
    if (covered < 4) return std::optional<Button>(std::move(button));

    Socket socket{std::move(*disc), {}};
    socket.ring.reserve(kSocketPoints);
    for (std::size_t k = 0; k < kSocketPoints; ++k) {
        const double theta = 2 * kPi * static_cast<double>(k) / static_cast<double>(kSocketPoints);
        socket.ring.push_back({button.x + rs * common::cos(theta), button.y + rs * common::sin(theta)});
    }
    button.socket = std::move(socket);
    button.depth = number(values, "charmChotH") + number(values, "charmClr");
    return std::optional<Button>(std::move(button));
}

}  // namespace maker::charm
