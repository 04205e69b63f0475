/*
 * Runs `common::gunzip` over a table of inputs, each with an output cap and either the text
 * expected back or the error expected instead. The inputs start as gzip streams from `gzip_text`
 * or as plain bytes, and are cut, altered or joined to reach the failures. One loop checks all
 * rows and names the row in its messages.
 */
#include "common/gzip.hpp"
#include "support/gzip_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using common::GunzipError;
using test_support::gzip_text;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Takes `a` by value, so joining leaves the caller's bytes as they were.
std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Gunzip, InflatesWithinTheCap) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> input;
        std::size_t cap;
        std::optional<std::string> want;
        GunzipError error;
    };
    const std::string big(200'000, 'x');  // several output chunks
    auto whole = gzip_text("hello");
    // A gzip member ends with a four-byte CRC and a four-byte length; this drops the length only,
    // so the compressed data itself is still complete.
    std::vector<std::uint8_t> truncated(whole.begin(), whole.end() - 4);
    std::vector<std::uint8_t> bad_crc = whole;
    // Eight bytes from the end is the first byte of the CRC, and one flipped bit makes it disagree
    // with the text.
    bad_crc[bad_crc.size() - 8] ^= 1;
    const std::vector<Case> cases = {
        {"one member", whole, 100, "hello", {}},
        {"empty text", gzip_text(""), 100, "", {}},
        {"large text", gzip_text(big), big.size(), big, {}},
        {"two members read as one file", concat(gzip_text("ab"), gzip_text("cd")), 100, "abcd", {}},
        {"exactly at the cap", gzip_text("12345"), 5, "12345", {}},
        {"one byte over the cap", gzip_text("123456"), 5, std::nullopt, GunzipError::too_large},
        {"large text over the cap", gzip_text(big), big.size() - 1, std::nullopt, GunzipError::too_large},
        {"no bytes", {}, 100, std::nullopt, GunzipError::invalid},
        {"not gzip", bytes_of("plain text, not compressed"), 100, std::nullopt, GunzipError::invalid},
        {"truncated", truncated, 100, std::nullopt, GunzipError::invalid},
        {"damaged checksum", bad_crc, 100, std::nullopt, GunzipError::invalid},
        {"junk after the member", concat(whole, bytes_of("junk")), 100, std::nullopt, GunzipError::invalid},
    };
    for (const auto& c : cases) {
        auto got = common::gunzip(c.input, c.cap);
        EXPECT_EQ(got.bytes, c.want) << c.name;
        // Rows that expect text hold only a placeholder error, so the error is compared for
        // failures alone.
        if (!c.want) {
            EXPECT_EQ(got.error, c.error) << c.name;
        }
    }
}

}  // namespace
