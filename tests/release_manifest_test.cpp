/*
 * Checks how a release manifest is read in two stages: parse_manifest accepts or refuses the
 * document as a whole, and platform_entry then picks one platform's download out of the accepted
 * Release. Both hand back a variant, so a test asserts which alternative it holds before calling
 * std::get, which would throw on the other. Faults inside a platform's entry surface only at the
 * second stage, so a manifest can parse and still offer nothing usable for a platform.
 */
#include "desktop/updater/manifest.hpp"

#include <gtest/gtest.h>

using namespace desktop::updater;

namespace {

// In a raw string, \n stays a backslash and an n, so the JSON parser is what turns it into the
// line break expected in the notes.
const char* kGood = R"({"version":"0.2.0","notes":"Sửa lỗi\nThêm mẫu","pub_date":"2025-01-31T10:00:00Z",
  "platforms":{"linux-x86_64":{"url":"https://r.example/varnok","signature":"sig"},
               "darwin-aarch64":{"url":"https://r.example/varnok.app.tar.gz","signature":"s2"}}})";

}  // namespace

TEST(ReleaseManifest, ReadsTheReleaseAndItsPlatformEntry) {
    auto parsed = parse_manifest(kGood);
    ASSERT_TRUE(std::holds_alternative<Release>(parsed));
    const Release& r = std::get<Release>(parsed);
    EXPECT_EQ(r.version, "0.2.0");
    EXPECT_EQ(r.parsed.minor, 2u);
    EXPECT_EQ(r.notes, "Sửa lỗi\nThêm mẫu");
    EXPECT_EQ(r.date, "2025-01-31T10:00:00Z");
    EXPECT_EQ(r.raw.at("platforms").size(), 2u);
    auto entry = platform_entry(r, "linux-x86_64");
    ASSERT_TRUE(std::holds_alternative<PlatformEntry>(entry));
    EXPECT_EQ(std::get<PlatformEntry>(entry).url, "https://r.example/varnok");
    EXPECT_EQ(std::get<PlatformEntry>(entry).signature, "sig");
    // A platform the manifest does not list gives an error, not an empty entry.
    EXPECT_TRUE(std::holds_alternative<ManifestError>(platform_entry(r, "linux-riscv64")));
}

TEST(ReleaseManifest, NotesAndDateMayBeMissing) {
    // A null and an absent field both come out as an empty string, and the leading v is accepted
    // and kept as written.
    auto parsed = parse_manifest(R"({"version":"v1.0.0","notes":null,"platforms":{}})");
    ASSERT_TRUE(std::holds_alternative<Release>(parsed));
    EXPECT_EQ(std::get<Release>(parsed).notes, "");
    EXPECT_EQ(std::get<Release>(parsed).date, "");
    EXPECT_EQ(std::get<Release>(parsed).version, "v1.0.0");
}

TEST(ReleaseManifest, RefusesWhatCannotBeAnUpdate) {
    const char* bad[] = {
        "",
        "<html>not found</html>",
        R"({"version":"0.2.0","platforms":{}} trailing)",
        R"({"version":"0.2.0","version":"0.3.0","platforms":{}})",  // a repeated key
        R"(["0.2.0"])",
        R"({"platforms":{}})",
        R"({"version":2,"platforms":{}})",
        R"({"version":"two","platforms":{}})",
        R"({"version":"0.2","platforms":{}})",
        R"({"version":"0.2.0"})",
        R"({"version":"0.2.0","platforms":[]})",
        R"({"version":"0.2.0","notes":["a"],"platforms":{}})",
        R"({"version":"0.2.0","pub_date":1,"platforms":{}})",
    };
    for (const char* body : bad) EXPECT_TRUE(std::holds_alternative<ManifestError>(parse_manifest(body))) << body;

    // These must still parse as a Release. The entry is refused when it is asked for: not an
    // object, no url or no signature, a scheme other than https, or a signature that is not a
    // string.
    const char* bad_entries[] = {
        R"({"version":"0.2.0","platforms":{"linux-x86_64":"https://r.example/varnok"}})",
        R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://r.example/varnok"}}})",
        R"({"version":"0.2.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
        R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"http://r.example/varnok","signature":"s"}}})",
        R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"file:///tmp/varnok","signature":"s"}}})",
        R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://r.example/v","signature":7}}})",
    };
    for (const char* body : bad_entries) {
        auto parsed = parse_manifest(body);
        ASSERT_TRUE(std::holds_alternative<Release>(parsed)) << body;
        EXPECT_TRUE(std::holds_alternative<ManifestError>(platform_entry(std::get<Release>(parsed), "linux-x86_64")))
            << body;
    }
}
