/*
 * Checks the strict UTF-8 test and the lossy repair against tables of byte strings, and requires
 * each repaired text to pass the strict test.
 */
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
    // The NUL row gives its length, 3, because a plain literal would end after the "a".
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

}  // namespace

namespace {

TEST(Utf8, LossyReplacesEachIllFormedPartOnce) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // A cut sequence that began correctly, such as E1 BB, becomes one replacement. ED cannot be
    // followed by A0, so in ED A0 80 each byte is replaced by itself. The literal before "b" is
    // split because b would be read as another hex digit.
    const std::vector<Case> cases = {
        {"well-formed stays", "/home/an/D\xE1\xBB\xB1 \xC3\xA1n", "/home/an/D\xE1\xBB\xB1 \xC3\xA1n"},
        {"latin-1 byte", "caf\xE9.kvrproj", "caf" + fffd + ".kvrproj"},
        {"truncated three-byte sequence is one part", "a\xE1\xBB" "b", "a" + fffd + "b"},
        {"two stray continuation bytes are two parts", "\x80\x80", fffd + fffd},
        {"surrogate: each byte its own part", "\xED\xA0\x80", fffd + fffd + fffd},
        {"cut off at the end", "x\xF0\x9F\x98", "x" + fffd},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::lossy_utf8(c.bytes), c.text) << c.name;
        // Guards the purpose of the repair: its result can go wherever strict UTF-8 is required.
        EXPECT_TRUE(common::is_valid_utf8(common::lossy_utf8(c.bytes))) << c.name;
    }
}

}  // namespace
