#pragma once
// The service on this machine that stands in for the maker's web service: what it answers to each
// request, decided without any network code, so that the whole table of paths, methods, tokens and
// bodies can be checked headless. src/platform/local_service.cpp only carries requests to it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace desktop::local_service {

inline constexpr int kDefaultPort = 4318;
inline constexpr const char* kDefaultOrigin = "http://127.0.0.1:4318";
// No request the page sends comes near this; anything larger is refused before it is read.
inline constexpr std::uint64_t kBodyLimit = 1u << 20;
// The runtime files the page pins by hash, looked up by exact name in this folder of the resources.
inline constexpr const char* kRuntimeFolder = "template-runtime";

struct Request {
    std::string method;
    std::string path;  // as sent, still percent-encoded, without query
    std::optional<std::string> origin;
    std::optional<std::string> authorization;
    std::string body;
};

struct Response {
    int status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct Settings {
    std::vector<std::string> tokens;  // the bearer tokens it accepts
    std::filesystem::path runtime_dir;
};

// The answer to a whole request.
Response answer(const Settings& settings, const Request& request);

// The answer to a request whose headers alone show it is too large (or of unknown length), given
// before its body is read; nothing when the body may be read.
std::optional<Response> refuse_before_body(const Request& head, std::optional<std::uint64_t> content_length,
                                           bool chunked);

// Where to listen: `port` 0 lets the system choose a free loopback port.
struct ListenPlan {
    bool start = true;
    int port = kDefaultPort;
    std::string warning;  // a setting that could not be used, for the log
};
// `setting` is VARNOK_LOCAL_SERVICE_PORT: a port number, 0 for any free port, or "off". Without
// it the test switch picks a free port (parallel runs never share a service), else the default.
ListenPlan listen_plan(const char* setting, bool automation);

std::string origin_of_port(int port);
// Shown in the window and written to the log when the service cannot listen.
std::string listen_failure_message(int port, bool address_in_use, const std::string& detail);

// A fresh random token of 48 hexadecimal digits, accepted for this run.
std::string new_token();

// The page's content-security policy with `origin` admitted wherever the default local origin is.
std::string policy_naming(const std::string& policy, const std::string& origin);

}  // namespace desktop::local_service
