// Signatures made by the real minisign tool with a key pair made for the test.
#include "desktop/config.hpp"
#include "desktop/updater/minisign.hpp"
#include "support/release_channel.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

using namespace desktop;
using testing_support::TempDir;

namespace {

std::string to_base64(const std::string& bytes, int variant = sodium_base64_VARIANT_ORIGINAL) {
    // The length macro counts the closing zero byte as well, which is why the buffer can be
    // returned as a C string below.
    std::vector<char> out(sodium_base64_ENCODED_LEN(bytes.size(), variant));
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      variant);
    return out.data();
}

// Replaces line `index` (0-based) of a signature file.
std::string with_line(const std::string& sig, int index, const std::string& line) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < sig.size()) {
        auto nl = sig.find('\n', start);
        // On a last line without a newline, nl is npos and the count becomes huge; substr then
        // stops at the end of the text.
        lines.push_back(sig.substr(start, nl - start));
        start = nl == std::string::npos ? sig.size() : nl + 1;
    }
    // An index past the last line throws. The text put together below ends each line with a
    // newline, even if the input's last line had none.
    lines.at(index) = line;
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return out;
}

std::string line_of(const std::string& sig, int index) {
    std::size_t start = 0;
    // The index must name a line that exists: find would otherwise give npos, and adding 1 wraps
    // the start back to 0.
    for (int i = 0; i < index; ++i) start = sig.find('\n', start) + 1;
    return sig.substr(start, sig.find('\n', start) - start);
}

class Minisign : public ::testing::Test {
protected:
    void SetUp() override {
        key = testing_support::make_minisign_key(dir.path(), "release");
        other = testing_support::make_minisign_key(dir.path(), "other");
        package = dir / "varnok";
        // The length is given because the bytes include zeros, at which a plain C string would
        // end. It is 1 + 17 + 3 = 21 characters plus the literal's own closing zero. The literal
        // is split after \x7f because E is a hex digit and would be read as part of the escape.
        testing_support::write_file(package, std::string("\x7f" "ELF package bytes\0\1\2", 22));
        auto parsed = minisign::parse_configured_key(key.configured());
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // unset key.
        ASSERT_TRUE(parsed);
        public_key = *parsed;
    }
    minisign::Verdict check(const std::string& message, const std::string& sig) {
        return minisign::verify(public_key, message, sig);
    }
    TempDir dir;
    testing_support::MinisignKey key, other;
    std::filesystem::path package;
    minisign::PublicKey public_key;
};

}  // namespace

TEST(MinisignKey, TheBuiltInKeyAndItsForms) {
    EXPECT_TRUE(minisign::parse_configured_key(kUpdaterPubkey));
    TempDir dir;
    auto key = testing_support::make_minisign_key(dir.path(), "k");
    std::string file = testing_support::read_file(key.public_file);
    EXPECT_TRUE(minisign::parse_public_key_file(file));
    // The configured form is the Base64 of the whole key file, both lines, and it is read with or
    // without padding.
    EXPECT_TRUE(minisign::parse_configured_key(to_base64(file)));
    EXPECT_TRUE(minisign::parse_configured_key(to_base64(file, sodium_base64_VARIANT_ORIGINAL_NO_PADDING)));
    // The last entry has both lines of a real key file in the wrong order, so the position of the
    // lines counts and not just their presence.
    const std::string bad[] = {"", "not base64!", to_base64("just one line\n"),
                               to_base64("untrusted comment: x\nRWQ=\n"),  // a record too short
                               to_base64(line_of(file, 1) + "\n" + line_of(file, 0) + "\n")};
    for (const auto& b : bad) EXPECT_FALSE(minisign::parse_configured_key(b)) << b;
}

