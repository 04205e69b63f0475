/*
 * Prepares the fonts for a script run and takes the exported file out of the script's reply. Fonts
 * are resolved name by name into a table of byte views, backed either by strings the result owns
 * or by the caller's pack. The export is read by a streaming parser whose callbacks track the
 * nesting depth and gather bytes. Once the parser stops, the state it left behind decides between
 * the file and a refusal.
 */
#include "native_timetable/script_run.hpp"

#include "fonts/pack.hpp"
#include "installed_fonts/installed_fonts.hpp"

#include <algorithm>
#include <cstdio>

namespace native_timetable {

common::Result<HeldFonts> read_fonts(std::vector<std::string> names, std::span<const std::uint8_t> pack,
                                     std::span<const std::uint8_t> manifold, std::span<const std::uint8_t> shaper) {
    HeldFonts held;
    held.names = std::move(names);
    // Reserved up front because the views taken below point into these elements; a reallocation
    // while the loop runs could move short strings and leave their views dangling.
    held.files.reserve(held.names.size());
    std::vector<std::span<const std::uint8_t>> bytes;
    for (const std::string& name : held.names) {
        if (installed_fonts::is_system_font_id(name)) {
            fonts::Result<std::string> file = installed_fonts::font_bytes(name);
            if (!file) return common::fail(file.error());
            held.files.emplace_back(std::move(*file));
            bytes.push_back(as_bytes(held.files.back().bytes()));
        } else {
            // A pack font is not copied, so the pack must outlive the returned table.
            fonts::Result<fonts::Bytes> entry = fonts::font_from_pack(pack, name);
            if (!entry) return common::fail(entry.error());
            bytes.push_back(*entry);
        }
    }
    // Each branch above pushed exactly one view per name, so index i pairs a name with its own
    // bytes.
    for (std::size_t i = 0; i < held.names.size(); ++i) held.table.push_back({held.names[i], bytes[i]});
    held.table.push_back({"__manifold.wasm", manifold});
    held.table.push_back({"__harfbuzz.wasm", shaper});
    return held;
}

namespace {

// Follows the reply's events, keeping only the top-level `bytes` array. Stops at the first
// sign that the reply cannot be a valid export, except a bad element, after which it still
// counts, so that an over-long array answers its limit whatever it holds.
class BytesReader : public nlohmann::json_sax<common::Json> {
public:
    explicit BytesReader(std::size_t max_bytes) : max_(max_bytes) {}

    enum class Verdict { Open, NotObject, Duplicate, Syntax };
    Verdict verdict = Verdict::Open;
    bool found = false;     // `bytes` was an array
    bool wrong = false;     // `bytes` is missing its array form, or holds a bad element
    std::size_t count = 0;  // elements seen
    std::string bytes;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t value) override {
        // A negative number becomes 256, the value used throughout for a bad element: it is
        // counted but never stored.
        if (in_bytes()) return element(value >= 0 ? static_cast<std::uint64_t>(value) : 256);
        return scalar();
    }
    bool number_unsigned(number_unsigned_t value) override {
        if (in_bytes()) return element(value);
        return scalar();
    }
    bool number_float(number_float_t, const string_t&) override {
        if (in_bytes()) return element(256);  // 1.0 and 1e0 are no byte
        return scalar();
    }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override {
        // A nested object counts as one bad element. Its contents lie deeper than the array and
        // are not counted, so [1,{"a":2},3] has three elements.
        if (in_bytes()) element(256);
        return open();
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        if (depth_ == 0) {
            verdict = Verdict::NotObject;
            return false;
        }
        if (depth_ == 1 && next_is_bytes_) {
            next_is_bytes_ = false;
            found = true;
            // Set before `open` raises the depth from 1 to 2, so that the array's own elements
            // then match it.
            bytes_depth_ = 2;
        } else if (in_bytes()) {
            element(256);
        }
        return open();
    }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        if (depth_ == 1 && name == "bytes") {
            // The key is remembered even when its first value was no array, so a second `bytes` is
            // refused either way.
            if (seen_key_) {
                verdict = Verdict::Duplicate;
                return false;
            }
            seen_key_ = true;
            next_is_bytes_ = true;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        verdict = Verdict::Syntax;
        return false;
    }

private:
    // True only directly inside the array, not in containers nested within it. Zero means that the
    // array is not open.
    bool in_bytes() const { return bytes_depth_ != 0 && depth_ == bytes_depth_; }
    bool element(std::uint64_t value) {
        ++count;
        if (value > 255) wrong = true;
        // Storage stops at the limit while counting goes on: with a limit of 3, a fourth element
        // makes the count 4 and leaves three bytes held.
        if (!wrong && count <= max_) bytes.push_back(static_cast<char>(value));
        return true;
    }
    bool scalar() {
        if (depth_ == 0) {
            verdict = Verdict::NotObject;
            return false;
        }
        if (in_bytes()) return element(256);
        if (depth_ == 1) next_is_bytes_ = false;  // `bytes` named a value that is no array
        return true;
    }
    bool open() {
        if (depth_ == 1 && next_is_bytes_) next_is_bytes_ = false;  // `bytes` named an object
        // Nesting beyond the limit is answered like malformed text.
        if (++depth_ > common::kMaxJsonDepth) {
            verdict = Verdict::Syntax;
            return false;
        }
        return true;
    }
    bool close() {
        // Compared before the depth drops, so that only the end of the `bytes` array itself clears
        // the mark; a nested container closes at a greater depth.
        if (depth_ == bytes_depth_) bytes_depth_ = 0;
        --depth_;
        return true;
    }

    std::size_t max_;
    // Containers open at this point; 1 means directly inside the reply object.
    std::size_t depth_ = 0;
    std::size_t bytes_depth_ = 0;
    bool seen_key_ = false;
    // Set between the `bytes` key and its value, and cleared by whatever value follows.
    bool next_is_bytes_ = false;
};

}  // namespace

common::Result<std::string> export_bytes_text(std::string_view text, const char* invalid, const char* limit,
                                              std::size_t max_bytes) {
    BytesReader reader(max_bytes);
    // False both for malformed text and when a callback stopped the pass; the verdict tells these
    // apart. Text after the end of the value is a syntax error too.
    const bool complete = common::Json::sax_parse(text.begin(), text.end(), &reader);
    if (reader.verdict == BytesReader::Verdict::Syntax || reader.verdict == BytesReader::Verdict::Duplicate)
        return common::fail("NATIVE_JS_OUTPUT_INVALID");
    // A refused reply is logged by its opening, so that a rare refusal can be told apart from the
    // script's own error answer after the fact.
    const auto refuse = [&](const char* error) {
        // The precision caps the excerpt at 200 bytes and lets a view with no terminating zero be
        // printed.
        std::fprintf(stderr, "varnok: export reply refused (%s), %zu bytes, starting: %.*s\n", error, text.size(),
                     static_cast<int>(std::min<std::size_t>(text.size(), 200)), text.data());
        return common::fail(error);
    };
    if (!complete || reader.verdict == BytesReader::Verdict::NotObject) return refuse(invalid);
    if (!reader.found) return refuse(invalid);
    // Tested before `wrong`, so an array that is both too long and holds a bad element answers the
    // limit.
    if (reader.count > max_bytes) return common::fail(limit);
    if (reader.wrong) return refuse(invalid);
    // An empty array gets this far and answers an empty string, not a refusal.
    return std::move(reader.bytes);
}

}  // namespace native_timetable
