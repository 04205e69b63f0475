/*
 * Checks the font pack container, then the pack that the build makes. The first helpers assemble
 * packs in memory: eight bytes of magic, a four-byte index length, a JSON index, then the font
 * bytes end to end. Hand-made packs go through font_from_pack, which holds the whole pack, and in
 * two tests also through find_in_pack, which sees just the head and the total size, so that both
 * readers must agree. The last test reads the built pack from disk, checks each listed font
 * against the catalog files and compares it with the files it was made from.
 */
#include "fonts/outline_source.hpp"
#include "fonts/outlines.hpp"
#include "fonts/pack.hpp"
#include "installed_fonts/installed_fonts.hpp"

#include "common/json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins the parts without checking them, so a test can pair an index with data that disagrees with
// it. `magic` needs at least eight characters, as eight are copied whatever its length.
Bytes raw_pack(const std::string& index, std::size_t data_size, const char* magic = "KVRFONT1") {
    Bytes out(magic, magic + 8);
    std::uint32_t n = static_cast<std::uint32_t>(index.size());
    // Least significant byte first, the order in which head_of reads it back: an index of 300
    // bytes is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    out.insert(out.end(), index.begin(), index.end());
    // Filler, not real fonts: the tests on hand-made packs look at places, sizes and names, and
    // don't open what they find.
    for (std::size_t i = 0; i < data_size; ++i) out.push_back(static_cast<std::uint8_t>('a' + i % 26));
    return out;
}

