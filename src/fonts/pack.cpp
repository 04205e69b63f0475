/*
 * Finds a font inside a pack by name, after checking the pack's header and its whole index.
 * find_in_pack() needs only the first bytes and the total size: it validates the fixed header,
 * parses the JSON index, then walks the entries while tracking where the next font must begin.
 * font_from_pack() runs it on a pack held in memory and cuts out the bytes.
 */
#include "fonts/pack.hpp"

#include "common/json.hpp"
#include "common/text.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>

namespace fonts {
namespace {

// One index entry as written in the pack: offset counts from the end of the index, whereas
// PackEntry counts from the start of the pack.
struct Entry {
    std::string name;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// A non-negative JSON integer; a float, even 1.0, is not one.
std::optional<std::uint64_t> whole_number(const common::Json& v) {
    // Tested first so that values above the signed 64-bit range are read unchanged.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
        std::int64_t i = v.get<std::int64_t>();
        if (i >= 0) return static_cast<std::uint64_t>(i);
    }
    return std::nullopt;
}

// Accepts an object with the three keys, or an array in the fixed order name, offset, length.
std::optional<Entry> read_entry(const common::Json& v) {
    const common::Json *name = nullptr, *offset = nullptr, *length = nullptr;
    if (v.is_object()) {
        // The reader refused repeated keys already; exactly these three may stand.
        if (v.size() != 3 || !v.contains("name") || !v.contains("offset") || !v.contains("length")) return std::nullopt;
        name = &v["name"];
        offset = &v["offset"];
        length = &v["length"];
    } else if (v.is_array()) {
        if (v.size() != 3) return std::nullopt;
        name = &v[0];
        offset = &v[1];
        length = &v[2];
    } else {
        return std::nullopt;
    }
    if (!name->is_string()) return std::nullopt;
    auto off = whole_number(*offset);
    auto len = whole_number(*length);
    if (!off || !len) return std::nullopt;
    return Entry{name->get<std::string>(), *off, *len};
}

bool forbidden(char32_t c) { return c == U'/' || c == U'\\' || c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool name_is_valid(const std::string& name) {
    auto chars = common::text::decode(name);
    // The limit counts characters, not UTF-8 bytes.
    if (!chars || chars->empty() || chars->size() > kMaxPackNameChars) return false;
    for (char32_t c : *chars)
        if (forbidden(c)) return false;
    return name.find("..") == std::string::npos;
}

bool ends_with(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

Result<PackEntry> find_in_pack(Bytes head, std::uint64_t total, std::string_view name) {
    const Failure invalid{kInvalidPackMessage};
    // The size tests must stand first: they make the magic comparison and the reads of head[8] to
    // head[11] stay within the span.
    if (total < 12 || total > kMaxPackBytes || head.size() < 12 || head.size() > total ||
        std::memcmp(head.data(), "KVRFONT1", 8) != 0)
        return invalid;
    // Little-endian: the bytes 2C 01 00 00 give 44 + 256 = 300. Widening before the shift keeps a
    // high top byte out of the sign bit of an int.
    const std::uint32_t n = std::uint32_t(head[8]) | std::uint32_t(head[9]) << 8 | std::uint32_t(head[10]) << 16 |
                            std::uint32_t(head[11]) << 24;
    // Neither subtraction can wrap, as both sizes are at least 12 by now. The index must lie
    // wholly inside head, even when the fonts do not.
    if (n < 1 || n > kMaxPackIndexBytes || n > total - 12 || n > head.size() - 12) return invalid;

    // The JSON reader would skip a byte-order mark; it is not JSON white space, so it is refused here.
    if (n >= 3 && head[12] == 0xEF && head[13] == 0xBB && head[14] == 0xBF) return invalid;
    auto parsed = common::parse_json_strict(std::string_view(reinterpret_cast<const char*>(head.data()) + 12, n));
    if (!parsed.value || !parsed.value->is_array()) return invalid;
    const common::Json& index = *parsed.value;
    if (index.empty() || index.size() > kMaxPackEntries) return invalid;

    const std::uint64_t data_start = 12 + std::uint64_t(n);
    const std::uint64_t data_size = total - data_start;
    std::uint64_t running = 0;
    std::unordered_set<std::string> seen;
    std::optional<PackEntry> found;
    for (const common::Json& item : index) {
        auto entry = read_entry(item);
        if (!entry || !name_is_valid(entry->name)) return invalid;
        std::string folded = common::text::lower(entry->name);
        if (!ends_with(folded, ".ttf") && !ends_with(folded, ".otf")) return invalid;
        // Names differing only in case count as duplicates, although the lookup below compares
        // exactly.
        if (!seen.insert(std::move(folded)).second) return invalid;
        // Fonts must follow each other without gap or overlap: lengths 100 and 50 need offsets 0
        // and 100, and data_size 150.
        if (entry->offset != running) return invalid;
        if (entry->length < 1 || entry->length > kMaxPackFontBytes) return invalid;
        // Written as a subtraction so that a huge offset plus length cannot overflow; the first
        // test keeps the subtraction from wrapping.
        if (entry->offset > data_size || entry->length > data_size - entry->offset) return invalid;
        // No early return on a match, so a bad entry further on still fails the lookup.
        if (!found && entry->name == name) found = PackEntry{data_start + entry->offset, entry->length};
        running += entry->length;
    }
    if (running != data_size) return invalid;
    if (!found) return fail("Không tìm thấy font " + std::string(name) + " trong gói tài nguyên.");
    return *found;
}

Result<Bytes> font_from_pack(Bytes pack, std::string_view name) {
    Result<PackEntry> entry = find_in_pack(pack.first(std::min(pack.size(), kPackHeadBytes)), pack.size(), name);
    if (!entry) return fail(entry.error());
    // In range because the entry was checked against pack.size(). The result points into pack and
    // is valid only as long as those bytes are.
    return pack.subspan(entry->offset, entry->length);
}

}  // namespace fonts
