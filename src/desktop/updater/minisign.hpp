#pragma once
// Minisign signatures checked with libsodium. Both signature forms are accepted: "Ed" signs the
// file's bytes, "ED" signs their BLAKE2b-512 hash (minisign's default since 0.10). A signature is
// good only when its key id is the public key's, the Ed25519 signature holds over the file, and the
// global signature holds over the signature and the trusted comment, so that the comment (which
// names the release's version) cannot be changed without the secret key.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace desktop::minisign {

struct PublicKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 32> key{};
};

struct Verified {
    std::string trusted_comment;  // the text after "trusted comment: "
};

struct Refused {
    std::string reason;
};

using Verdict = std::variant<Verified, Refused>;

// The text of a public-key file: an "untrusted comment:" line, then the Base64 of the key record
// ("Ed", the key id, the Ed25519 key). A final line feed is optional.
std::optional<PublicKey> parse_public_key_file(std::string_view text);

// The configuration's form: the standard Base64 of the key file's text (padded or not).
std::optional<PublicKey> parse_configured_key(std::string_view base64);

// `signature` is the text of a ".minisig" file, or the standard Base64 of that text.
Verdict verify(const PublicKey& key, std::string_view message, std::string_view signature);

}  // namespace desktop::minisign
