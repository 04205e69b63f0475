#pragma once
// The length of a value's compact text (as `dump_compact` writes it) counted without writing it,
// so that a limit on the written size can be checked before the text, or a copy of the value that
// it is written from, takes any memory.
#include "common/json.hpp"

#include <cstddef>
#include <memory>

namespace common {
namespace json_size_detail {

class Counter : public nlohmann::detail::output_adapter_protocol<char> {
public:
    void write_character(char) override { ++count; }
    void write_characters(const char*, std::size_t length) override { count += length; }
    std::size_t count = 0;
};

}  // namespace json_size_detail

template <typename Value>
std::size_t compact_size(const Value& value) {
    auto counter = std::make_shared<json_size_detail::Counter>();
    nlohmann::detail::serializer<Value> writer(counter, ' ', Value::error_handler_t::replace);
    writer.dump(value, false, false, 0);
    return counter->count;
}

}  // namespace common
