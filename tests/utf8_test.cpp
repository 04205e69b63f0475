#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Utf8, AcceptsOnlyWellFormedText) {
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"ascii", "abc", true},
        {"empty", "", true},
        {"two, three and four bytes", "\xC3\xA9\xE1\xBB\x87\xF0\x9F\x98\x80", true},
        {"embedded NUL is still UTF-8", std::string("a\0b", 3), true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"lone continuation byte", "\x80", false},
        {"overlong two-byte form", "\xC0\xAF", false},
        {"overlong three-byte form", "\xE0\x80\xAF", false},
        {"overlong four-byte form", "\xF0\x80\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"truncated sequence", "\xE1\xBB", false},
        {"bad continuation", "\xC3\x28", false},
        {"latin-1 byte", "caf\xE9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(common::is_valid_utf8(c.text), c.valid) << c.name;
}

TEST(Utf8, ReplacesEachBadByteWithTheReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"well-formed text is kept", "/tmp/Móc khóa.stl", "/tmp/Móc khóa.stl"},
        {"a latin-1 byte", "caf\xE9.stl", "caf" + r + ".stl"},
        {"a truncated sequence, byte by byte", "a\xE1\xBB", "a" + r + r},
        {"an overlong form", "\xC0\xAF", r + r},
        {"a surrogate", "\xED\xA0\x80x", r + r + r + "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(common::to_valid_utf8(c.in), c.out) << c.name;
}

}  // namespace
