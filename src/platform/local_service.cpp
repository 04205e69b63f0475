/*
 * Runs a libsoup server and translates between its messages and the plain `ls::Request` and
 * `ls::Response` values. Each request passes two stages: `on_headers` may refuse it from its head
 * alone, and `on_request` answers it once the body has arrived. Both build the request with
 * `head_of` and reply through `send`. The `LocalService` owns the server and the settings its
 * handler reads, so requests are served only while that object lives.
 */
#include "platform/local_service.hpp"

#include <libsoup/soup.h>

#include <cstdint>
#include <cstdio>

namespace platform {
namespace {

namespace ls = desktop::local_service;

// An absent header gives no value, while one sent empty gives an empty string, so the two stay
// distinguishable.
std::optional<std::string> header(SoupServerMessage* msg, const char* name) {
    const char* value = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// Leaves `body` empty, since the early handler runs before there is one; `on_request` fills it in.
ls::Request head_of(SoupServerMessage* msg, const char* path) {
    ls::Request request;
    request.method = soup_server_message_get_method(msg);
    request.path = path ? path : "/";
    request.origin = header(msg, "Origin");
    request.authorization = header(msg, "Authorization");
    return request;
}

void send(SoupServerMessage* msg, const ls::Response& response) {
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    // In the early handler, a status set here also keeps libsoup from calling `on_request` for the
    // refused message.
    soup_server_message_set_status(msg, static_cast<guint>(response.status), nullptr);
    if (!response.content_type.empty())
        soup_server_message_set_response(msg, response.content_type.c_str(), SOUP_MEMORY_COPY, response.body.data(),
                                         response.body.size());
}

// Before the body is read: a body too large, or of no stated length, is refused unread.
void on_headers(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer) {
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    bool chunked = soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CHUNKED;
    std::optional<std::uint64_t> length;
    // The length is filled only when the client stated one, so "Content-Length: 0" arrives as 0
    // and a request without the header as no value.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
        length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
    if (auto refused = ls::refuse_before_body(head_of(msg, path), length, chunked)) {
        send(msg, *refused);
        // The unread body leaves the connection in no state to carry another request.
        soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
    }
}

void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer user_data) {
    const auto* settings = static_cast<const ls::Settings*>(user_data);
    ls::Request request = head_of(msg, path);
    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    if (body) {
        GBytes* bytes = soup_message_body_flatten(body);
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // GLib may return null for empty bytes, so an empty body skips the copy.
        if (data && size) request.body.assign(data, size);
        g_bytes_unref(bytes);
    }
    ls::Response response;
    // Exceptions must not cross libsoup's C frames; they become a 500 answer with a JSON error.
    try {
        response = ls::answer(*settings, request);
    } catch (const std::exception&) {
        response = ls::Response{500, "application/json; charset=utf-8",
                                "{\"error\":\"Service trên máy gặp lỗi khi trả lời yêu cầu này.\"}", {}};
    }
    send(msg, response);
}

}  // namespace

// Disconnecting first closes the listener and the open connections, so no handler can reach
// `settings_` once the members are destroyed.
LocalService::~LocalService() {
    if (server_) {
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
}

LocalService::Started LocalService::start(ls::Settings settings, int port) {
    // The constructor is private, which rules out `std::make_unique`. Holding the object from the
    // start means each early return below also shuts the server down.
    std::unique_ptr<LocalService> service(new LocalService);
    service->settings_ = std::move(settings);
    // The trailing space makes libsoup append its own name and version to the header.
    service->server_ = soup_server_new("server-header", "Varnok-local ", nullptr);
    soup_server_add_early_handler(service->server_, nullptr, on_headers, nullptr, nullptr);
    // The handler keeps the address of `settings_`. It stays valid when the `unique_ptr` is moved
    // to the caller, because the object itself does not move.
    soup_server_add_handler(service->server_, nullptr, on_request, &service->settings_, nullptr);

    GError* error = nullptr;
    // The loopback address of IPv4 only: the page and its policy name 127.0.0.1.
    if (!soup_server_listen_local(service->server_, static_cast<guint>(port), SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        bool in_use = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE);
        std::string detail = error && error->message ? error->message : "listen failed";
        if (error) g_error_free(error);
        return Started{nullptr, ls::listen_failure_message(port, in_use, detail)};
    }
    // With `port` 0 the system picks the number, so the real one is read back from the listening
    // URI. Only IPv4 loopback is bound, so the first entry is enough.
    GSList* uris = soup_server_get_uris(service->server_);
    if (uris) service->port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    if (service->port_ <= 0) return Started{nullptr, ls::listen_failure_message(port, false, "no port")};
    return Started{std::move(service), {}};
}

}  // namespace platform
