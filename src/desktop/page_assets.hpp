#pragma once
// The page's files, brotli-compressed in one constant table inside the executable.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace desktop {

struct PageAssetEntry {
    const char* key;
    std::size_t offset;
    std::size_t size;
    std::size_t plain_size;
};

struct CompressedAsset {
    const unsigned char* data;
    std::size_t size;
    std::size_t plain_size;
};

struct PageAssetSet {
    std::unordered_map<std::string, CompressedAsset> table;
    // "'sha256-…'" of every script under /assets; they apply to every HTML document.
    std::vector<std::string> script_hashes;
    // Hashes of each document's inline scripts and styles.
    std::map<std::string, std::vector<std::string>> document_hashes;

    void add_entry(std::string key, const unsigned char* data, std::size_t size, std::size_t plain_size) {
        table.emplace(std::move(key), CompressedAsset{data, size, plain_size});
    }
};

// The table compiled into this executable (generated at build time).
PageAssetSet embedded_page_assets();

struct AssetResponse {
    std::string key;  // the entry that answered
    std::string bytes;
    std::string content_type;
    std::optional<std::string> content_security_policy;  // only for HTML documents
};

// The key a request path resolves to: trailing "/" dropped, percent-decoded, then the exact key,
// key + ".html", key + "/index.html" and finally "/index.html". Empty when even that is absent.
std::optional<std::string> resolve_asset_key(const PageAssetSet& set, std::string_view request_path);

// Serves one request: resolves the key, decompresses the entry anew and, for an HTML document,
// attaches `policy` with its script sources extended by the set's hashes.
std::optional<AssetResponse> serve_asset(const PageAssetSet& set, std::string_view request_path,
                                         std::string_view policy);

std::string percent_decode(std::string_view text);
std::string content_type_for(std::string_view key);
std::string policy_with_hashes(std::string_view policy, const std::vector<std::string>& hashes);

}  // namespace desktop
