/*
 * Turns the page's requests into `desktop::CommandCall` objects and carries the answers back.
 * `on_ipc_request` fills a call with name, origin, label, headers and arguments and gives it to
 * the router together with a `SchemeResponder`. Whichever thread settles that responder, the
 * answer goes through `post_reply` to the main loop, where `finish_reply` builds the response. The
 * request is referenced at both stages, so it outlives the signal callback that delivered it.
 */
#include "platform/bridge.hpp"
#include "common/json_fault.hpp"

#include "desktop/config.hpp"
#include "desktop/page_assets.hpp"
#include "desktop/permissions.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace platform {
namespace {

// Bigger bodies than any command accepts are cut here, before they are held in memory.
constexpr gsize kMaxBody = 256u * 1024u * 1024u;

// Holds one reference to `request`, taken in `post_reply` and dropped in `finish_reply`. `kind`
// goes out as a header and also picks the content type: "bytes" gives octet-stream, the other
// kinds JSON.
struct Reply {
    WebKitURISchemeRequest* request;
    guint status;
    std::string kind;  // "json", "bytes" or "error"
    std::string body;
};

void add_cors(SoupMessageHeaders* headers) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", desktop::kAssetOrigin);
    soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
    // Under CORS a script can read only a few standard response headers unless others are exposed,
    // so without this line the page could not see the kind of the reply.
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "x-varnok-result");
}

