// What names an installed font: its identifier, the text of its name table and the bounded read
// of its file. The scan and the registry are in installed_fonts_scan_test.cpp.
#include "installed_fonts/installed_fonts.hpp"
#include "installed_fonts/names.hpp"
#include "support/font_fixtures.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using installed_fonts::FontNames;
using testing_support::fixture_font;
using testing_support::read_file;

// Sixty-four times the letter a is valid lower-case hex, so "system:" plus this string has the
// full 71 characters of an identifier. The JSON test at the end uses it as well.
const std::string kHex64(64, 'a');

// Each refused identifier breaks one rule, so a failure points at the check that let it through.
// In the last long case 7 + 62 + 2 bytes make 71, so a length check alone would accept it.
TEST(SystemFontId, AcceptsExactlySystemAndSixtyFourLowerCaseHexDigits) {
    struct Case {
        std::string text;
        bool accepted;
    } cases[] = {
        {"system:" + kHex64, true},
        {"system:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true},
        {"system:0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef", false},  // upper case
        {"system:" + std::string(63, 'a'), false},                                          // 70 characters
        {"system:" + std::string(65, 'a'), false},                                          // 72 characters
        {"System:" + kHex64, false},
        {"systen:" + kHex64, false},
        {"system:" + std::string(63, 'a') + "g", false},
        {"system:" + std::string(62, 'a') + "\xC3\xA1", false},  // 71 bytes, but not hex
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(installed_fonts::is_system_font_id(c.text), c.accepted) << c.text;
}

TEST(SystemFontId, IsTheSha256OfTheFileAsSha256sumPrintsIt) {
    // The identifier comes from the bytes read into memory and the expected value from the path,
    // so the two sides share only the file. The recogniser must then accept what content_id
    // produces.
    for (const fs::path& file : {fixture_font("typographic.ttf"), fixture_font("cff.otf"), testing_support::kDejaVuSans}) {
        std::string id = installed_fonts::content_id(read_file(file));
        EXPECT_EQ(id, testing_support::sha256sum_id(file));
        EXPECT_TRUE(installed_fonts::is_system_font_id(id));
    }
}

// Writes each UTF-16 unit high byte first, the order a name table uses for Unicode and Windows
// records. U+1F600 is two units, D83D and DE00, and comes out as D8 3D DE 00.
std::string utf16(std::u16string_view text) {
    std::string out;
    for (char16_t u : text) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    }
    return out;
}

// An empty record decodes to empty text, not to nullopt; turning it down is left to usable(). The
// odd-length bytes need an explicit length of 3, since a plain C string would end at the first
// NUL, and the literal is split because "\x00A" would read as one escape.
TEST(FontNameText, DecodesUnicodeWindowsAndMacRomanRecordsOnly) {
    struct Case {
        std::uint16_t platform, encoding;
        std::string bytes;
        std::optional<std::string> text;
    } cases[] = {
        {0, 3, utf16(u"Ab"), "Ab"},
        {0, 4, utf16(u"\U0001F600"), "\xF0\x9F\x98\x80"},  // a surrogate pair
        {3, 1, utf16(u"Tiếng Việt"), "Tiếng Việt"},
        {3, 10, utf16(u"Ab"), "Ab"},
        {3, 0, utf16(u"Sym"), "Sym"},
        {3, 2, utf16(u"Ab"), std::nullopt},                // Shift JIS
        {1, 0, "Caf\x8E \xA5\xDB", "Café •€"},            // Macintosh Roman
        {1, 1, "Ab", std::nullopt},                        // Macintosh Japanese
        {2, 1, utf16(u"Ab"), std::nullopt},                // the retired ISO platform
        {3, 1, std::string("\x00" "A\x00", 3), std::nullopt},  // odd length
        {3, 1, utf16(u"A") + "\xD8\x3D", std::nullopt},    // a high surrogate at the end
        {3, 1, "\xD8\x3D" + utf16(u"A"), std::nullopt},    // a high surrogate before a letter
        {3, 1, "\xDE\x00" + utf16(u"A"), std::nullopt},    // a low surrogate alone
        {3, 1, "", ""},
    };
    for (const Case& c : cases) {
        // Language 0x409 and name ID 1 are the same for each case, so only platform, encoding and
        // bytes can change the result.
        fonts::NameRecord record{c.platform, c.encoding, 0x409, 1, c.bytes};
        EXPECT_EQ(installed_fonts::names::decode(record), c.text) << c.platform << "/" << c.encoding;
    }
}

TEST(FontNameText, UsableTextIsShortVisibleAndFreeOfControls) {
    std::string vietnamese_200;
    // Appended in a loop because the fill constructor repeats a single byte, while this letter
    // takes several in UTF-8. The limit counts characters, so the long byte length must not
    // matter.
    for (int i = 0; i < 200; ++i) vietnamese_200 += "ệ";
    struct Case {
        std::string text;
        bool usable;
    } cases[] = {
        {"Noto Sans", true},
        {"  Padded  ", true},  // kept untrimmed, judged by what is left
        {"", false},
        {"   ", false},
        {"\xE3\x80\x80\xC2\xA0", false},  // ideographic space and no-break space only
        {std::string(200, 'x'), true},
        {std::string(201, 'x'), false},
        {vietnamese_200, true},  // 600 bytes, 200 characters
        {vietnamese_200 + "x", false},
        {"Bad\x01Name", false},
        {"Bad\x1F", false},
        {"Bad\x7F", false},
        {"Bad\xC2\x85", false},  // U+0085
        {"Bad\xC2\x9F", false},  // U+009F
        {"Ok\xC2\xA0Name", true},  // U+00A0 is no control
    };
    for (const Case& c : cases) EXPECT_EQ(installed_fonts::names::usable(c.text), c.usable) << c.text;
}

// The order of IDs outranks the order of the table: the table is searched for the preferred ID
// first, and for the fallback only when that gives nothing. Table order decides only among records
// of one ID.
TEST(FontNameText, PicksTheFirstUsableRecordOfTheIdThenOfTheFallback) {
    // Builds a Windows record. Encoding 1 decodes as UTF-16, while passing 2 gives a record that
    // decode() refuses, which is how the "Sjis" case gets its undecodable entry.
    auto rec = [](std::uint16_t id, std::u16string_view text, std::uint16_t encoding = 1) {
        return fonts::NameRecord{3, encoding, 0x409, id, utf16(text)};
    };
    using Records = std::vector<fonts::NameRecord>;
    struct Case {
        const char* what;
        Records records;
        std::optional<std::string> picked;
    } cases[] = {
        {"the preferred id wins even after the fallback in table order", {rec(1, u"Legacy"), rec(16, u"Typo")}, "Typo"},
        {"unusable preferred records fall through to the next of the same id",
         {rec(16, u"  "), rec(16, std::u16string(201, u'x')), rec(16, u"Third"), rec(1, u"Legacy")}, "Third"},
        {"undecodable records are passed over", {rec(16, u"Sjis", 2), rec(1, u"Legacy")}, "Legacy"},
        {"only unusable records of both ids", {rec(16, u" "), rec(1, u"\x01")}, std::nullopt},
        {"other ids never count", {rec(4, u"Full Name"), rec(6, u"PostScript")}, std::nullopt},
    };
    // 16 is the preferred ID and 1 the fallback. In the second case the blank and the
    // 201-character records are skipped and "Third" is taken, although a usable record of ID 1
    // follows.
    for (const Case& c : cases) EXPECT_EQ(installed_fonts::names::pick(c.records, 16, 1), c.picked) << c.what;
}

TEST(FontMetadata, NamesFromTheFixtureFontsAndRefusals) {
    // The two damaged cases start from this good font, so the refusal can only come from the
    // damage: one swaps the first four bytes for another tag, the other keeps the tag and cuts the
    // rest at 200 bytes.
    std::string dejavu = read_file(testing_support::kDejaVuSans);
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<FontNames> names;
    } cases[] = {
        {"typographic names win", read_file(fixture_font("typographic.ttf")), FontNames{"Varnok Typo", "Wide Bold"}},
        {"first usable family record, no style", read_file(fixture_font("second-choice.ttf")),
         FontNames{"Second Choice", "Regular"}},
        {"CFF outlines", read_file(fixture_font("cff.otf")), FontNames{"Varnok CFF", "Regular"}},
        {"a collection, though it parses", read_file(fixture_font("collection.ttf")), std::nullopt},
        {"the Apple 'true' tag", "true" + dejavu.substr(4), std::nullopt},
        {"a good tag on a broken font", dejavu.substr(0, 200), std::nullopt},
        {"three bytes", std::string("\x00\x01\x00", 3), std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<FontNames> got = installed_fonts::metadata(c.bytes);
        // Must stay an ASSERT: it ends the test when only one side has names, so the block below
        // never dereferences an empty c.names.
        ASSERT_EQ(got.has_value(), c.names.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(got->family, c.names->family) << c.what;
            EXPECT_EQ(got->style, c.names->style) << c.what;
        }
    }
}

// fontTools decodes the same records independently; for real fonts the first decodable record
// of ID 16 (else 1) and of ID 17 (else 2) must give the same names.
TEST(FontMetadata, AgreesWithFontToolsOnRealFonts) {
    const fs::path node = fs::path(VARNOK_SOURCE_DIR) / "node_modules/@expo-google-fonts";
    // Each path has to exist on the machine. TTFont raises on a missing file, which ends the
    // script before it prints the lines of the later fonts.
    std::vector<fs::path> files = {
        testing_support::kDejaVuSans,
        "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Oblique.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSerif-BoldItalic.ttf",
        testing_support::kNotoSans,
        "/usr/share/fonts/truetype/noto/NotoSerif-BoldItalic.ttf",
        testing_support::kBeVietnamBold,
        node / "inter/600SemiBold/Inter_600SemiBold.ttf",
        node / "montserrat/800ExtraBold_Italic/Montserrat_800ExtraBold_Italic.ttf",
        node / "dancing-script/700Bold/DancingScript_700Bold.ttf",
        fixture_font("cff.otf"),
    };
    // Prints family, a tab and style for each path, with "Regular" where no style record serves.
    // It skips undecodable and blank text but knows neither the 200-character limit, the ban on
    // controls nor the refused encodings, so a font added to the list must not depend on those.
    const char* oracle = R"(
import sys
from fontTools.ttLib import TTFont
def first(names, ids):
    for i in ids:
        for r in names:
            if r.nameID != i:
                continue
            try:
                text = r.toUnicode(errors="strict")
            except Exception:
                continue
            if text.strip():
                return text
    return None
for path in sys.argv[1:]:
    names = TTFont(path, lazy=True)["name"].names
    print(first(names, [16, 1]), first(names, [17, 2]) or "Regular", sep="\t")
)";
    // With -c, Python puts "-c" itself in sys.argv[0], so sys.argv[1:] holds exactly the font
    // paths appended next.
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", oracle};
    for (const fs::path& f : files) argv.push_back(f.string());
    std::optional<std::string> out = test_support::run_capture(argv);
    ASSERT_TRUE(out) << "fontTools did not run";
    std::istringstream lines(*out);
    // The script prints in argument order, so walking the same list again pairs each line with its
    // font.
    for (const fs::path& f : files) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << f;
        std::optional<FontNames> names = installed_fonts::metadata(read_file(f));
        ASSERT_TRUE(names) << f;
        EXPECT_EQ(names->family + "\t" + names->style, line) << f;
    }
}

