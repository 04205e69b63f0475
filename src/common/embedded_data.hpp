#pragma once
// The shared catalogs and tables of data/ as the executable carries them: the same bytes the page
// imports, pulled in at build time, so the native half and the page can never read two versions.
#include <optional>
#include <string_view>
#include <vector>

namespace common {

// The bytes of data/NAME (for example "maker-catalog.json"), or nothing for a file not embedded.
std::optional<std::string_view> embedded_data(std::string_view name);

// Every embedded file name, in byte order.
std::vector<std::string_view> embedded_data_names();

}  // namespace common
