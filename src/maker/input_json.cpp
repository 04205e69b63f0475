// Reading and writing the JSON form of the Maker request.
#include "common/record_reader.hpp"
#include "maker/input.hpp"

#include <limits>

namespace maker::input {
namespace {

using common::Json;
using common::record::Field;
using common::record::kind;
using common::record::Message;

// The field readers below answer with a Message: text refuses the value, and an empty one
// (std::nullopt) accepts it.
Message invalid_type(const Json& v, const char* expected) {
    return std::string("invalid type: ") + kind(v) + ", expected " + expected;
}

// A JSON integer token from 0 to 2^32 - 1: "8.0" is a float, not a whole width.
std::function<Message(const Json&)> side(std::uint32_t& out) {
    // The reader holds a reference to `out`, so it must not outlive that variable; the same goes
    // for every reader made here.
    return [&out](const Json& v) -> Message {
        constexpr const char* expected = "an unsigned 32-bit integer";
        if (v.is_number_unsigned()) {
            const auto n = v.get<std::uint64_t>();
            // Checked at 64 bits before narrowing: 4294967296 is refused here, where the cast
            // alone would turn it into 0.
            if (n > std::numeric_limits<std::uint32_t>::max())
                return "invalid value: integer `" + std::to_string(n) + "`, expected " + expected;
            out = static_cast<std::uint32_t>(n);
            return std::nullopt;
        }
        // A parsed negative such as -1 gets here and is reported with its value; 8.0 is no integer
        // and falls through to the type message.
        if (v.is_number_integer()) return "invalid value: integer `" + std::to_string(v.get<std::int64_t>()) + "`, expected " + expected;
        return invalid_type(v, expected);
    };
}

std::function<Message(const Json&)> image(Image& out) {
    return [&out](const Json& v) -> Message {
        // Read into a local first, so that a picture refused at any field leaves `out` as it was.
        Image read;
        const std::vector<Field> fields = {
            {"width", side(read.width)}, {"height", side(read.height)}, {"rgba", common::record::text(read.rgba)}};
        if (Message m = common::record::read(v, {"Image", 3, {}}, fields)) return m;
        out = std::move(read);
        return std::nullopt;
    };
}

std::function<Message(const Json&)> object_into(Json& out) {
    return [&out](const Json& v) -> Message {
        if (!v.is_object()) return invalid_type(v, "a map");
        out = v;
        return std::nullopt;
    };
}

std::function<Message(const Json&)> list_into(Json& out) {
    return [&out](const Json& v) -> Message {
        if (!v.is_array()) return invalid_type(v, "a sequence");
        out = v;
        return std::nullopt;
    };
}

std::function<Message(const Json&)> any_into(Json& out) {
    return [&out](const Json& v) -> Message {
        out = v;
        return std::nullopt;
    };
}

// JSON null reads as none.
std::function<Message(const Json&)> optional_into(std::optional<Json>& out) {
    return [&out](const Json& v) -> Message {
        // A value that isn't null is kept whatever its type, since nothing is checked here.
        if (v.is_null()) out.reset();
        else out = v;
        return std::nullopt;
    };
}

std::function<Message(const Json&)> optional_text(std::optional<std::string>& out) {
    return [&out](const Json& v) -> Message {
        // Null empties the option and is accepted, so it must be tested before the string check,
        // which would refuse it.
        if (v.is_null()) {
            out.reset();
            return std::nullopt;
        }
        if (!v.is_string()) return invalid_type(v, "a string");
        out = v.get<std::string>();
        return std::nullopt;
    };
}

// The counterpart of `optional_into`: an absent value is written as null, which reads back as
// none.
Json or_null(const std::optional<Json>& v) { return v ? *v : Json(nullptr); }

// The record with the picture's text as given.
Json record(const Request& r, std::string rgba) {
    // The text comes in as its own argument because `r` is const: the caller decides whether it is
    // copied or moved, and `r.image.rgba` must not be read here.
    Json out = Json::object();
    out["mode"] = r.mode;
    out["values"] = r.values;
    Json picture = Json::object();
    picture["width"] = r.image.width;
    picture["height"] = r.image.height;
    picture["rgba"] = std::move(rgba);
    out["image"] = std::move(picture);
    out["edits"] = r.edits;
    out["layers"] = r.layers;
    out["mesh"] = or_null(r.mesh);
    out["text"] = or_null(r.text);
    out["assembly"] = or_null(r.assembly);
    // Both branches are made Json so that the conditional has one type; absent text becomes null
    // as in `or_null`.
    out["machine"] = r.machine ? Json(*r.machine) : Json(nullptr);
    return out;
}

}  // namespace

Result<Request> read_request(const Json& value) {
    // The readers in `fields` write straight into `r`, so it has to be declared before them; when
    // the read fails, the partly filled request is dropped.
    Request r;
    const std::vector<Field> fields = {
        {"mode", common::record::text(r.mode)},
        {"values", object_into(r.values), false},
        {"image", image(r.image)},
        {"edits", list_into(r.edits), false},
        {"layers", any_into(r.layers), false},
        {"mesh", optional_into(r.mesh), false},
        {"text", optional_into(r.text), false},
        {"assembly", optional_into(r.assembly), false},
        {"machine", optional_text(r.machine), false},
    };
    // In the array form the first three values (mode, values, image) must be given.
    if (Message m = common::record::read(value, {"Request", 3, {}}, fields)) return common::fail(*m);
    return r;
}

Result<Request> read_request_text(std::string_view text) {
    common::JsonParseResult parsed = common::parse_json_strict(text);
    // Text that doesn't parse fails with the parser's own error, before any field is looked at.
    if (!parsed.value) return common::fail(parsed.error);
    return read_request(*parsed.value);
}

Json Request::to_json() const { return record(*this, image.rgba); }

// Spares a copy of the picture's text, usable once: afterwards `image.rgba` is in a moved-from
// state. The other fields are copied and stay intact.
Json Request::take_json() { return record(*this, std::move(image.rgba)); }

}  // namespace maker::input