// Both limits are inclusive: 12 bytes and 32 * 1024 * 1024 = 33,554,432 bytes are read, one byte
// less or more is refused.
TEST(ReadBounded, TakesRegularFilesOfTwelveBytesToThirtyTwoMebibytes) {
    testing_support::TempDir dir;
    // The file is created first because resize_file works only on an existing one. The accepted
    // files hold nothing but zeros, so this read judges type and size and not whether the content
    // is a font.
    auto sized = [&](const std::string& name, off_t size) {
        fs::path p = dir / name;
        testing_support::write_file(p, "");
        fs::resize_file(p, static_cast<std::uintmax_t>(size));  // sparse: cheap even at 32 MiB
        return p;
    };
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A
    // reader that waited would hang this test instead of failing it.
    fs::path fifo = dir / "pipe.ttf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir / "folder.ttf");
    struct Case {
        fs::path path;
        std::optional<std::size_t> size;
    } cases[] = {
        {sized("eleven", 11), std::nullopt},
        {sized("twelve", 12), 12},
        {sized("max", 33'554'432), 33'554'432},
        {sized("over", 33'554'433), std::nullopt},
        {dir / "missing.ttf", std::nullopt},
        {dir / "folder.ttf", std::nullopt},
        {fifo, std::nullopt},  // refused at once, not waited on
    };
    for (const Case& c : cases) {
        fonts::Result<std::string> got = installed_fonts::read_bounded(c.path);
        if (c.size) {
            ASSERT_TRUE(got.ok()) << c.path;
            EXPECT_EQ(got->size(), *c.size) << c.path;
        } else {
            ASSERT_FALSE(got.ok()) << c.path;
            // Wrong size, wrong type and a missing path all give the same error, so a caller can't
            // tell them apart.
            EXPECT_EQ(got.error(), installed_fonts::unavailable());
        }
    }
    // The cases above compare only sizes; this one compares the bytes.
    EXPECT_EQ(*installed_fonts::read_bounded(testing_support::kDejaVuSans), read_file(testing_support::kDejaVuSans));
}

TEST(InstalledFontRecord, JsonKeepsTheDeclaredKeyOrder) {
    installed_fonts::InstalledFont font{"system:" + kHex64, "Zeta", "Bold", "Zeta — Bold"};
    EXPECT_EQ(common::dump_compact(font.to_json()),
              R"({"id":"system:)" + kHex64 + R"(","family":"Zeta","style":"Bold","label":"Zeta — Bold"})");
}

}  // namespace
