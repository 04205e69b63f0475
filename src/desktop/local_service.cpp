/*
 * Builds the HTTP answers of the local service without touching a socket. A request is matched to
 * a route, then checked for method, body size and token, and only then given to the route's
 * handler; headers common to all answers are added last. A separate check works on the request
 * head alone, so an unwanted body can be refused before it is read. The rest helps start-up:
 * choosing the port, wording a listen failure, making a token and adding the chosen address to the
 * policy text.
 */
#include "desktop/local_service.hpp"

#include "common/embedded_data.hpp"
#include "common/json.hpp"
#include "desktop/config.hpp"
#include "storage/regular_file.hpp"

#include <sodium.h>

#include <charconv>
#include <cstring>
#include <regex>

namespace desktop::local_service {
namespace {

const char* kJson = "application/json; charset=utf-8";

const char* kNotFound = "Service trên máy không có đường dẫn này.";
const char* kWrongMethod = "Service trên máy không nhận phương thức này ở đường dẫn này.";
const char* kTooLarge = "Yêu cầu vượt giới hạn 1 MiB của service trên máy.";
const char* kNoLength = "Yêu cầu gửi service trên máy phải cho biết độ dài nội dung.";
const char* kNotJson = "Nội dung yêu cầu không phải JSON hợp lệ.";
const char* kNoToken = "Thiếu token truy cập: kết nối service trong Cài đặt.";
const char* kWrongToken = "Token không đúng với service trên máy này: kết nối lại trong Cài đặt.";
const char* kNoJobs =
    "Service trên máy không nhận tác vụ dựng: Varnok dựng mọi sản phẩm ngay trên máy này, không cần gửi đi.";
const char* kNoTemplate = "Service trên máy không có tài nguyên mẫu này.";
const char* kNoFrame = "Tạo ảnh bằng Puter cần service của brenvik; service trên máy không có trang này.";

// The files the page pins by hash, by the name it asks for; nothing else of the folder is served.
struct RuntimeFile {
    const char* name;
    const char* content_type;
};
const RuntimeFile kRuntimeFiles[] = {
    {"scad-20261008.wasm", "application/wasm"},
    {"scad-font.ttf", "font/ttf"},
};

// Job covers a job's own path and JobAction the paths below it; both currently get the same
// refusal.
enum class Kind { Policy, Library, Runtime, Catalog, Jobs, Job, JobAction, Frame };

struct Route {
    Kind kind;
    const char* method;  // the one method it answers besides the preflight
    bool needs_token;
};

// Maps a path to its one route, or to nothing for an unknown path. The patterns must match the
// whole path and [^/]+ cannot cross a slash, so "/v1/jobs/a1" is a Job and "/v1/jobs/a1/mesh" a
// JobAction. They are static, so each is compiled once.
std::optional<Route> route_of(const std::string& path) {
    static const std::regex job(R"(^/v1/jobs/[^/]+$)");
    static const std::regex job_action(R"(^/v1/jobs/[^/]+/(mesh|artifact)$)");
    static const std::regex job_cancel(R"(^/v1/jobs/[^/]+/cancel$)");
    // Must stand before the prefix test below, which would also match this path and turn the
    // policy into a library request.
    if (path == "/template-libraries/experience.json") return Route{Kind::Policy, "GET", false};
    // The prefix is 20 characters long, so a file name has to follow it. The bare folder path is
    // no route; the runtime prefix, 18 characters, works the same way.
    if (path.starts_with("/template-libraries/") && path.size() > 20) return Route{Kind::Library, "GET", false};
    if (path.starts_with("/template-runtime/") && path.size() > 18) return Route{Kind::Runtime, "GET", false};
    if (path == "/v1/catalog") return Route{Kind::Catalog, "GET", true};
    if (path == "/v1/jobs") return Route{Kind::Jobs, "POST", true};
    if (path == "/v1/puter-frame") return Route{Kind::Frame, "GET", false};
    // Cancel has its own pattern because it is a POST, while the mesh and artifact paths are GET.
    if (std::regex_match(path, job_cancel)) return Route{Kind::JobAction, "POST", true};
    if (std::regex_match(path, job_action)) return Route{Kind::JobAction, "GET", true};
    if (std::regex_match(path, job)) return Route{Kind::Job, "GET", true};
    return std::nullopt;
}

Response json(int status, const common::Json& value) {
    return Response{status, kJson, common::dump_compact(value), {}};
}

Response refusal(int status, const char* message) { return json(status, common::Json{{"error", message}}); }

// Accepts the header only in the form "Bearer " plus a token, with that exact case and a single
// space. Any of the configured tokens will do.
bool token_matches(const Settings& settings, const std::optional<std::string>& authorization) {
    const std::string prefix = "Bearer ";
    if (!authorization || !authorization->starts_with(prefix)) return false;
    const std::string given = authorization->substr(prefix.size());
    // The loop goes on after a match instead of returning at once. Empty tokens are skipped, so
    // "Bearer " with nothing after it never matches, and sizes are compared first because
    // sodium_memcmp reads the same length from both sides.
    bool found = false;
    for (const std::string& token : settings.tokens)
        if (!token.empty() && token.size() == given.size() &&
            sodium_memcmp(token.data(), given.data(), token.size()) == 0)
            found = true;
    return found;
}

Response runtime_file(const Settings& settings, const std::string& path) {
    const std::string name = path.substr(std::strlen("/template-runtime/"));
    for (const RuntimeFile& file : kRuntimeFiles) {
        // The request only selects an entry; the path opened is built from the table's own name. A
        // request for "../x" matches nothing and never reaches the file system.
        if (name != file.name) continue;
        auto opened = storage::RegularFile::open(settings.runtime_dir / file.name);
        if (auto* f = std::get_if<storage::RegularFile>(&opened)) {
            std::string bytes;
            // The page allows its runtime files up to 16 MiB.
            if (f->read_at_most(std::size_t{16} << 20, bytes) == 0 && bytes.size() <= (std::size_t{16} << 20))
                return Response{200, file.content_type, std::move(bytes), {}};
        }
    }
    // A name not in the table, a file that does not open and one that is too large or unreadable
    // all end in this same answer.
    return refusal(404, kNoTemplate);
}

// The message goes into the page unescaped, so it must stay free of HTML markup characters.
Response frame_page() {
    std::string html =
        "<!doctype html><html lang=\"vi\"><meta charset=\"utf-8\"><title>Varnok</title>"
        "<body style=\"font-family:sans-serif;padding:1em\"><p>";
    html += kNoFrame;
    html += "</p></body></html>";
    return Response{501, "text/html; charset=utf-8", std::move(html), {}};
}

// Called only once the method, body size and token have passed, so the cases check none of them
// again.
Response routed(const Settings& settings, const Request& request, const Route& route) {
    switch (route.kind) {
    case Kind::Policy: {
        auto policy = common::embedded_data("local-service-policy.json");
        if (!policy) return refusal(404, kNotFound);
        return Response{200, kJson, std::string(*policy), {}};
    }
    case Kind::Library: return refusal(404, kNoTemplate);
    case Kind::Runtime: return runtime_file(settings, request.path);
    case Kind::Catalog:
        // No preview-only jobs: in the desktop every product is built by the native commands.
        return json(200, common::Json{{"capabilities", {{"geometryPreview", false}, {"jobs", false}}},
                                      {"service", "local"}});
    case Kind::Jobs: {
        // The body is examined although no job is accepted: broken JSON or a non-object such as
        // [1] gets 400, and a proper object gets 501.
        auto parsed = common::parse_json_strict(request.body);
        if (!parsed.value || !parsed.value->is_object()) return refusal(400, kNotJson);
        return refusal(501, kNoJobs);
    }
    case Kind::Job:
    case Kind::JobAction: return refusal(501, kNoJobs);
    case Kind::Frame: return frame_page();
    }
    // Each kind returns above; this gives the function a value if a new kind is added without a
    // case.
    return refusal(404, kNotFound);
}

}  // namespace

// The order of the tests decides which error is reported. An unknown path is 404 even for OPTIONS,
// and a wrong method is 405 even without a token, so a token is asked for only when the request
// could otherwise be served.
Response answer(const Settings& settings, const Request& request) {
    auto route = route_of(request.path);
    Response response;
    if (!route) {
        response = refusal(404, kNotFound);
    } else if (request.method == "OPTIONS") {
        // The preflight is answered before the token check because browsers send it without the
        // Authorization header. The page may reuse the answer for 600 seconds.
        response = Response{204, "", "", {}};
        response.headers.emplace_back("Access-Control-Allow-Methods", std::string(route->method) + ", OPTIONS");
        response.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type");
        response.headers.emplace_back("Access-Control-Max-Age", "600");
    } else if (request.method != route->method) {
        // The Allow header names what the path does take: a GET to "/v1/jobs" is told "POST,
        // OPTIONS".
        response = refusal(405, kWrongMethod);
        response.headers.emplace_back("Allow", std::string(route->method) + ", OPTIONS");
    } else if (request.body.size() > kBodyLimit) {
        response = refusal(413, kTooLarge);
    } else if (route->needs_token && !request.authorization) {
        // A missing and a wrong token share the status but not the message, so the user learns
        // whether to connect or to reconnect.
        response = refusal(401, kNoToken);
    } else if (route->needs_token && !token_matches(settings, request.authorization)) {
        response = refusal(401, kWrongToken);
    } else {
        response = routed(settings, request, *route);
    }
    // The route is tested first because an unknown path leaves it empty, and reading it then would
    // be undefined.
    if (route && route->needs_token && response.status == 401)
        response.headers.emplace_back("WWW-Authenticate", "Bearer");
    // Only the page itself may read the answers; a page of any other origin gets no CORS grant.
    if (request.origin && *request.origin == kAssetOrigin) {
        response.headers.emplace_back("Access-Control-Allow-Origin", kAssetOrigin);
        response.headers.emplace_back("Vary", "Origin");
    }
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

// Decides from the request head whether to refuse before the body arrives; an empty result means
// go on. A request that gives neither a length nor chunked coding passes here, and a length equal
// to the limit is still allowed.
std::optional<Response> refuse_before_body(const Request& head, std::optional<std::uint64_t> content_length,
                                           bool chunked) {
    std::optional<Response> r;
    if (chunked) r = refusal(411, kNoLength);
    else if (content_length && *content_length > kBodyLimit) r = refusal(413, kTooLarge);
    // These refusals do not go through the normal answer path, so the page's CORS grant has to be
    // added here for it to read them.
    if (r && head.origin && *head.origin == kAssetOrigin) {
        r->headers.emplace_back("Access-Control-Allow-Origin", kAssetOrigin);
        r->headers.emplace_back("Vary", "Origin");
    }
    return r;
}

// Turns the port setting into a plan. A null or empty setting keeps the default, which under
// automation is port 0, where the system picks a free port.
ListenPlan listen_plan(const char* setting, bool automation) {
    ListenPlan plan;
    plan.port = automation ? 0 : kDefaultPort;
    if (!setting || !*setting) return plan;
    const std::string text(setting);
    if (text == "off") {
        plan.start = false;
        return plan;
    }
    int port = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text has to be a number from 0 to 65535. "80x" parses as 80 but stops before the
    // x, " 80" fails at the space, and "70000" fits an int but is out of range. All three keep the
    // default port and leave a warning.
    if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
        plan.warning = "VARNOK_LOCAL_SERVICE_PORT is not a port number or \"off\"; using port " + std::to_string(plan.port);
        return plan;
    }
    plan.port = port;
    return plan;
}

std::string origin_of_port(int port) { return "http://127.0.0.1:" + std::to_string(port); }

// The detail text is used only for other failures; a taken port gets advice the user can act on.
std::string listen_failure_message(int port, bool address_in_use, const std::string& detail) {
    const std::string where = "cổng " + std::to_string(port) + " của địa chỉ 127.0.0.1";
    if (address_in_use)
        return "Service trên máy của Varnok không khởi động được: " + where +
               " đang bị một chương trình khác dùng. Hãy đóng chương trình đó rồi mở lại Varnok; đến lúc đó "
               "chưa kết nối được service để dựng sản phẩm.";
    return "Service trên máy của Varnok không khởi động được ở " + where + " (" + detail +
           "); chưa kết nối được service để dựng sản phẩm.";
}

// Returns 24 random bytes as 48 lowercase hex digits; the buffer has 49 places for the closing
// null. Both stack buffers are wiped before returning, which leaves the returned string as the
// remaining copy.
std::string new_token() {
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    std::string token(hex);
    sodium_memzero(hex, sizeof hex);
    return token;
}

std::string policy_naming(const std::string& policy, const std::string& origin) {
    // With the default address chosen there is nothing to add, and the loop below would list it
    // twice.
    if (origin == kDefaultOrigin) return policy;
    // The default address stays admitted beside the chosen one.
    std::string out;
    const std::string from = kDefaultOrigin;
    std::size_t at = 0;
    // Puts the new origin after each occurrence of the default one: with D as default and O
    // chosen, "x D; y D" becomes "x D O; y D O". The search goes on behind the hit in the original
    // text, so inserted text is never searched.
    for (std::size_t hit; (hit = policy.find(from, at)) != std::string::npos; at = hit + from.size())
        out += policy.substr(at, hit - at) + from + " " + origin;
    // Adds what follows the last hit; with no hit, at is still 0 and the whole policy is copied
    // unchanged.
    out += policy.substr(at);
    return out;
}

}  // namespace desktop::local_service
