// The Maker core's own Base64 decoder and SHA-256 (it also runs as WebAssembly, without the
// desktop's libraries), checked against those libraries; and the saturating conversions.
#include "common/base64.hpp"
#include "common/saturate.hpp"
#include "common/sha256.hpp"
#include "maker/base64.hpp"
#include "maker/sha256.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

// The generator is taken by reference and advances, so successive calls give different bytes while
// a fixed seed repeats them from run to run. Zero bytes occur too, so the length must come from
// the string, not a terminator.
std::string random_bytes(std::mt19937& rng, std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

TEST(MakerBase64, AgreesWithTheStrictLibraryDecoder) {
    // Only agreement is asserted on these texts: which of them are valid is decided by the library
    // decoder, not by the table.
    const std::vector<std::string> texts = {
        "", "AA==", "AAA=", "AAAA", "AB==", "AAB=", "A===", "====", "AA=A", "AA", "AAA", "AAAAA", "AA==AA==",
        " AAAA", "AAAA\n", "AA-_", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYh==", "Zm9vYmF=", "Zm9vYmE", "Zm9v=",
        "/+/+", "+/v7", "AA\0=",
    };
    for (const std::string& t : texts)
        EXPECT_EQ(maker::base64::decode_strict(t), common::base64_decode_strict(t)) << '"' << t << '"';
    std::mt19937 rng(7);
    // Lengths 0 to 69 meet each remainder modulo 3, and so each padding: 1 byte encodes to two
    // characters and "==", 2 bytes to three and "=", 3 bytes to four with none.
    for (std::size_t n = 0; n < 70; ++n) {
        const std::string bytes = random_bytes(rng, n);
        const std::string text = common::base64_encode(bytes);
        EXPECT_EQ(maker::base64::decode_strict(text), std::optional<std::string>(bytes)) << n;
        // One character changed anywhere: both decoders must still agree.
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::string bent = text;
            // The mask keeps the new character in ASCII. It may equal the old one or still decode,
            // so the decoders are compared with each other and not with a failure.
            bent[i] = static_cast<char>(rng() & 0x7f);
            EXPECT_EQ(maker::base64::decode_strict(bent), common::base64_decode_strict(bent)) << bent;
        }
    }
}

TEST(MakerSha256, AgreesWithTheLibraryAcrossBlockBoundaries) {
    EXPECT_EQ(maker::sha256::hex(maker::sha256::digest("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::mt19937 rng(11);
    // Padding takes at least 9 bytes of a 64-byte block, so the block count steps up between 55
    // and 56 bytes, 119 and 120, 183 and 184; this range crosses all three.
    for (std::size_t n = 0; n <= 200; ++n) {
        const std::string bytes = random_bytes(rng, n);
        EXPECT_EQ(maker::sha256::hex(maker::sha256::digest(bytes)), common::sha256_hex(bytes)) << n;
        // Fed in two pieces, split anywhere.
        const std::size_t cut = n == 0 ? 0 : rng() % n;
        maker::sha256::Hasher h;
        // The cut is below n, so the first piece may be empty, but the second is empty only when n
        // is 0.
        h.update(std::string_view(bytes).substr(0, cut));
        h.update(std::string_view(bytes).substr(cut));
        EXPECT_EQ(maker::sha256::hex(h.finish()), common::sha256_hex(bytes)) << n << " cut " << cut;
    }
    // 15,625 full blocks and 3 bytes over.
    const std::string big = random_bytes(rng, 1'000'003);
    EXPECT_EQ(maker::sha256::hex(maker::sha256::digest(big)), common::sha256_hex(big));
}

TEST(SaturatingCast, TruncatesAndClamps) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double x;
        std::uint32_t u32;
        std::int32_t i32;
        std::uint8_t u8;
    };
    // Fractions drop towards zero before the range applies: -2.9 gives -2 as int32 but 0 in the
    // unsigned types. Infinities go to the limits and NaN to 0.
    const Row rows[] = {
        {0.0, 0, 0, 0},
        {-0.0, 0, 0, 0},
        {2.9, 2, 2, 2},
        {-2.9, 0, -2, 0},
        {255.99, 255, 255, 255},
        {256.0, 256, 256, 255},
        {4294967295.0, 4294967295u, 2147483647, 255},
        {4294967296.5, 4294967295u, 2147483647, 255},
        {-2147483648.0, 0, std::numeric_limits<std::int32_t>::min(), 0},
        {-2147483649.5, 0, std::numeric_limits<std::int32_t>::min(), 0},
        {2147483646.5, 2147483646u, 2147483646, 255},
        {inf, 4294967295u, 2147483647, 255},
        {-inf, 0, std::numeric_limits<std::int32_t>::min(), 0},
        {nan, 0, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(common::saturating_cast<std::uint32_t>(r.x), r.u32) << r.x;
        EXPECT_EQ(common::saturating_cast<std::int32_t>(r.x), r.i32) << r.x;
        EXPECT_EQ(common::saturating_cast<std::uint8_t>(r.x), r.u8) << r.x;
    }
    EXPECT_EQ(common::saturating_cast<std::uint64_t>(1e30), std::numeric_limits<std::uint64_t>::max());
    // This is 2^64 - 2048, the largest double below 2^64, so it must pass through unclamped.
    EXPECT_EQ(common::saturating_cast<std::uint64_t>(18446744073709549568.0), 18446744073709549568ull);
    // 2^63 is one above the int64 maximum and clamps, while -2^63 below is exactly the minimum.
    EXPECT_EQ(common::saturating_cast<std::int64_t>(9223372036854775808.0), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(common::saturating_cast<std::int64_t>(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
}

}  // namespace
