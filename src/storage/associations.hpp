#pragma once
// The run's map between project identifiers and files: projects opened and waiting for the page
// to accept them, and the paths projects were saved to.
#include "common/json.hpp"

#include <filesystem>
#include <map>
#include <string>

namespace storage::associations {

struct PendingOpen {
    common::Json project;
    std::filesystem::path path;
};

struct FileAssociations {
    std::map<std::string, PendingOpen> pending;
    std::map<std::string, std::filesystem::path> saved;
    bool empty() const { return pending.empty() && saved.empty(); }
};

}  // namespace storage::associations
