// SHA-256, Base64, UUID and RFC 3339 helpers: small tables of known answers.
#include "common/base64.hpp"
#include "common/sha256.hpp"
#include "common/time.hpp"
#include "common/uuid.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(common::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(common::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(common::sha256_hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Base64, StrictDecodingTakesOnlyCanonicalPaddedText) {
    struct Case {
        const char* text;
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
    for (const Case& c : cases) EXPECT_EQ(common::base64_decode_strict(c.text), c.bytes) << c.text;
    const std::string name = "Móc khóa.stl";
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
    for (const Case& c : cases) EXPECT_EQ(common::uuid::parse(c.text).has_value(), c.ok) << c.text;
    EXPECT_EQ(common::uuid::format(*common::uuid::parse("{67E55044-10B1-426F-9247-BB680E5FE0C8}")), canonical);
    EXPECT_TRUE(common::uuid::is_hyphenated(canonical));
    EXPECT_FALSE(common::uuid::is_hyphenated("67e5504410b1426f9247bb680e5fe0c8"));
}

TEST(Uuid, RandomV4CarriesVersionAndVariant) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        std::string text = common::uuid::format(common::uuid::random_v4());
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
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
    for (const Case& c : cases) EXPECT_EQ(common::time::is_rfc3339_date_time(c.text), c.ok) << c.text;
}
