#pragma once
#include "common/guarded.hpp"
#include "storage/associations.hpp"

#include <filesystem>
#include <variant>

namespace desktop {

// The shell's own state. Lock order: `write_lock` before `associations`, never the reverse.
struct NativeState {
    explicit NativeState(std::filesystem::path data_root) : root(std::move(data_root)) {}
    const std::filesystem::path root;
    common::Guarded<storage::associations::FileAssociations> associations;
    common::Guarded<std::monostate> write_lock;
};

}  // namespace desktop
