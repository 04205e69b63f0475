#pragma once
// What the image tests share: the synthetic models (written once per test program by
// make_onnx_models.py), pictures made from a seed, and the hand-over of pictures to ImageMagick.
#include "process.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

// The folder of synthetic models; see make_onnx_models.py for what each one does.
inline const std::filesystem::path& synthetic_models() {
    static TempDir dir;
    static bool made = test_support::run_capture({"/usr/bin/python3", std::string(VARNOK_SOURCE_DIR) +
                                                  "/tests/support/make_onnx_models.py", dir.path().string()})
                           .has_value();
    EXPECT_TRUE(made) << "make_onnx_models.py failed";
    return dir.path();
}

inline std::vector<std::uint8_t> synthetic_model(const std::string& name) {
    return test_support::read_file((synthetic_models() / name).string());
}

// Random RGBA bytes; `opaque` sets every alpha to 255.
inline std::vector<std::uint8_t> random_rgba(std::size_t w, std::size_t h, unsigned seed, bool opaque) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> rgba(w * h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(rng());
    if (opaque)
        for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return rgba;
}

// The colour channels as a binary PPM, which every ImageMagick tool reads.
inline void write_ppm(const std::filesystem::path& path, std::size_t w, std::size_t h,
                      const std::vector<std::uint8_t>& rgba) {
    std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (std::size_t i = 0; i < w * h; ++i) bytes.append(reinterpret_cast<const char*>(&rgba[i * 4]), 3);
    write_file(path, bytes);
}

// Any picture ImageMagick reads, as RGBA bytes (empty when it cannot).
inline std::vector<std::uint8_t> read_rgba(const std::filesystem::path& picture) {
    auto out = test_support::run_capture({"/usr/bin/convert", picture.string(), "-depth", "8", "rgba:-"});
    if (!out) return {};
    return {out->begin(), out->end()};
}

// What `compare -metric METRIC` says of two pictures (it prints on standard error).
inline std::string compare_metric(const std::string& metric, const std::filesystem::path& a,
                                  const std::filesystem::path& b) {
    auto out = test_support::run_capture({"/bin/sh", "-c", "/usr/bin/compare -metric \"$1\" \"$2\" \"$3\" null: 2>&1; true",
                                          "sh", metric, a.string(), b.string()});
    return out.value_or("<compare failed>");
}

}  // namespace testing_support
