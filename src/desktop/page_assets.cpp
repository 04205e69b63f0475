/*
 * Answers a page request from the compressed table: the path is cleaned and decoded into a key,
 * the entry is decompressed into a new buffer, and its type is taken from the key's ending. HTML
 * documents also get a security policy extended with script hashes. The set is only read, so
 * nothing is kept between requests.
 */
#include "desktop/page_assets.hpp"

#include <brotli/decode.h>

#include <stdexcept>

namespace desktop {
namespace {

// Returns -1 for a character that is no hex digit, which percent_decode uses to leave a malformed
// escape as it stands.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Replaces every byte sequence that is not well-formed UTF-8 by U+FFFD.
std::string to_valid_utf8(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        unsigned char c = in[i];
        // The lead byte's high bits give the sequence length. A stray continuation byte, or one
        // from 0xF8 up, gives 0 and is replaced.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= in.size();
        for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(in[i + k]) >> 6) == 2;
        if (ok && len > 1) {
            // The mask keeps the lead byte's payload bits: 0x1f, 0x0f or 0x07 for lengths 2, 3 and
            // 4. For C3 A9 this gives 3, then (3 << 6) | 0x29 = 0xE9.
            unsigned cp = c & (0x7f >> len);
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3f);
            // The smallest code point that needs each length, so overlong forms fail: C0 AF
            // decodes to 0x2F, below 0x80. Surrogates and values above 0x10FFFF fail too.
            static const unsigned min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= min_for_len[len] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
        }
        if (ok) {
            out.append(in, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Advances by one byte only, so a valid character after a broken sequence survives: E2
            // 82 41 becomes two replacement characters and then "A".
            ++i;
        }
    }
    return out;
}

}  // namespace

// Decodes in a single pass, so "%2541" yields "%41" and not "A". An incomplete or non-hex escape,
// such as a final "%2", is copied literally.
std::string percent_decode(std::string_view text) {
    std::string raw;
    raw.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                raw.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        raw.push_back(text[i]);
    }
    // Checked only once all escapes are decoded, because one character may be spread over several,
    // as in "%C3%A9".
    return to_valid_utf8(raw);
}

std::optional<std::string> resolve_asset_key(const PageAssetSet& set, std::string_view request_path) {
    std::string_view path = request_path;
    // Drops one slash at most, before decoding: "/" becomes empty and leads to the index, while a
    // trailing "%2F" stays in the key as a slash.
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string decoded = percent_decode(path);
    std::string key;
    if (decoded.empty()) {
        key = "/index.html";
    } else {
        key = decoded.front() == '/' ? decoded : "/" + decoded;
    }
    // With the index in the table, an unknown path, even one ending in ".js", gets the start page
    // instead of nullopt.
    for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        if (set.table.count(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string content_type_for(std::string_view key) {
    struct Row {
        std::string_view ext, type;
    };
    static const Row rows[] = {
        {".html", "text/html; charset=utf-8"},        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},   {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml"},                    {".png", "image/png"},
        {".ttf", "font/ttf"},                         {".otf", "font/otf"},
        {".woff2", "font/woff2"},                     {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},        {".wasm", "application/wasm"},
    };
    // The comparison is case-sensitive, so "/a.PNG" falls through to the generic binary type.
    for (const Row& r : rows)
        if (ends_with(key, r.ext)) return std::string(r.type);
    return "application/octet-stream";
}

std::string policy_with_hashes(std::string_view policy, const std::vector<std::string>& hashes) {
    std::string out;
    std::string_view rest = policy;
    bool first = true;
    while (true) {
        std::size_t sep = rest.find("; ");
        std::string_view directive = rest.substr(0, sep);
        if (!first) out += "; ";
        first = false;
        out += directive;
        // The trailing space keeps "script-src-elem" from matching. With hash H, "default-src
        // 'self'; script-src 'self'" ends in "script-src 'self' H"; a policy without such a
        // directive comes back unchanged.
        if (directive.substr(0, 11) == "script-src ")
            for (const std::string& h : hashes) out += " " + h;
        if (sep == std::string_view::npos) break;
        rest = rest.substr(sep + 2);
    }
    return out;
}

std::optional<AssetResponse> serve_asset(const PageAssetSet& set, std::string_view request_path,
                                         std::string_view policy) {
    std::optional<std::string> key = resolve_asset_key(set, request_path);
    if (!key) return std::nullopt;
    const CompressedAsset& entry = set.table.at(*key);
    AssetResponse response;
    response.key = *key;
    // The buffer must have its full size before decoding, since the decoder writes straight into
    // it. decoded_size goes in as the capacity and comes back as the number of bytes written.
    response.bytes.resize(entry.plain_size);
    std::size_t decoded_size = entry.plain_size;
    auto rc = BrotliDecoderDecompress(entry.size, entry.data, &decoded_size,
                                      reinterpret_cast<uint8_t*>(response.bytes.data()));
    // A short result counts as corruption as well. It throws, which keeps a damaged entry apart
    // from the nullopt of a key that was not found.
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry.plain_size)
        throw std::runtime_error("corrupt page asset " + *key);
    response.content_type = content_type_for(*key);
    if (ends_with(*key, ".html")) {
        // A copy, so that one document's hashes do not leak into the shared list and the policies
        // of other documents.
        std::vector<std::string> hashes = set.script_hashes;
        auto doc = set.document_hashes.find(*key);
        if (doc != set.document_hashes.end()) hashes.insert(hashes.end(), doc->second.begin(), doc->second.end());
        response.content_security_policy = policy_with_hashes(policy, hashes);
    }
    return response;
}

}  // namespace desktop
