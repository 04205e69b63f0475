#include "desktop/config.hpp"
#include "desktop/page_assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <deque>
#include <string>

namespace {

// A small table built in memory, so that each lookup rule has a case of its own.
class FixtureAssets {
public:
    FixtureAssets() {
        add("/index.html", "<!doctype html><div id=\"root\"></div>");
        add("/about.html", "about");
        add("/docs/index.html", "docs");
        add("/assets/app.js", "console.log(1)");
        add("/assets/app.css", "body{}");
        add("/emoji/svg/1f004.svg", "<svg>twemoji</svg>");
        add("/emoji/noto/1f004.svg", "<svg>noto</svg>");
        add("/fonts/a b.ttf", "font");
        add("/fonts/Inter.woff2", "woff2");
        set.script_hashes = {"'sha256-AAA='", "'sha256-BBB='"};
        set.document_hashes["/index.html"] = {};
    }
    desktop::PageAssetSet set;

private:
    void add(const std::string& key, const std::string& plain) {
        std::string& packed = storage_.emplace_back(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
        size_t size = packed.size();
        ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                          reinterpret_cast<const uint8_t*>(plain.data()), &size,
                                          reinterpret_cast<uint8_t*>(packed.data())));
        set.add_entry(key, reinterpret_cast<const unsigned char*>(packed.data()), size, plain.size());
    }
    std::deque<std::string> storage_;
};

TEST(PageAssetLookup, ResolvesEachPathByTheFallbackOrder) {
    FixtureAssets fx;
    struct Case {
        const char* path;
        const char* key;
    } cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/index.html", "/index.html"},
        {"/maker", "/index.html"},               // unknown route: the page keeps its own routes
        {"/about", "/about.html"},               // key + ".html"
        {"/about/", "/about.html"},              // one trailing slash dropped
        {"/docs", "/docs/index.html"},           // key + "/index.html"
        {"assets/app.js", "/assets/app.js"},     // leading slash added
        {"/fonts/a%20b.ttf", "/fonts/a b.ttf"},  // percent-decoded
        {"/assets/missing.js", "/index.html"},   // a missing script gets the document too
        {"/%ZZ", "/index.html"},                 // an invalid escape stays literal and misses
    };
    for (const Case& c : cases) {
        auto key = desktop::resolve_asset_key(fx.set, c.path);
        ASSERT_TRUE(key.has_value()) << c.path;
        EXPECT_EQ(*key, c.key) << c.path;
    }
}

TEST(PageAssetLookup, NotFoundOnlyWithoutTheDocument) {
    desktop::PageAssetSet empty;
    EXPECT_FALSE(desktop::resolve_asset_key(empty, "/").has_value());
    EXPECT_FALSE(desktop::serve_asset(empty, "/maker", "default-src 'self'").has_value());
}

TEST(PageAssetLookup, PercentDecodingReplacesInvalidUtf8) {
    EXPECT_EQ(desktop::percent_decode("/a%C3%A1"), "/a\xC3\xA1");
    EXPECT_EQ(desktop::percent_decode("/%FF"), "/\xEF\xBF\xBD");
    EXPECT_EQ(desktop::percent_decode("/%C3"), "/\xEF\xBF\xBD");
    EXPECT_EQ(desktop::percent_decode("/100%"), "/100%");
}

TEST(PageAssetServing, DecompressesAndSendsThePolicyOnlyWithDocuments) {
    FixtureAssets fx;
    const std::string policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; object-src 'none'";
    auto doc = desktop::serve_asset(fx.set, "/maker", policy);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->bytes, "<!doctype html><div id=\"root\"></div>");
    EXPECT_EQ(doc->content_type, "text/html; charset=utf-8");
    EXPECT_EQ(doc->content_security_policy,
              "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-AAA=' 'sha256-BBB='; object-src 'none'");

    struct Case {
        const char* path;
        const char* bytes;
        const char* type;
    } files[] = {
        {"/assets/app.js", "console.log(1)", "text/javascript; charset=utf-8"},
        {"/assets/app.css", "body{}", "text/css; charset=utf-8"},
        {"/fonts/a%20b.ttf", "font", "font/ttf"},
        {"/fonts/Inter.woff2", "woff2", "font/woff2"},
        {"/emoji/svg/1f004.svg", "<svg>twemoji</svg>", "image/svg+xml"},
        {"/emoji/noto/1f004.svg", "<svg>noto</svg>", "image/svg+xml"},
    };
    for (const Case& c : files) {
        auto r = desktop::serve_asset(fx.set, c.path, policy);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->bytes, c.bytes) << c.path;
        EXPECT_EQ(r->content_type, c.type) << c.path;
        EXPECT_FALSE(r->content_security_policy.has_value()) << c.path;
    }
}

std::string sha256_base64(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    char b64[64];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return b64;
}

// The table compiled into this build: the document names its bundle, and every script's hash
// in the policy matches the bytes the table serves.
TEST(EmbeddedPageAssets, DocumentBundleAndScriptHashesAgree) {
    desktop::PageAssetSet set = desktop::embedded_page_assets();
    auto doc = desktop::serve_asset(set, "/", desktop::content_security_policy());
    ASSERT_TRUE(doc);
    EXPECT_NE(doc->bytes.find("<html lang=\"vi\">"), std::string::npos);
    EXPECT_NE(doc->bytes.find("<div id=\"root\"></div>"), std::string::npos);
    EXPECT_NE(doc->bytes.find("<title>Varnok</title>"), std::string::npos);
    EXPECT_TRUE(set.document_hashes.count("/index.html"));
    EXPECT_TRUE(set.document_hashes["/index.html"].empty());

    std::vector<std::string> expected;
    for (const auto& [key, entry] : set.table) {
        if (key.rfind("/assets/", 0) != 0 || key.size() < 3 || key.substr(key.size() - 3) != ".js") continue;
        auto script = desktop::serve_asset(set, key, "");
        ASSERT_TRUE(script);
        EXPECT_EQ(script->key, key);
        std::string hash = "'sha256-" + sha256_base64(script->bytes) + "'";
        EXPECT_EQ(hash.size(), 53u);
        expected.push_back(hash);
        EXPECT_NE(doc->content_security_policy->find(hash), std::string::npos) << key;
    }
    ASSERT_FALSE(expected.empty());
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> listed = set.script_hashes;
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);

    for (const char* key : {"/brand/varnok-logo.svg", "/brand/varnok-logo.png", "/fonts/BeVietnamProBold.woff2"})
        EXPECT_TRUE(set.table.count(key)) << key;
}

}  // namespace