// Writes a JSON string, escaping just what the tests put in names. Other bytes pass through as
// they are, so U+007F and UTF-8 sequences reach the reader unescaped.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        // A raw tab inside a string is not valid JSON. Escaped, it gets past the parser, so the
        // pack with a tab is refused for its name and not for its syntax.
        if (c == '\t') {
            out += "\\t";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// An index whose offsets are the running sums, as a writer makes it.
std::string index_of(const std::vector<std::pair<std::string, std::uint64_t>>& fonts) {
    std::string out = "[";
    std::uint64_t offset = 0;
    for (const auto& [name, length] : fonts) {
        if (out.size() > 1) out += ",";
        out += "{\"name\":" + quoted(name) + ",\"offset\":" + std::to_string(offset) +
               ",\"length\":" + std::to_string(length) + "}";
        // Offsets count from the end of the index, not from the pack's start: lengths 3 and 2 give
        // offsets 0 and 3.
        offset += length;
    }
    return out + "]";
}

// The data is exactly as long as the lengths add up to, so a pack from here can break only the
// rules on names, number of entries and sizes.
Bytes pack_of(const std::vector<std::pair<std::string, std::uint64_t>>& fonts) {
    std::uint64_t total = 0;
    for (const auto& f : fonts) total += f.second;
    return raw_pack(index_of(fonts), total);
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::string kInvalid = fonts::kInvalidPackMessage;

// The pack up to the end of its index, as a reader that fetches only that much holds it; the
// whole pack when its index length does not fit.
std::span<const std::uint8_t> head_of(const Bytes& pack) {
    // Too short to hold an index length, so reading bytes 8 to 11 would run past the end.
    if (pack.size() < 12) return pack;
    // Widened before the shifts: as an int, a byte of 128 or more shifted by 24 would reach the
    // sign bit. In 64 bits, adding 12 can't overflow either.
    const std::uint64_t n = std::uint64_t(pack[8]) | std::uint64_t(pack[9]) << 8 | std::uint64_t(pack[10]) << 16 |
                            std::uint64_t(pack[11]) << 24;
    return std::span(pack).first(static_cast<std::size_t>(std::min<std::uint64_t>(pack.size(), 12 + n)));
}

// A lookup from the head alone, with the fonts' places counted from the pack's first byte.
std::string found_from_head(const Bytes& pack, std::string_view name) {
    // The total size is passed separately because the head doesn't show how much data follows.
    // Success and failure both become text, so one comparison covers either.
    auto r = fonts::find_in_pack(head_of(pack), pack.size(), name);
    return r.ok() ? "at " + std::to_string(r->offset) + " length " + std::to_string(r->length) : r.error();
}

TEST(FontPack, FindsEachFontAsAViewIntoThePack) {
    Bytes pack = pack_of({{"A.ttf", 3}, {"B.otf", 2}});
    auto a = fonts::font_from_pack(pack, "A.ttf");
    auto b = fonts::font_from_pack(pack, "B.otf");
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok()) << b.error();
    // The data is the last five bytes. The index takes 79 bytes here, so the data starts at 12 +
    // 79 = 91, and B.otf, at offset 3 in the index, is found at 94.
    const std::size_t data = pack.size() - 5;
    // Comparing addresses, not contents, proves that the result points into the pack and is no
    // copy. The pack must therefore outlive it.
    EXPECT_EQ(a->data(), pack.data() + data);
    EXPECT_EQ(a->size(), 3u);
    EXPECT_EQ(b->data(), pack.data() + data + 3);
    EXPECT_EQ(b->size(), 2u);
    EXPECT_EQ(found_from_head(pack, "A.ttf"), "at " + std::to_string(data) + " length 3");
    EXPECT_EQ(found_from_head(pack, "B.otf"), "at " + std::to_string(data + 3) + " length 2");
}

// The question is the same for each pack, even one that has no A.ttf. The answer must be the
// message for an invalid pack, so the container has to be checked before the name is looked up.
TEST(FontPack, RefusesEveryBreachOfTheContainer) {
    const std::string one = index_of({{"A.ttf", 3}});
    Bytes past_end = raw_pack(one, 3);
    // The index is 40 bytes and the pack 55. A stated length of 44 would end at byte 56, one past
    // the end.
    past_end[8] = static_cast<std::uint8_t>(one.size() + 4);  // index length beyond the pack
    Bytes zero_index = raw_pack("", 0);
    Bytes huge_index = raw_pack(one, 3);
    // Least significant byte first: 1 + 0 * 256 + 1 * 65,536, one more than the longest index
    // accepted.
    huge_index[8] = 0x01, huge_index[9] = 0x00, huge_index[10] = 0x01;  // 65,537

    struct Case {
        const char* what;
        Bytes pack;
    };
    // Where the fault lies elsewhere, the data is kept as long as the index says, so that a wrong
    // size can't hide it. The overlap, for example, has lengths 2 and 1 and three bytes of data:
    // the sum agrees and only the second offset is wrong.
    const std::vector<Case> cases = {
        {"11 bytes", Bytes{'K', 'V', 'R', 'F', 'O', 'N', 'T', '1', 0, 0, 0}},
        {"12 bytes, no room for an index", raw_pack("", 0)},
        {"index length 0", zero_index},
        {"index length 65,537", huge_index},
        {"index runs past the end", past_end},
        {"bad magic", raw_pack(one, 3, "KVRFONT2")},
        {"not JSON", raw_pack("[{\"name\":\"A.ttf\",", 3)},
        {"something after the array", raw_pack(one + " x", 3)},
        {"a byte-order mark before the array", raw_pack("\xEF\xBB\xBF" + one, 3)},
        {"an object, not an array", raw_pack("{\"name\":\"A.ttf\",\"offset\":0,\"length\":3}", 3)},
        {"empty array", raw_pack("[]", 0)},
        {"201 entries", pack_of([] {
             std::vector<std::pair<std::string, std::uint64_t>> v;
             // Counts from 0 to 200, which makes 201 entries. The names differ and each font has
             // its byte, so nothing but the number of entries is out of bounds.
             for (int i = 0; i < 201; ++i) v.push_back({"f" + std::to_string(i) + ".ttf", 1});
             return v;
         }())},
        {"name of 161 characters", pack_of({{repeat("é", 157) + ".ttf", 1}})},
        {"empty name", raw_pack("[{\"name\":\"\",\"offset\":0,\"length\":1}]", 1)},
        {"a slash", pack_of({{"a/b.ttf", 1}})},
        {"a backslash", pack_of({{"a\\b.ttf", 1}})},
        {"a tab", pack_of({{"a\tb.ttf", 1}})},
        {"U+0085", pack_of({{"a\xC2\x85" "b.ttf", 1}})},
        {"U+007F", pack_of({{"a\x7F" "b.ttf", 1}})},
        {"two full stops inside", pack_of({{"a..b.ttf", 1}})},
        {"two full stops before the extension", pack_of({{"a..ttf", 1}})},
        {"another extension", pack_of({{"a.woff", 1}})},
        {"names that differ only in case", pack_of({{"Lobster.ttf", 1}, {"lobster.TTF", 1}})},
        {"names equal under full lower-casing", pack_of({{"\xC4\xB0.ttf", 1}, {"i\xCC\x87.ttf", 1}})},
        {"first offset 1", raw_pack("[{\"name\":\"A.ttf\",\"offset\":1,\"length\":2}]", 3)},
        {"a gap", raw_pack("[{\"name\":\"A.ttf\",\"offset\":0,\"length\":1},"
                           "{\"name\":\"B.ttf\",\"offset\":2,\"length\":1}]", 3)},
        {"an overlap", raw_pack("[{\"name\":\"A.ttf\",\"offset\":0,\"length\":2},"
                                "{\"name\":\"B.ttf\",\"offset\":1,\"length\":1}]", 3)},
        {"length 0", raw_pack("[{\"name\":\"A.ttf\",\"offset\":0,\"length\":0}]", 0)},
        {"length 33,554,433", raw_pack("[{\"name\":\"A.ttf\",\"offset\":0,\"length\":33554433}]", 33'554'433)},
        {"a truncated font", raw_pack(index_of({{"A.ttf", 3}, {"B.ttf", 5}}), 7)},
        {"one spare byte after the last file", raw_pack(one, 4)},
        {"an extra key", raw_pack("[{\"name\":\"A.ttf\",\"offset\":0,\"length\":3,\"x\":1}]", 3)},
        {"a missing key", raw_pack("[{\"name\":\"A.ttf\",\"length\":3}]", 3)},
        {"a repeated key", raw_pack("[{\"name\":\"A.ttf\",\"name\":\"B.ttf\",\"offset\":0,\"length\":3}]", 3)},
        {"a negative offset", raw_pack("[{\"name\":\"A.ttf\",\"offset\":-1,\"length\":3}]", 3)},
        {"a fractional offset", raw_pack("[{\"name\":\"A.ttf\",\"offset\":0.5,\"length\":3}]", 3)},
        {"an offset written as a float", raw_pack("[{\"name\":\"A.ttf\",\"offset\":0.0,\"length\":3}]", 3)},
        {"an offset as text", raw_pack("[{\"name\":\"A.ttf\",\"offset\":\"0\",\"length\":3}]", 3)},
        {"a name that is not text", raw_pack("[{\"name\":7,\"offset\":0,\"length\":3}]", 3)},
        {"an array entry of two elements", raw_pack("[[\"A.ttf\",0]]", 3)},
    };
    for (const Case& c : cases) {
        auto r = fonts::font_from_pack(c.pack, "A.ttf");
        // error() is asked for only on failure; a pack that gets through shows up as "accepted" in
        // the test's output.
        EXPECT_EQ(r.ok() ? std::string("accepted") : r.error(), kInvalid) << c.what;
        // The sizes of the fonts are checked against the pack's size, not the head's.
        EXPECT_EQ(found_from_head(c.pack, "A.ttf"), kInvalid) << c.what;
    }
}

// The accepted side of limits that the test above crosses by one. Names are measured in
// characters: 156 letters of two bytes and ".ttf" make 160 characters but 316 bytes. Names are
// twins under full lower-casing, where U+0130 becomes "i" and U+0307; that differs from a plain
// "i", so the last pack is valid.
TEST(FontPack, AcceptsTheBoundaries) {
    std::vector<std::pair<std::string, std::uint64_t>> two_hundred;
    for (int i = 0; i < 200; ++i) two_hundred.push_back({"f" + std::to_string(i) + ".ttf", 1});
    std::string wide_index = index_of({{"A.ttf", 3}});
    // The array takes 40 bytes, so 65,496 spaces bring the index to exactly 65,536. Trailing white
    // space is still valid JSON, but it counts towards the length.
    wide_index += std::string(65'536 - wide_index.size(), ' ');

    struct Case {
        const char* what;
        Bytes pack;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"200 entries", pack_of(two_hundred), "f199.ttf"},
        {"index of 65,536 bytes with white space", raw_pack(wide_index, 3), "A.ttf"},
        {"a name of 160 multi-byte characters", pack_of({{repeat("é", 156) + ".ttf", 2}}), repeat("é", 156) + ".ttf"},
        {"upper-case extension", pack_of({{"FONT.OTF", 2}}), "FONT.OTF"},
        {"the array form of an entry", raw_pack("[[\"A.ttf\",0,3]]", 3), "A.ttf"},
        {"white space around the array", raw_pack(" \n[{\"length\":3,\"offset\":0,\"name\":\"A.ttf\"}]\t", 3), "A.ttf"},
        {"simple but not full lower-case twins", pack_of({{"\xC4\xB0.ttf", 1}, {"i.ttf", 1}}), "i.ttf"},
    };
    for (const Case& c : cases) {
        auto r = fonts::font_from_pack(c.pack, c.name);
        EXPECT_TRUE(r.ok()) << c.what << ": " << (r.ok() ? "" : r.error());
    }
}

TEST(FontPack, TotalSizeLimitIs64MiB) {
    // Only the size of this index matters. The second length has eight digits, like the real one
    // computed below, so the index is 100 bytes in both.
    const std::string probe = index_of({{"A.ttf", 33'554'432}, {"B.ttf", 33'554'000}});
    // 67,108,864 - 12 - 100 leaves 67,108,752 bytes for fonts. The first takes 33,554,432, the
    // most a single font may have, and the second gets the other 33,554,320.
    const std::uint64_t data = 67'108'864 - 12 - probe.size();
    const std::uint64_t second = data - 33'554'432;
    Bytes exact = pack_of({{"A.ttf", 33'554'432}, {"B.ttf", second}});
    ASSERT_EQ(exact.size(), 67'108'864u);
    EXPECT_TRUE(fonts::font_from_pack(exact, "B.ttf").ok());

    // One byte more still has eight digits and stays below the limit for a single font, so the
    // total is the only rule broken.
    Bytes over = pack_of({{"A.ttf", 33'554'432}, {"B.ttf", second + 1}});
    ASSERT_EQ(over.size(), 67'108'865u);
    auto r = fonts::font_from_pack(over, "B.ttf");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kInvalid);
}