TEST_F(Minisign, AcceptsBothSignatureFormsAndGivesTheTrustedComment) {
    const std::string bytes = testing_support::read_file(package);
    for (bool legacy : {false, true}) {
        std::string sig = testing_support::minisign_sign(key, package, "timestamp:1\tversion:0.2.0", legacy);
        // Two Base64 characters hold 12 bits: the E and the upper half of the next letter. That is
        // enough to tell d (0x64) from D (0x44), and it shows that the signing tool really made
        // the form asked for.
        EXPECT_EQ(line_of(sig, 1).substr(0, 2), legacy ? "RW" : "RU");  // "Ed" and "ED" in Base64
        // Verification takes the signature file as text or as Base64 of the whole text, and both
        // must give the same comment.
        for (const std::string& form : {sig, to_base64(sig)}) {
            auto verdict = check(bytes, form);
            // The reason is read only when the assertion fails, so std::get does not throw on a
            // verified result.
            ASSERT_TRUE(std::holds_alternative<minisign::Verified>(verdict)) << std::get<minisign::Refused>(verdict).reason;
            EXPECT_EQ(std::get<minisign::Verified>(verdict).trusted_comment, "timestamp:1\tversion:0.2.0");
        }
    }
}

TEST_F(Minisign, RefusesAnyChangeAndAnyOtherKey) {
    const std::string bytes = testing_support::read_file(package);
    for (bool legacy : {false, true}) {
        std::string sig = testing_support::minisign_sign(key, package, "timestamp:1\tversion:0.2.0", legacy);
        std::string by_other = testing_support::minisign_sign(other, package, "timestamp:1\tversion:0.2.0", legacy);
        // This is a genuine signature by the same key over the same package, with another comment.
        // Its fourth line is put into sig below: the global signature covers the trusted comment,
        // so it must not fit the old one.
        std::string other_comment = testing_support::minisign_sign(key, package, "timestamp:1\tversion:9.9.9", legacy);
        std::string flipped = bytes;
        flipped[5] ^= 0x01;
        // A signature file has four lines: untrusted comment, signature, trusted comment, global
        // signature. The mangled case swaps characters 20 to 23, which hold bytes 15 to 17 of the
        // record. These lie past the 2 byte algorithm and 8 byte key id, so the length and header
        // stay valid and only the signature is wrong. The dropped signature leaves an empty fourth
        // line, while the three line case has none.
        struct Case {
            const char* what;
            std::string message, sig;
        } cases[] = {
            {"a flipped byte", flipped, sig},
            {"a shorter file", bytes.substr(0, bytes.size() - 1), sig},
            {"another key", bytes, by_other},
            {"a changed trusted comment", bytes, with_line(sig, 2, "trusted comment: timestamp:1\tversion:9.9.9")},
            {"another signature's comment", bytes, with_line(sig, 3, line_of(other_comment, 3))},
            {"a dropped global signature", bytes, with_line(sig, 3, "")},
            {"a mangled signature line", bytes, with_line(sig, 1, line_of(sig, 1).substr(0, 20) + "AAAA" + line_of(sig, 1).substr(24))},
            {"no trusted comment line", bytes, with_line(sig, 2, "comment: timestamp:1")},
            {"three lines", bytes, line_of(sig, 0) + "\n" + line_of(sig, 1) + "\n" + line_of(sig, 2) + "\n"},
            {"an empty signature", bytes, ""},
            {"text that is not Base64", bytes, "%%%"},
        };
        for (const Case& c : cases)
            EXPECT_TRUE(std::holds_alternative<minisign::Refused>(check(c.message, c.sig))) << c.what << " legacy=" << legacy;
    }
}

TEST_F(Minisign, RefusesAnUnknownAlgorithm) {
    std::string sig = testing_support::minisign_sign(key, package, "version:0.2.0");
    // The record is 2 bytes of algorithm, 8 of key id and 64 of signature, 74 in all.
    unsigned char record[74];
    std::size_t len = 0;
    std::string line = line_of(sig, 1);
    ASSERT_EQ(sodium_base642bin(record, sizeof record, line.data(), line.size(), nullptr, &len, nullptr,
                                sodium_base64_VARIANT_ORIGINAL),
              0);
    // Only the second letter changes, so the algorithm reads EX while key id, signature and length
    // stay as they were.
    record[1] = 'X';
    std::string changed = to_base64(std::string(reinterpret_cast<char*>(record), len));
    auto verdict = check(testing_support::read_file(package), with_line(sig, 1, changed));
    ASSERT_TRUE(std::holds_alternative<minisign::Refused>(verdict));
    // The reason is checked too, since a failed signature check would also end in a refusal.
    EXPECT_EQ(std::get<minisign::Refused>(verdict).reason, "unknown signature algorithm");
}
