#include "native_timetable/script_run.hpp"

#include "fonts/pack.hpp"
#include "installed_fonts/installed_fonts.hpp"

namespace native_timetable {

namespace {

std::span<const std::uint8_t> as_bytes(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

common::Result<HeldFonts> read_fonts(std::vector<std::string> names, std::span<const std::uint8_t> pack,
                                     std::span<const std::uint8_t> manifold) {
    HeldFonts held;
    held.names = std::move(names);
    held.files.reserve(held.names.size());
    std::vector<std::span<const std::uint8_t>> bytes;
    for (const std::string& name : held.names) {
        if (installed_fonts::is_system_font_id(name)) {
            fonts::Result<std::string> file = installed_fonts::font_bytes(name);
            if (!file) return common::fail(file.error());
            held.files.emplace_back(std::move(*file));
            bytes.push_back(as_bytes(held.files.back().bytes()));
        } else {
            fonts::Result<fonts::Bytes> entry = fonts::font_from_pack(pack, name);
            if (!entry) return common::fail(entry.error());
            bytes.push_back(*entry);
        }
    }
    for (std::size_t i = 0; i < held.names.size(); ++i) held.table.push_back({held.names[i], bytes[i]});
    held.table.push_back({"__manifold.wasm", manifold});
    return held;
}


common::Result<std::string> export_bytes(const common::Json& reply, const char* invalid, const char* limit) {
    if (!reply.is_object()) return common::fail(invalid);
    auto found = reply.find("bytes");
    if (found == reply.end() || !found->is_array()) return common::fail(invalid);
    if (found->size() > kMaxExportBytes) return common::fail(limit);
    std::string bytes;
    bytes.reserve(found->size());
    for (const common::Json& element : *found) {
        if (!non_negative_integer(element)) return common::fail(invalid);
        const auto value = element.get<std::uint64_t>();
        if (value > 255) return common::fail(invalid);
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

}  // namespace native_timetable
