// The WebAssembly build's embedded data: only the Maker catalog, which its core reads.
#include "common/embedded_data.hpp"

namespace common {
namespace {

constexpr unsigned char kMakerCatalog[] = {
#include "maker_catalog.inc"
};

}  // namespace

std::optional<std::string_view> embedded_data(std::string_view name) {
    if (name != "maker-catalog.json") return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(kMakerCatalog), sizeof kMakerCatalog);
}

std::vector<std::string_view> embedded_data_names() { return {"maker-catalog.json"}; }

}  // namespace common
