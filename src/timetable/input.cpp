/*
 * Reads a timetable request, writes it back in a fixed key order, and gives access to the embedded
 * catalog and rules. `to_bytes` and `written_size` describe the same text, one by writing it and
 * the other by adding up lengths, so a change to the keys in `to_json` must be made in both.
 * `find` and `color` are small lookups on settings values.
 */
#include "timetable/input.hpp"

#include "common/embedded_data.hpp"
#include "common/json_size.hpp"
#include "common/record_reader.hpp"

namespace timetable::input {
namespace {

using common::Json;
namespace record = common::record;

// The returned reader holds a reference to `out`, so it must be used while that object lives.
std::function<record::Message(const Json&)> any(Json& out) {
    return [&out](const Json& v) -> record::Message {
        out = v;
        return std::nullopt;
    };
}

std::string_view data(std::string_view name) { return common::embedded_data(name).value_or(std::string_view()); }

}  // namespace

std::optional<std::string> read_request(const Json& value, Request& out) {
    static const record::Shape shape{"Request", 1, ""};
    // Filled locally and moved out at the end: a refusal leaves `out` untouched, and an omitted
    // optional key keeps its default.
    Request request;
    if (auto message = record::read(value, shape,
                                    {{"settings", any(request.settings)},
                                     {"machine", record::text(request.machine), false},
                                     {"stickers", any(request.stickers), false}}))
        return message;
    out = std::move(request);
    return std::nullopt;
}

common::OrderedJson to_json(const Request& request) {
    // The nested values keep the ascending key order of the map they were read into.
    common::OrderedJson value = common::OrderedJson::object();
    value["settings"] = common::OrderedJson(request.settings);
    value["machine"] = request.machine;
    value["stickers"] = common::OrderedJson(request.stickers);
    return value;
}

std::string to_bytes(const Request& request) { return common::dump_compact(to_json(request)); }

std::size_t written_size(const Request& request) {
    // {"settings":S,"machine":M,"stickers":T}; key order does not change the length.
    constexpr std::size_t kFrame = sizeof(R"({"settings":,"machine":,"stickers":})") - 1;
    // The frame is 36 bytes. With settings {}, machine "bambu" and stickers null the sum is 36 + 2
    // + 7 + 4 = 49; the machine is wrapped as JSON so that its quotes and escapes are counted.
    return kFrame + common::compact_size(request.settings) + common::compact_size(common::Json(request.machine)) +
           common::compact_size(request.stickers);
}

std::string_view catalog_text() { return data("timetable-catalog.json"); }
std::string_view rules_text() { return data("timetable-rules.json"); }

bool color(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return false;
    for (char c : text.substr(1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

const Json* find(const Json& root, std::string_view dotted) {
    const Json* at = &root;
    while (true) {
        const std::size_t dot = dotted.find('.');
        // Without a dot, `dot` is npos and substr takes the whole remainder as the last key.
        const std::string_view key = dotted.substr(0, dot);
        if (!at->is_object()) return nullptr;
        auto it = at->find(key);
        if (it == at->end()) return nullptr;
        at = &*it;
        // The pointer leads into `root`. A key that holds JSON null gives a pointer to that null,
        // not nullptr.
        if (dot == std::string_view::npos) return at;
        dotted.remove_prefix(dot + 1);
    }
}

}  // namespace timetable::input
