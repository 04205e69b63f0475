#include "common/json.hpp"
#include "common/json_fault.hpp"

#include <cstring>
#include <set>
#include <vector>

namespace common {
namespace {

// Builds the value with the library's own DOM parser but tracks the keys of every open object,
// so that a duplicate is reported instead of overwritten.
// A string value cut out of the text before it is parsed (see `cut_long_strings`): the how-many-th
// string of the text it is, keys counted, and its characters.
struct CutString {
    std::size_t ordinal;
    std::string_view text;
};

class StrictSax : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    explicit StrictSax(Json& root, const std::vector<CutString>* cuts = nullptr) : Base(root, false), cuts_(cuts) {}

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
        ++strings_;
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
    bool string(Json::string_t& v) {
        if (cuts_ && next_cut_ < cuts_->size() && (*cuts_)[next_cut_].ordinal == strings_)
            v.assign((*cuts_)[next_cut_++].text);
        ++strings_;
        return value_done(), Base::string(v);
    }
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
    const std::vector<CutString>* cuts_;
    std::size_t next_cut_ = 0;
    std::size_t strings_ = 0;  // keys and string values met so far
};

// The library's lexer reads a string a character at a time and appends each one to its buffer: a
// picture's Base64 in a request (megabytes) took most of the time the request took to read. Such a
// string, long and of printable ASCII without escapes, reads as its own characters, so it is cut
// out of the text (left as "") and put back into the value when the parser reaches it. A cut string
// is a valid string token and so is "", so the text without it is valid exactly when the text is.
// Gives nothing when no string is long enough, or when the text is cut short inside a string.
constexpr std::size_t kLongString = 4096;

struct CutText {
    std::string text;
    std::vector<CutString> cuts;
};

std::optional<CutText> cut_long_strings(std::string_view text) {
    std::vector<CutString> cuts;
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // each cut's first and last-but-one byte
    const char* data = text.data();
    const std::size_t n = text.size();
    std::size_t at = 0;
    for (std::size_t ordinal = 0;; ++ordinal) {
        const void* quote = at < n ? std::memchr(data + at, '"', n - at) : nullptr;
        if (!quote) break;
        const std::size_t open = static_cast<const char*>(quote) - data;
        std::size_t end = open + 1;
        bool plain = true;
        while (end < n) {
            const auto c = static_cast<unsigned char>(data[end]);
            if (c == '"') break;
            if (c == '\\') {
                plain = false;
                end += 2;
                continue;
            }
            if (c < 0x20 || c >= 0x7f) plain = false;
            ++end;
        }
        if (end >= n) return std::nullopt;
        if (plain && end - open - 1 >= kLongString) {
            std::size_t next = end + 1;
            while (next < n && (data[next] == ' ' || data[next] == '\t' || data[next] == '\n' || data[next] == '\r'))
                ++next;
            if (next >= n || data[next] != ':') {  // a key stays: its duplicates are looked for
                cuts.push_back({ordinal, text.substr(open + 1, end - open - 1)});
                spans.emplace_back(open + 1, end);
            }
        }
        at = end + 1;
    }
    if (cuts.empty()) return std::nullopt;
    CutText cut{{}, std::move(cuts)};
    std::size_t kept = n;
    for (const auto& [from, to] : spans) kept -= to - from;
    cut.text.reserve(kept);
    std::size_t from = 0;
    for (const auto& [first, past] : spans) {
        cut.text.append(data + from, first - from);
        from = past;
    }
    cut.text.append(data + from, n - from);
    return cut;
}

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
    if (auto cut = cut_long_strings(text)) {
        Json root;
        StrictSax sax(root, &cut->cuts);
        if (Json::sax_parse(cut->text.begin(), cut->text.end(), &sax, nlohmann::detail::input_format_t::json, true))
            return {std::move(root), {}};
        // A fault is reported from the text as it came, where its position lies.
    }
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
