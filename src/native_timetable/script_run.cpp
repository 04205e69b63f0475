#include "native_timetable/script_run.hpp"

namespace native_timetable {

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
