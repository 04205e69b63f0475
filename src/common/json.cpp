#include "common/json.hpp"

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
        keys_.emplace_back();
        return Base::start_object(n);
    }
    bool end_object() {
        --depth_;
        keys_.pop_back();
        return Base::end_object();
    }
    bool start_array(std::size_t n) {
        if (!deeper()) return false;
        return Base::start_array(n);
    }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }
    bool key(Json::string_t& k) {
        if (!keys_.back().insert(k).second) {
            duplicate_ = k;
            return false;
        }
        return Base::key(k);
    }
    bool parse_error(std::size_t pos, const std::string& token, const nlohmann::detail::exception& ex) {
        (void)pos;
        (void)token;
        message_ = ex.what();
        return false;
    }

    const std::optional<std::string>& duplicate() const { return duplicate_; }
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

    std::size_t depth_ = 0;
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

std::string dump_compact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump_compact(const OrderedJson& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace common
