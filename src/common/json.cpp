#include "common/json.hpp"
#include "common/json_fault.hpp"

#include <set>
#include <vector>

namespace common {
namespace {

// Builds the value with the library's own DOM parser but tracks the keys of every open object,
// so that a duplicate is reported instead of overwritten.
class StrictSax : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    explicit StrictSax(Json& root) : Base(root, false) {}

    bool start_object(std::size_t n) {
        if (!deeper()) return false;
        if (depth_ == 1) root_is_object_ = true;
        keys_.emplace_back();
        return Base::start_object(n);
    }
    bool end_object() {
        --depth_;
        keys_.pop_back();
        value_done();
        return Base::end_object();
    }
    bool start_array(std::size_t n) {
        if (!deeper()) return false;
        return Base::start_array(n);
    }
    bool end_array() {
        --depth_;
        value_done();
        return Base::end_array();
    }
    bool key(Json::string_t& k) {
        if (root_is_object_ && depth_ == 1) top_key_ = k;
        if (!keys_.back().insert(k).second) {
            duplicate_ = k;
            return false;
        }
        return Base::key(k);
    }
    bool null() { return value_done(), Base::null(); }
    bool boolean(bool v) { return value_done(), Base::boolean(v); }
    bool number_integer(Json::number_integer_t v) { return value_done(), Base::number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value_done(), Base::number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return value_done(), Base::number_float(v, s); }
    bool string(Json::string_t& v) { return value_done(), Base::string(v); }
    bool parse_error(std::size_t pos, const std::string& token, const nlohmann::detail::exception& ex) {
        (void)pos;
        (void)token;
        message_ = ex.what();
        return false;
    }

    const std::optional<std::string>& duplicate() const { return duplicate_; }
    const std::string& top_key() const { return top_key_; }
    bool too_deep() const { return too_deep_; }
    const std::string& message() const { return message_; }

private:
    // Copying, comparing and writing a value recurse once per level; a value nested too deep
    // would overflow the stack there, long after the iterative parse accepted it.
    bool deeper() {
        if (depth_ >= kMaxJsonDepth) {
            too_deep_ = true;
            return false;
        }
        ++depth_;
        return true;
    }

    // A value that ends at the root object's own level is the value of its last key: a fault after
    // it lies in the object itself, not in that key's value.
    void value_done() {
        if (root_is_object_ && depth_ == 1) top_key_.clear();
    }

    std::size_t depth_ = 0;
    bool root_is_object_ = false;
    std::string top_key_;  // the root object's key whose value is being read
    bool too_deep_ = false;
    std::vector<std::set<std::string>> keys_;
    std::optional<std::string> duplicate_;
    std::string message_;
};

// nlohmann's messages start with "[json.exception.parse_error.101] "; the prefix helps nobody.
std::string plain_message(const std::string& what) {
    if (!what.empty() && what[0] == '[') {
        auto close = what.find("] ");
        if (close != std::string::npos) return what.substr(close + 2);
    }
    return what;
}

}  // namespace

JsonParseResult parse_json_strict(std::string_view text) {
    Json root;
    StrictSax sax(root);
    bool ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true);
    if (ok) return {std::move(root), {}};
    if (sax.too_deep())
        return {std::nullopt, "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels of arrays and objects"};
    if (sax.duplicate()) return {std::nullopt, "duplicate key \"" + *sax.duplicate() + "\""};
    return {std::nullopt, plain_message(sax.message().empty() ? "invalid JSON" : sax.message())};
}

std::string json_fault_key(std::string_view text) {
    Json root;
    StrictSax sax(root);
    if (Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true)) return {};
    return sax.top_key();
}

std::string dump_compact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump_compact(const OrderedJson& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace common
