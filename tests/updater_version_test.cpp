#include "desktop/updater/version.hpp"

#include <gtest/gtest.h>

using namespace desktop::updater;

TEST(UpdaterVersion, PrecedenceFollowsSemanticVersioning) {
    // Each row: a < b.
    const std::pair<const char*, const char*> ascending[] = {
        {"0.1.3", "0.1.4"},           {"0.1.3", "0.2.0"},         {"0.9.9", "1.0.0"},
        {"0.1.10", "0.2.0"},          {"0.1.9", "0.1.10"},        {"1.0.0-alpha", "1.0.0"},
        {"1.0.0-alpha", "1.0.0-alpha.1"}, {"1.0.0-alpha.1", "1.0.0-alpha.beta"}, {"1.0.0-beta.2", "1.0.0-beta.11"},
        {"1.0.0-beta.11", "1.0.0-rc.1"}, {"1.0.0-rc.1", "1.0.0"},   {"v0.1.3", "v0.1.4"},
    };
    for (const auto& [a, b] : ascending) {
        auto va = parse_release_version(a), vb = parse_release_version(b);
        ASSERT_TRUE(va && vb) << a << " " << b;
        EXPECT_LT(compare_precedence(*va, *vb), 0) << a << " < " << b;
        EXPECT_GT(compare_precedence(*vb, *va), 0) << b << " > " << a;
    }
    // The build part does not rank.
    EXPECT_EQ(compare_precedence(*parse_release_version("1.0.0+1"), *parse_release_version("1.0.0+2")), 0);
    EXPECT_EQ(compare_precedence(*parse_release_version("v0.1.3"), *parse_release_version("0.1.3")), 0);
    for (const char* bad : {"", "v", "1.2", "latest", "1.2.3-", "01.2.3", "1.2.3 "})
        EXPECT_FALSE(parse_release_version(bad)) << bad;
}

TEST(UpdaterVersion, TrustedCommentMustNameTheReleaseVersion) {
    struct Case {
        const char* comment;
        const char* release;
        bool accepted;
    } cases[] = {
        {"timestamp:1700000000\tfile:varnok\tversion:0.2.0", "0.2.0", true},
        {"version:0.2.0", "0.2.0", true},
        {"version:v0.2.0", "0.2.0", true},      // leading "v" removed on both sides
        {"version:0.2.0", "vv0.2.0", true},
        {"version:0.2.0+7", "0.2.0+7", true},
        {"version:0.2.0+7", "0.2.0+8", false},  // build parts count here
        {"version:0.2.0-rc.1", "0.2.0", false},
        {"version:0.2.1", "0.2.0", false},
        {"timestamp:1700000000\tfile:varnok", "0.2.0", false},  // no version field
        {"", "0.2.0", false},
        {"version: 0.2.0", "0.2.0", false},     // not a semantic version, and not the same text
        {"version:nightly", "nightly", true},   // neither parses: the texts decide
        {"version:nightly", "vnightly", false},
        {"file:version:0.2.0\tversion:0.3.0", "0.3.0", true},  // a field must begin with "version:"
        {"version:0.2.0\tversion:0.3.0", "0.3.0", false},       // the first such field decides
        {"xversion:0.2.0", "0.2.0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trusted_comment_names_version(c.comment, c.release), c.accepted) << c.comment << " / " << c.release;
}
