#pragma once
// The path-aware JSON reading shared by the keycap and charm records: a record is an object keyed
// by its field names or an array of the field values in declared order, and every refusal names
// the place it was found ("… at glyphs[2].regions[0].outer").
#include "common/json.hpp"
#include "common/record_reader.hpp"
#include "keycap/glyph.hpp"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace keycap::json {

using Message = std::optional<std::string>;
using Reader = std::function<Message(const common::Json&, const std::string&)>;

// The message with its place appended, or unchanged at the top of the argument.
std::string at(const std::string& path, std::string message);
std::string member(const std::string& path, const char* name);
std::string element(const std::string& path, std::size_t i);

struct Field {
    const char* name;
    Reader read;
    bool required = true;  // optional fields come last, so a shorter array leaves them at their defaults
};

Message record(const common::Json& v, const char* record_name, std::initializer_list<Field> fields,
               const std::string& path);

Reader text_into(std::string& out);
Reader number_into(double& out);
Reader flag_into(bool& out);

template <typename T, typename ReadOne>
Message list_into(const common::Json& v, const std::string& path, const char* what, std::vector<T>& out,
                  ReadOne read_one) {
    if (!v.is_array()) return at(path, std::string("invalid type: ") + common::record::kind(v) + ", expected a list of " + what);
    out.clear();
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        T item{};
        if (Message m = read_one(v[i], element(path, i), item)) return m;
        out.push_back(std::move(item));
    }
    return std::nullopt;
}

// Reads into a fresh value, so that a refused argument leaves `out` as it was.
template <typename T, typename Read>
Message read_fresh(const common::Json& v, T& out, Read read) {
    T value{};
    if (Message m = read(v, std::string(), value)) return m;
    out = std::move(value);
    return std::nullopt;
}

// A keycap glyph at its place inside a larger argument.
Message glyph_at(const common::Json& v, const std::string& path, Glyph& out);

}  // namespace keycap::json
