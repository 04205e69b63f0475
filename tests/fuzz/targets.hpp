#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct Target {
    std::string name;
    // Runs one input; `root` is an empty data root of its own for this input.
    void (*run)(const std::filesystem::path& root, std::string_view input);
};

const std::vector<Target>& targets();

}  // namespace fuzz