gboolean finish_reply(gpointer data) {
    auto* reply = static_cast<Reply*>(data);
    // The body is handed over, not copied: a mesh answer runs to tens of megabytes.
    auto* body = new std::string(std::move(reply->body));
    // The bytes point into the heap string, which is deleted when their last reference goes. Our
    // own reference lasts to the end of the function, so `body->size()` is still valid below.
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer held) { delete static_cast<std::string*>(held); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
    const char* type = reply->kind == "bytes" ? "application/octet-stream" : "application/json";
    webkit_uri_scheme_response_set_content_type(response, type);
    webkit_uri_scheme_response_set_status(response, reply->status, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type);
    soup_message_headers_append(headers, "x-varnok-result", reply->kind.c_str());
    add_cors(headers);
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(reply->request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
    g_object_unref(reply->request);
    delete reply;
    // Removes the source after one run; a second run would use the deleted `reply`.
    return G_SOURCE_REMOVE;
}

// WebKit wants every request finished on the main thread; tasks settle from pool threads.
void post_reply(WebKitURISchemeRequest* request, guint status, std::string kind, std::string body) {
    auto* reply = new Reply{static_cast<WebKitURISchemeRequest*>(g_object_ref(request)), status, std::move(kind),
                            std::move(body)};
    // If the calling thread already owns the main context, `finish_reply` runs at once, before
    // this call returns; otherwise it is queued. Either way `reply` must not be touched
    // afterwards.
    g_main_context_invoke(nullptr, finish_reply, reply);
}

class SchemeResponder : public desktop::Responder {
public:
    explicit SchemeResponder(WebKitURISchemeRequest* request)
        : request_(static_cast<WebKitURISchemeRequest*>(g_object_ref(request))) {}
    // The rejection has to be sent here, not from the base destructor, where this class's
    // overrides no longer take part in virtual calls. `post_reply` takes its own reference, so
    // `request_` can be released right after.
    ~SchemeResponder() override {
        // A call dropped without an answer must still settle the page's promise.
        if (!settled()) reject("Lệnh kết thúc mà không có kết quả.");
        g_object_unref(request_);
    }

protected:
    void do_resolve_json(const common::OrderedJson& value) override {
        post_reply(request_, 200, "json", common::dump_compact(value));
    }
    void do_resolve_json_text(std::string text) override { post_reply(request_, 200, "json", std::move(text)); }
    void do_resolve_bytes(std::string bytes) override { post_reply(request_, 200, "bytes", std::move(bytes)); }
    // A rejection also travels with status 200; the "error" kind is what sets it apart from a
    // result.
    void do_reject(const common::OrderedJson& value) override {
        post_reply(request_, 200, "error", common::dump_compact(value));
    }

private:
    WebKitURISchemeRequest* request_;
};

std::string command_name(const char* uri) {
    std::string u = uri ? uri : "";
    auto scheme_end = u.find("://");
    auto path_start = scheme_end == std::string::npos ? std::string::npos : u.find('/', scheme_end + 3);
    if (path_start == std::string::npos) return "";
    std::string path = u.substr(path_start + 1);
    auto cut = path.find_first_of("?#");
    if (cut != std::string::npos) path.resize(cut);
    return desktop::percent_decode(path);
}

// Appends the body to `out`. A request without a body succeeds and leaves `out` as it was; a read
// error or a body over `kMaxBody` returns false, with the part read so far still in `out`. The
// stream's reference belongs to this function, so every exit after the null check has to drop it.
bool read_body(WebKitURISchemeRequest* request, std::string& out) {
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (!body) return true;
    char buffer[65536];
    while (true) {
        gssize n = g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr);
        if (n < 0) {
            g_object_unref(body);
            return false;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
        // Checked after each chunk, so `out` overshoots the limit by at most one 65536-byte
        // buffer. A body of exactly 268435456 bytes still passes.
        if (out.size() > kMaxBody) {
            g_object_unref(body);
            return false;
        }
    }
    g_object_unref(body);
    return true;
}

struct IpcContext {
    const desktop::IpcRouter* router;
    LabelOf label_of;
};

void on_ipc_request(WebKitURISchemeRequest* request, gpointer user_data) {
    auto* ctx = static_cast<IpcContext*>(user_data);
    std::string name = command_name(webkit_uri_scheme_request_get_uri(request));
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* in_headers = webkit_uri_scheme_request_get_http_headers(request);
    // The CORS preflight is answered here and never becomes a command call; the permission lies in
    // the headers that `add_cors` puts on every reply.
    if (method && std::string(method) == "OPTIONS") return post_reply(request, 204, "json", "");
    if (!method || std::string(method) != "POST")
        return post_reply(request, 405, "error", common::dump_compact(common::Json("only POST is accepted")));

    desktop::CommandCall call;
    call.name = name;
    const char* origin = in_headers ? soup_message_headers_get_one(in_headers, "Origin") : nullptr;
    call.origin = origin ? origin : "";
    call.webview_label = ctx->label_of(webkit_uri_scheme_request_get_web_view(request));
    // Made before the body is read so that a failed read can be rejected through it. From here on,
    // a call that is dropped unanswered is rejected by the responder's destructor.
    call.responder = std::make_shared<SchemeResponder>(request);

    // A foreign page's body is not even read; the router refuses the call below.
    std::string body;
    if (desktop::permissions::is_local_origin(call.origin) && !read_body(request, body)) {
        call.responder->reject("Yêu cầu quá lớn hoặc không đọc được.");
        return;
    }
    std::string content_type;
    if (in_headers) {
        SoupMessageHeadersIter it;
        soup_message_headers_iter_init(&it, in_headers);
        const char *key, *value;
        while (soup_message_headers_iter_next(&it, &key, &value)) {
            std::string k = key;
            // `std::tolower` is undefined for negative values, hence the `unsigned char`
            // parameter.
            std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return std::tolower(c); });
            if (k == "content-type") content_type = value;
            // When a header is repeated, the last value wins.
            call.headers[k] = value;
        }
    }
    // A prefix test, so "application/json; charset=utf-8" counts as JSON too. The value's case is
    // not folded, unlike the header name's. An empty body is read as "{}", which lets a command
    // without arguments send nothing.
    if (content_type.rfind("application/json", 0) == 0) {
        auto parsed = common::parse_json_strict(body.empty() ? std::string_view("{}") : std::string_view(body));
        if (parsed.value)
            call.args = std::move(*parsed.value);
        else
            call.args = desktop::MalformedJson{parsed.error, common::json_fault_key(body)};
    } else {
        call.args = desktop::RawBody{std::move(body)};
    }
    ctx->router->route(std::move(call));
}

}  // namespace

void register_ipc_scheme(WebKitWebContext* context, const desktop::IpcRouter* router, LabelOf label_of) {
    auto* ctx = new IpcContext{router, std::move(label_of)};  // lives for the process
    webkit_web_context_register_uri_scheme(context, desktop::kIpcScheme, on_ipc_request, ctx, nullptr);
}

}  // namespace platform
