// SHA-256, Base64, UUID, RFC 3339 and strict JSON helpers: small tables of known answers.
#include "common/base64.hpp"
#include "common/json.hpp"
#include "common/sha256.hpp"
#include "common/time.hpp"
#include "common/uuid.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>

// The digests are compared as lower-case hex. Empty input is an ordinary case with a digest of its
// own, so hashing nothing must not fail or return an empty text.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(common::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(common::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // One million bytes is exactly 15,625 blocks of 64, so no partial block is left over and the
    // padding with the bit length has to fill a block of its own.
    EXPECT_EQ(common::sha256_hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Base64, StrictDecodingTakesOnlyCanonicalPaddedText) {
    struct Case {
        const char* text;
        // No bytes and no value are different answers: the empty text decodes to an empty string,
        // while nullopt means that the text was refused.
        std::optional<std::string> bytes;
    } cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"+/+/", "\xfb\xff\xbf"},
        {"Zg", std::nullopt},        // padding missing
        {"Zg=", std::nullopt},       // padding short
        {"Zh==", std::nullopt},      // leftover bits not zero
        {"Zm9=", std::nullopt},      // leftover bits not zero
        {"Zm9v\n", std::nullopt},    // white space
        {"Zg==Zg==", std::nullopt},  // text after the padding
        {"-_-_", std::nullopt},      // the URL alphabet
    };
    // In Zg== the second character stands for 32, binary 100000: its first two bits finish the
    // letter f and its last four are zero. Zh== has 33 there, 100001, so a lenient decoder would
    // read f from it as well. Refusing it leaves a byte string with one accepted spelling. The row
    // +/+/ carries the same bits as -_-_ does in the URL alphabet, yet just the first is taken.
    for (const Case& c : cases) EXPECT_EQ(common::base64_decode_strict(c.text), c.bytes) << c.text;
    const std::string name = "Móc khóa.stl";
    // The two accented letters take two bytes each in UTF-8, so 12 characters are 14 bytes: four
    // groups of three and two bytes over, which makes 20 characters with one padding sign.
    EXPECT_EQ(common::base64_encode(name), "TcOzYyBraMOzYS5zdGw=");
    EXPECT_EQ(common::base64_decode_strict(common::base64_encode(name)), name);
}

TEST(Uuid, ParsesTheUsualFormsOnly) {
    const std::string canonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";
    struct Case {
        std::string text;
        bool ok;
    } cases[] = {
        {canonical, true},
        {"67E55044-10B1-426F-9247-BB680E5FE0C8", true},
        {"67e5504410b1426f9247bb680e5fe0c8", true},
        {"{67e55044-10b1-426f-9247-bb680e5fe0c8}", true},
        {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8", true},
        {"67e55044-10b1-426f-9247-bb680e5fe0c", false},    // one digit short
        {"67e55044-10b1-426f-9247-bb680e5fe0c8a", false},  // one digit long
        {"67e5504410b1-426f-9247-bb680e5fe0c8-", false},   // hyphens moved
        {"67e55044-10b1-426f-9247-bb680e5fe0g8", false},
        {"", false},
    };
    // This loop checks acceptance alone; the value is checked below. The row with moved hyphens
    // still has 36 characters, 32 digits and four hyphens, so counting them is not enough and
    // their places must be checked.
    for (const Case& c : cases) EXPECT_EQ(common::uuid::parse(c.text).has_value(), c.ok) << c.text;
    // Braces and capitals are accepted on input but do not survive: format gives the lower-case
    // hyphenated form whatever form was parsed.
    EXPECT_EQ(common::uuid::format(*common::uuid::parse("{67E55044-10B1-426F-9247-BB680E5FE0C8}")), canonical);
    EXPECT_TRUE(common::uuid::is_hyphenated(canonical));
    // The hyphenated test is narrower than parse, which accepts this same text of 32 digits.
    EXPECT_FALSE(common::uuid::is_hyphenated("67e5504410b1426f9247bb680e5fe0c8"));
}

TEST(Uuid, RandomV4CarriesVersionAndVariant) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        std::string text = common::uuid::format(common::uuid::random_v4());
        // Index 14 is the first digit of the third group (8 + 1 + 4 + 1), where a UUID keeps its
        // version.
        EXPECT_EQ(text[14], '4') << text;
        // Index 19 opens the fourth group. The variant fixes its two top bits to 10, which leaves
        // the digits 8, 9, a and b.
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    // A set drops repeats, so 64 entries mean 64 different values. With 122 random bits in a
    // version 4 UUID, a chance repeat is not a practical concern.
    EXPECT_EQ(seen.size(), 64u);
}

