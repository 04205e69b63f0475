/*
 * Answers WebKit's requests for the asset scheme with content from `app->assets`. Registration
 * packs the application context and the policy into a `Served`, which WebKit passes back at each
 * request; the callback reduces the URI to its path, asks `desktop::serve_asset` for the content
 * and finishes the request with a response or a not-found error. Both pointers are borrowed, so
 * their targets must outlive the registration.
 */
#include "platform/assets_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

namespace platform {
namespace {

void finish_not_found(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// The path part of "varnok://localhost/…", still percent-encoded, without query or fragment.
std::string request_path(const char* uri) {
    std::string u = uri ? uri : "";
    auto scheme_end = u.find("://");
    if (scheme_end == std::string::npos) return "/";
    auto path_start = u.find('/', scheme_end + 3);
    if (path_start == std::string::npos) return "/";
    std::string path = u.substr(path_start);
    auto cut = path.find_first_of("?#");
    if (cut != std::string::npos) path.resize(cut);
    return path;
}

struct Served {
    const desktop::ApplicationContext* app;
    const std::string* policy;
};

void on_asset_request(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto* served = static_cast<const Served*>(user_data);
    const desktop::ApplicationContext* app = served->app;
    std::optional<desktop::AssetResponse> asset;
    // An exception must not unwind into WebKit's C code, so a failed lookup ends as the same
    // not-found answer as a missing asset.
    try {
        asset = desktop::serve_asset(app->assets, request_path(webkit_uri_scheme_request_get_uri(request)),
                                     *served->policy);
    } catch (const std::exception&) {
        asset.reset();
    }
    if (!asset) return finish_not_found(request);

    // `g_bytes_new` copies: WebKit may read the stream after `asset` is gone.
    GBytes* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, asset->bytes.size());
    webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
    if (asset->content_security_policy)
        soup_message_headers_append(headers, "Content-Security-Policy", asset->content_security_policy->c_str());
    // Module scripts and style sheets are requested in CORS mode.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", desktop::kAssetOrigin);
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const desktop::ApplicationContext* app,
                           const std::string* policy) {
    // WebKit owns the `Served` and frees it through the destroy callback.
    webkit_web_context_register_uri_scheme(context, desktop::kAssetScheme, on_asset_request, new Served{app, policy},
                                           [](gpointer p) { delete static_cast<Served*>(p); });
}

}  // namespace platform