// The rule for lookups is stricter than the one for twins: a pack may not hold two names that
// differ only in case, yet asking in the wrong case finds nothing. The message repeats the name as
// it was asked.
TEST(FontPack, NamesAreComparedByteForByte) {
    Bytes pack = pack_of({{"FONT.OTF", 2}, {"e\xCC\x81.ttf", 1}});
    struct Case {
        std::string asked;
        bool found;
    };
    const std::vector<Case> cases = {
        {"FONT.OTF", true},
        {"font.otf", false},
        {"FONT.otf", false},
        {"e\xCC\x81.ttf", true},
        {"\xC3\xA9.ttf", false},  // the composed form is another name
        {"", false},
    };
    for (const Case& c : cases) {
        auto r = fonts::font_from_pack(pack, c.asked);
        EXPECT_EQ(r.ok(), c.found) << c.asked;
        if (!c.found && !r.ok()) {
            EXPECT_EQ(r.error(), "Không tìm thấy font " + c.asked + " trong gói tài nguyên.");
        }
    }
}

TEST(FontPack, ABadEntryAfterTheAnswerStillRefusesThePack) {
    // The wanted font comes first and its three bytes are intact, so a reader that stopped at the
    // first match would return it. The slash in the second name has to be seen before any answer
    // is given.
    Bytes pack = pack_of({{"A.ttf", 3}, {"b/c.ttf", 1}});
    auto r = fonts::font_from_pack(pack, "A.ttf");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kInvalid);
}

