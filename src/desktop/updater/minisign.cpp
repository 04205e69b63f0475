/*
 * Turns minisign key and signature texts into fixed-size binary records and checks a message
 * against them. Both the key parser and verify() cut text with lines_of(), decode lines with
 * decode_base64() and compare sizes before they read at fixed offsets. verify() checks the shape
 * of the text first, then the algorithm and key id, then the signature over the message, and last
 * the global signature over the comment. The first check that fails ends the call with a Refused
 * reason.
 */
#include "desktop/updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace desktop::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// Two algorithm letters, the key id and the key make 42 bytes; a signature record carries 64
// signature bytes in place of the key, 74 in all.
constexpr std::size_t kKeyRecord = 2 + 8 + 32;
constexpr std::size_t kSignatureRecord = 2 + 8 + 64;
// Far above any real signature file; keeps a hostile manifest from making us decode megabytes.
constexpr std::size_t kMaxSignatureText = 16 * 1024;

bool sodium_ready() {
    // sodium_init() gives 1 when the library was already initialised, so only a negative result is
    // a failure. The static keeps the first answer for the life of the process, also when threads
    // race to ask.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::string> decode_base64(std::string_view text) {
    // Room for an unpadded tail: 43 characters decode to 32 bytes, and 43 / 4 * 3 + 3 gives 33.
    std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
    for (int variant : {sodium_base64_VARIANT_ORIGINAL, sodium_base64_VARIANT_ORIGINAL_NO_PADDING}) {
        std::size_t len = 0;
        const char* end = nullptr;
        // Given an end pointer, libsodium stops at the first character it cannot take and still
        // reports success, so the result counts only when the whole text was consumed.
        if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end, variant) == 0 &&
            end == text.data() + text.size())
            return std::string(reinterpret_cast<const char*>(out.data()), len);
    }
    return std::nullopt;
}

// Lines without their line feed (and a carriage return before it); a final line feed ends the last
// line rather than starting an empty one.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

std::optional<PublicKey> parse_public_key_file(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() != 2 || !starts_with(lines[0], kUntrusted)) return std::nullopt;
    auto record = decode_base64(lines[1]);
    // The size is settled first, so the copies at offsets 2 and 10 below stay inside the record.
    if (!record || record->size() != kKeyRecord || record->compare(0, 2, "Ed") != 0) return std::nullopt;
    PublicKey key;
    std::memcpy(key.key_id.data(), record->data() + 2, 8);
    std::memcpy(key.key.data(), record->data() + 10, 32);
    return key;
}

std::optional<PublicKey> parse_configured_key(std::string_view base64) {
    auto text = decode_base64(base64);
    if (!text) return std::nullopt;
    return parse_public_key_file(*text);
}

Verdict verify(const PublicKey& key, std::string_view message, std::string_view signature) {
    if (!sodium_ready()) return Refused{"the signature library is not available"};
    if (signature.size() > kMaxSignatureText) return Refused{"the signature is too long"};
    // Owns the text that `signature` and the views in `lines` point into when the Base64 form was
    // given, so it has to live until the end of the function.
    std::string decoded;
    if (!starts_with(signature, kUntrusted)) {
        auto text = decode_base64(signature);
        if (!text) return Refused{"the signature is neither a signature file nor its Base64"};
        decoded = std::move(*text);
        signature = decoded;
    }
    auto lines = lines_of(signature);
    if (lines.size() != 4 || !starts_with(lines[0], kUntrusted) || !starts_with(lines[2], kTrusted))
        return Refused{"the signature file is malformed"};
    auto record = decode_base64(lines[1]);
    auto global = decode_base64(lines[3]);
    if (!record || record->size() != kSignatureRecord || !global || global->size() != crypto_sign_BYTES)
        return Refused{"the signature file is malformed"};

    const bool prehashed = record->compare(0, 2, "ED") == 0;
    if (!prehashed && record->compare(0, 2, "Ed") != 0) return Refused{"unknown signature algorithm"};
    if (std::memcmp(record->data() + 2, key.key_id.data(), 8) != 0)
        return Refused{"the signature was made with another key"};

    const auto* sig = reinterpret_cast<const unsigned char*>(record->data() + 10);
    int good;
    if (prehashed) {
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                           nullptr, 0);
        good = crypto_sign_verify_detached(sig, hash, sizeof hash, key.key.data());
    } else {
        good = crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                           key.key.data());
    }
    if (good != 0) return Refused{"the signature does not match the file"};

    std::string_view comment = lines[2].substr(kTrusted.size());
    // The global signature covers the 64 raw signature bytes followed by the comment without its
    // prefix, so exactly those bytes are put together here.
    std::string signed_part(reinterpret_cast<const char*>(sig), crypto_sign_BYTES);
    signed_part.append(comment);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                    reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(),
                                    key.key.data()) != 0)
        return Refused{"the trusted comment is not signed"};
    return Verified{std::string(comment)};
}

}  // namespace desktop::minisign
