/*
 * Reads a build request from JSON and writes JSON values as canonical compact text. Objects,
 * arrays and numbers are written here by recursion, while strings, keys, booleans and null go
 * through the library's compact dump. `to_compact_bytes` and `compact_bytes` share that one
 * writer, so nested values come out the same from both.
 */
#include "text_product/request.hpp"

#include "common/record_reader.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace text_product {
namespace {

template <typename Number>
void append_number(std::string& out, Number n) {
    std::array<char, 32> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n);
    (void)ec;  // 32 characters hold every int64, uint64 and shortest double
    // No precision is given, so a double gets its shortest exact text: the float 3.0 is written as
    // 3, the same bytes as the integer 3.
    out.append(buffer.data(), end);
}

void append(std::string& out, const common::Json& value) {
    using Kind = common::Json::value_t;
    switch (value.type()) {
        case Kind::number_integer: return append_number(out, value.get<std::int64_t>());
        // Signed and unsigned values are read in their own types, since a value above the int64
        // maximum fits only the unsigned one.
        case Kind::number_unsigned: return append_number(out, value.get<std::uint64_t>());
        case Kind::number_float: {
            const double d = value.get<double>();
            // A non-finite number has no JSON text; a parsed request never holds one.
            if (!std::isfinite(d)) return out.append("null"), void();
            return append_number(out, d);
        }
        case Kind::array: {
            out.push_back('[');
            bool first = true;
            for (const common::Json& item : value) {
                if (!first) out.push_back(',');
                first = false;
                append(out, item);
            }
            out.push_back(']');
            return;
        }
        case Kind::object: {
            // The object type keeps its keys in std::string order, which is byte order.
            out.push_back('{');
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first) out.push_back(',');
                first = false;
                // The key is wrapped as a JSON string so that it gets its quotes and any escapes
                // it needs.
                out.append(common::dump_compact(common::Json(key)));
                out.push_back(':');
                append(out, item);
            }
            out.push_back('}');
            return;
        }
        default:
            // null, booleans and strings: the library's own compact text (strings unescaped beyond
            // what JSON requires, invalid UTF-8 replaced).
            out.append(common::dump_compact(value));
            return;
    }
}

}  // namespace

std::optional<std::string> read_request(const common::Json& value, Request& out) {
    namespace record = common::record;
    static const record::Shape shape{"Request", 2, "fewer elements in array"};
    // Any value is accepted at this point; TextSession::build_cached refuses parameters that are
    // not an object. The readers write straight into `out`, so its content counts only when no
    // message comes back.
    auto parameters = [&out](const common::Json& v) -> record::Message {
        out.parameters = v;
        return std::nullopt;
    };
    return record::read(value, shape,
                        {{"parameters", parameters}, {"revision", record::unsigned_integer(out.revision)}});
}

common::Json to_json(const Request& request) {
    return common::Json{{"parameters", request.parameters}, {"revision", request.revision}};
}

std::string compact_bytes(const common::Json& value) {
    std::string out;
    append(out, value);
    return out;
}

// Writing the frame by hand spares the copy of `parameters` that to_json makes. The two keys must
// stay in ascending order to give the same bytes as compact_bytes(to_json(request)).
std::string to_compact_bytes(const Request& request) {
    std::string out = "{\"parameters\":";
    append(out, request.parameters);
    out.append(",\"revision\":");
    append_number(out, request.revision);
    out.push_back('}');
    return out;
}

}  // namespace text_product