// A file that can't be opened gives an empty result and no error, because the iterator is at its
// end at once. Callers have to notice that themselves.
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

common::Json read_json(const std::string& path) {
    Bytes bytes = read_file(path);
    auto parsed = common::parse_json_strict(std::string(bytes.begin(), bytes.end()));
    // EXPECT and not ASSERT, which can't be used in a function that returns a value. After a
    // failure the caller goes on with a null value.
    EXPECT_TRUE(parsed.value) << path << ": " << parsed.error;
    return parsed.value ? *parsed.value : common::Json();
}

// A glyph's outline as a flat list of drawing steps, to compare two fonts glyph for glyph.
class Recorder : public fonts::OutlineSink {
public:
    // Each step is a number for its kind, then the x and y of its points, control points before
    // the end point. A move to (10, 20) adds 1, 10, 20; closing adds a lone 5. Each kind has a
    // fixed number of points, so two different outlines can't give the same list.
    std::vector<double> steps;
    void move_to(fonts::Vec2 p) override { add(1, {p}); }
    void line_to(fonts::Vec2 p) override { add(2, {p}); }
    void quad_to(fonts::Vec2 c, fonts::Vec2 p) override { add(3, {c, p}); }
    void curve_to(fonts::Vec2 c1, fonts::Vec2 c2, fonts::Vec2 p) override { add(4, {c1, c2, p}); }
    void close() override { steps.push_back(5); }

private:
    void add(double op, std::initializer_list<fonts::Vec2> points) {
        steps.push_back(op);
        for (fonts::Vec2 p : points) steps.insert(steps.end(), {p.x, p.y});
    }
};