TEST(Rfc3339, DateTimes) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"2024-05-01T08:30:00Z", true},
        {"2024-05-01T08:30:00.123Z", true},
        {"2024-05-01t08:30:00z", true},
        {"2024-05-01T08:30:00+07:00", true},
        {"2024-05-01T08:30:00-00:30", true},
        {"2024-02-29T00:00:00Z", true},
        {"2016-12-31T23:59:60Z", true},  // leap second
        {"2023-02-29T00:00:00Z", false},
        {"1900-02-29T00:00:00Z", false},
        {"2024-04-31T00:00:00Z", false},
        {"2024-13-01T00:00:00Z", false},
        {"2024-05-01T24:00:00Z", false},
        {"2024-05-01T08:30:00", false},  // no offset
        {"2024-05-01 08:30:00Z", false},
        {"2024-05-01T08:30:00.Z", false},
        {"2024-05-01T08:30:00+0700", false},
        {"2024-05-01T08:30:00+24:00", false},
        {"2024-05-01T08:30Z", false},
        {"2024-05-01", false},
        {"2024-05-01T08:30:00Zjunk", false},
        {"", false},
    };
    // The rows check the calendar as well as the shape: 2024 has a 29 February, while 1900 has
    // none because it divides by 100 but not by 400. Lower-case t and z are accepted, a space in
    // place of the T is not, and second 60 passes for the leap second.
    for (const Case& c : cases) EXPECT_EQ(common::time::is_rfc3339_date_time(c.text), c.ok) << c.text;
}

// Long plain strings take a shorter road through the strict parser; whatever the road, the value
// and the refusals must be those of the library's own reading of the same text.
TEST(StrictJson, LongStringsReadAsTheLibraryReadsThem) {
    const std::string a(5000, 'A'), b(9000, 'b');
    const std::string accented = std::string(3000, 'x') + "\xc3\xa9" + std::string(3000, 'y');
    // The doubled backslashes leave JSON escapes in the text: ten characters for a newline, an
    // accented letter and a quote, which decode to four bytes. The value is therefore shorter than
    // its source and cannot be a plain copy of it.
    const std::string escaped = std::string(3000, 'x') + "\\n\\u00e9\\\"" + std::string(3000, 'y');
    struct Case {
        const char* label;
        std::string text;
    };
    const Case read[] = {
        {"the value of a key", "{\"rgba\":\"" + a + "\",\"w\":1}"},
        {"beside short strings and keys", "{\"k\":\"s\",\"p\":{\"x\":\"" + a + "\",\"y\":[\"t\",\"" + b + "\"]},\"z\":\"u\"}"},
        {"in an array, white space around", "[ \"" + a + "\" ,\n\"" + b + "\"\t]"},
        {"the whole text", "\"" + b + "\""},
        {"a long key", "{\"" + a + "\" : \"" + b + "\"}"},
        {"with a character beyond ASCII", "{\"v\":\"" + accented + "\"}"},
        {"with escapes", "{\"v\":\"" + escaped + "\"}"},
        {"just under the length", "{\"v\":\"" + std::string(4095, 'q') + "\"}"},
    };
    for (const Case& c : read) {
        auto parsed = common::parse_json_strict(c.text);
        // ASSERT stops here on a refusal, because the next line reads through the optional value.
        ASSERT_TRUE(parsed.value) << c.label << ": " << parsed.error;
        EXPECT_EQ(*parsed.value, common::Json::parse(c.text)) << c.label;
    }

    struct Refusal {
        const char* label;
        std::string text;
        // An empty error means that just the refusal is checked, not its wording.
        std::string error;
    };
    const Refusal refused[] = {
        {"a fault after a long string, placed in the text as it came",
         "{\"v\":\"" + a + "\",}", "syntax error while parsing object key - unexpected '}'; expected string literal"},
        {"a repeated key beside a long value", "{\"v\":\"" + a + "\",\"v\":1}", "duplicate key \"v\""},
        {"a repeated long key", "{\"" + a + "\":1,\"" + a + "\":2}", "duplicate key \"" + a + "\""},
        {"cut short inside a long string", "{\"v\":\"" + a, ""},
        {"a control character in a long string", "{\"v\":\"" + a + "\t" + a + "\"}", ""},
    };
    for (const Refusal& c : refused) {
        auto parsed = common::parse_json_strict(c.text);
        EXPECT_FALSE(parsed.value) << c.label;
        if (c.error.empty()) continue;
        // A duplicate-key message is ours to the last letter, so it is compared whole, even with a
        // key of 5000 characters in it. A syntax message is searched for a fragment, and then for
        // its column. In the first row the stray brace is the last character, so the column equals
        // the text's length: 6 + 5000 + 3 = 5009.
        if (c.error.rfind("duplicate", 0) == 0)
            EXPECT_EQ(parsed.error, c.error) << c.label;
        else
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << c.label << ": " << parsed.error;
        // The position in the message is the one in the text as it came.
        if (c.error.rfind("syntax", 0) == 0)
            EXPECT_NE(parsed.error.find("column " + std::to_string(c.text.size())), std::string::npos) << parsed.error;
    }
}
