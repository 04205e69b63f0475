#pragma once
// HTTPS GET over libcurl for the release channel. Only https is spoken, redirects included (a
// redirect to another scheme fails), so nothing of the update travels in clear text. The body is
// held in memory up to a limit; the sink hears when the body starts (with its announced length)
// and of every chunk as it arrives.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace desktop::updater {

struct HttpOptions {
    long timeout_ms = 0;          // the whole exchange; 0: none
    long connect_timeout_ms = 15000;
    long stall_seconds = 30;      // fails when no byte arrives for this long; 0: never
    std::size_t max_bytes = 0;    // a longer body fails the exchange
    std::string ca_file;          // trusted certificates; empty: the system's store
};

struct HttpSink {
    // Once, before the first chunk (or at the end for an empty body), for a 2xx answer: the
    // length the server announced, if it did.
    std::function<void(std::optional<std::uint64_t> total)> on_start;
    std::function<void(std::size_t chunk)> on_chunk;
};

struct HttpResponse {
    long status = 0;
    std::string body;  // held only for 2xx answers
};

struct HttpError {
    std::string reason;
};

std::variant<HttpResponse, HttpError> https_get(const std::string& url, const HttpOptions& options,
                                                const HttpSink& sink = {});

}  // namespace desktop::updater