// A character the font lacks has glyph index 0, and glyph 0 would then be recorded, so callers
// check the index first.
std::vector<double> outline_of(const fonts::OutlineSource& font, char32_t c) {
    Recorder r;
    font.outline(font.glyph_index(c), r);
    return r.steps;
}

// Borrows the bytes: the vector must outlive the span and must not be resized meanwhile.
std::span<const std::uint8_t> span_of(const Bytes& b) { return {b.data(), b.size()}; }

// Covers code points below 0x10000, enough for the letters tested here. "ắ", U+1EAF, takes the
// last branch and becomes E1 BA AF.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    else out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    return out;
}

std::string without_spaces(std::string s) {
    std::erase(s, ' ');
    return s;
}

std::string lower_ascii(std::string s) {
    // The cast is needed because std::tolower is undefined for negative values, which bytes above
    // 0x7F have where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every Vietnamese letter with a mark, small and capital.
const std::u32string kVietnamese =
    U"àảãáạăằẳẵắặâầẩẫấậđèẻẽéẹêềểễếệìỉĩíịòỏõóọôồổỗốộơờởỡớợùủũúụưừửữứựỳỷỹýỵ"
    U"ÀẢÃÁẠĂẰẲẴẮẶÂẦẨẪẤẬĐÈẺẼÉẸÊỀỂỄẾỆÌỈĨÍỊÒỎÕÓỌÔỒỔỖỐỘƠỜỞỠỚỢÙỦŨÚỤƯỪỬỮỨỰỲỶỸÝỴ";

// What a weight means in a catalog font name ("GoldmanBold" is Goldman 700) and in a face's style
// name; a regular face of some families calls itself "Book".
struct Weight {
    int weight;
    const char* name_word;
    std::set<std::string> styles;
};
// A listed font of another weight fails the lookup in the last test, so a new weight needs a row
// here first.
const std::vector<Weight> kWeights = {
    {400, "", {"Regular", "Book"}},
    {700, "Bold", {"Bold"}},
    {900, "Black", {"Black"}},
};

// Every font of the pack the build makes: the catalog's file name is the family and weight that
// the list gives, the face FreeType reads from the pack has that family and style, and it draws
// every Vietnamese letter unless the timetable catalog marks it as without diacritics (the text
// catalog, which offers every font, marks none). A listed file is packed byte for byte; a font
// joined from web font pieces draws every letter exactly as the piece that holds it.
TEST(FontPack, TheCharacterPackHoldsEveryListedFontAsTheCatalogMeansIt) {
    const std::string src = VARNOK_SOURCE_DIR;
    // The pack comes from the build folder and has to be built before this test runs; a missing
    // one reads as empty and stops the test on the next line.
    Bytes pack = read_file(std::string(VARNOK_BINARY_DIR) + "/resources/fonts-characters.kvrpack");
    ASSERT_FALSE(pack.empty());
    const common::Json list = read_json(src + "/tools/fonts-characters.json");
    std::set<std::string> without_marks, with_marks;
    const common::Json timetable = read_json(src + "/data/timetable-catalog.json");
    // A font without the flag counts as false and goes into `with_marks`, so it is held to having
    // the marked letters unless the catalog says otherwise.
    for (const auto& f : timetable["fonts"])
        (f.value("khongDau", false) ? without_marks : with_marks).insert(f["tep"].get<std::string>());

    std::u32string letters = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789" + kVietnamese;
    for (const auto& entry : list["fonts"]) {
        const std::string name = entry["name"].get<std::string>();
        SCOPED_TRACE(name);
        const std::string family = entry["family"].get<std::string>();
        const int weight = entry["weight"].get<int>();
        const bool italic = entry.value("italic", false);
        auto w = std::find_if(kWeights.begin(), kWeights.end(), [&](const Weight& x) { return x.weight == weight; });
        ASSERT_NE(w, kWeights.end()) << weight;
        // Spaces and case are ignored, but nothing else: a 700 italic of a family "Some Font"
        // needs a file name that lowers to "somefontbolditalic".
        EXPECT_EQ(lower_ascii(std::filesystem::path(name).stem().string()),
                  lower_ascii(without_spaces(family) + w->name_word + (italic ? "Italic" : "")));

        auto found = fonts::font_from_pack(pack, name);
        ASSERT_TRUE(found.ok()) << found.error();
        // A copy of its own, which can be compared directly with a file read from disk.
        const Bytes font(found->begin(), found->end());
        auto names = installed_fonts::metadata(std::string_view(reinterpret_cast<const char*>(font.data()), font.size()));
        ASSERT_TRUE(names);
        EXPECT_EQ(names->family, family);
        std::set<std::string> styles;
        // A regular italic face is called just "Italic", so both names of weight 400 fall together
        // into one entry of the set. For 700 the result is "Bold Italic".
        for (const std::string& s : w->styles) styles.insert(italic ? (weight == 400 ? "Italic" : s + " Italic") : s);
        EXPECT_TRUE(styles.count(names->style)) << names->style;

        auto face = fonts::open_font(span_of(font));
        ASSERT_TRUE(face.ok()) << face.error();
        if (with_marks.count(name)) {
            // Gathers the missing letters first, so that a failure shows them together in one
            // message.
            std::string lacking;
            for (char32_t c : kVietnamese)
                if ((*face)->glyph_index(c) == 0) lacking += utf8(c);
            EXPECT_EQ(lacking, "");
        }
        EXPECT_TRUE(fonts::outlines(*found, "Ab", 10, std::make_shared<std::atomic<bool>>(false)).ok());

        // A font with a `source` is a plain copy and is finished here. The rest of the loop is for
        // fonts joined from pieces, whose bytes match no single file.
        if (entry.contains("source")) {
            EXPECT_EQ(font, read_file(src + "/" + entry["source"].get<std::string>()));
            continue;
        }
        // For weight 700 this is "-700-normal.woff" or "-700-italic.woff". As the whole ending
        // must match, files in ".woff2" are left out.
        const std::string ending = "-" + std::to_string(weight) + (italic ? "-italic.woff" : "-normal.woff");
        // Declared before `sources`, so the bytes are destroyed after the fonts opened from them.
        std::vector<Bytes> pieces;
        for (const auto& file : std::filesystem::directory_iterator(src + "/" + entry["webFont"].get<std::string>() + "/files"))
            if (file.path().string().ends_with(ending)) pieces.push_back(read_file(file.path()));
        ASSERT_FALSE(pieces.empty());
        std::vector<std::unique_ptr<fonts::OutlineSource>> sources;
        for (const Bytes& piece : pieces) {
            auto opened = fonts::open_font(span_of(piece));
            ASSERT_TRUE(opened.ok()) << opened.error();
            sources.push_back(std::move(*opened));
        }
        for (char32_t c : letters) {
            // A directory is read in no fixed order, so where several pieces hold a letter,
            // whichever comes first is compared.
            auto piece = std::find_if(sources.begin(), sources.end(), [&](const auto& p) { return p->glyph_index(c) != 0; });
            // Works in both directions: the joined font may neither lose a letter that a piece has
            // nor claim one that no piece has.
            EXPECT_EQ(piece != sources.end(), (*face)->glyph_index(c) != 0) << utf8(c);
            // Joining may renumber glyphs, so the drawings are compared and not the indices. The
            // coordinates must be exactly equal, with no tolerance.
            if (piece != sources.end()) EXPECT_EQ(outline_of(**piece, c), outline_of(**face, c)) << utf8(c);
        }
    }
}

}  // namespace
