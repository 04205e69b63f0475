/*
 * Fetches one HTTPS address with libcurl and blocks until the exchange ends. A Transfer on the
 * stack links the call with curl's write callback: the callback checks the status and size limits,
 * collects the body and informs the sink. After the transfer, its failure text or body becomes the
 * result. An answer outside 200 to 299 still counts as a response, with its status and an empty
 * body.
 */
#include "desktop/updater/http.hpp"

#include "desktop/config.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace desktop::updater {
namespace {

void global_init() {
    // curl_global_init must not be repeated for each request, and call_once also makes concurrent
    // first callers wait until it has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Options and sink are held by reference, so they must outlive the transfer; https_get keeps to
// this by performing it before it returns.
struct Transfer {
    CURL* curl;
    const HttpOptions& options;
    const HttpSink& sink;
    std::string body;
    bool started = false;
    std::optional<std::uint64_t> announced;
    std::string failure;  // set by the write callback when it stops the transfer

    long status() const {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    void start() {
        started = true;
        // curl reports -1 when the server announced no length; announced then stays empty, and the
        // check against it is skipped.
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length >= 0) announced = static_cast<std::uint64_t>(length);
        if (sink.on_start) sink.on_start(announced);
    }
};

// Only the final answer's body reaches here: curl drops the bodies of redirects it follows.
size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    long status = t.status();
    // Returning n tells curl that the chunk was consumed. Any other count would abort the
    // transfer, and the caller would get an error instead of, say, status 404.
    if (status < 200 || status > 299) return n;  // not kept; the status decides
    if (!t.started) t.start();
    // The check comes before the append, so the held body never exceeds the limit. With max_bytes
    // 10 and 8 bytes held, a chunk of 2 is kept and a chunk of 3 stops the transfer.
    if (t.options.max_bytes != 0 && t.body.size() + n > t.options.max_bytes) {
        t.failure = "the answer is larger than allowed";
        return 0;
    }
    if (t.announced && t.body.size() + n > *t.announced) {
        t.failure = "the answer is larger than announced";
        return 0;
    }
    t.body.append(data, n);
    if (t.sink.on_chunk) t.sink.on_chunk(n);
    return n;
}

}  // namespace

std::variant<HttpResponse, HttpError> https_get(const std::string& url, const HttpOptions& options,
                                                const HttpSink& sink) {
    if (url.rfind("https://", 0) != 0) return HttpError{"only HTTPS addresses are fetched: " + url};
    global_init();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return HttpError{"cannot start a transfer"};
    Transfer t{curl.get(), options, sink, {}, false, std::nullopt, {}};
    char error[CURL_ERROR_SIZE] = {0};
    const std::string agent = std::string(kProductName) + "/" + kVersion;

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // Keeps curl from using signals for its timeouts, which would affect the whole multi-threaded
    // process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
    if (options.timeout_ms > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options.timeout_ms);
    if (options.connect_timeout_ms > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
    if (options.stall_seconds > 0) {
        // A speed below 1 byte per second for stall_seconds ends the transfer, so a slow but
        // moving download goes on.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
    }
    // Lets curl refuse an announced length above the limit before the body arrives; on_write
    // covers answers that announce none.
    if (options.max_bytes != 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));

    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        // The callback's own reason goes first, since curl would report its stop merely as a write
        // error.
        if (!t.failure.empty()) return HttpError{t.failure};
        return HttpError{error[0] ? std::string(error) : std::string(curl_easy_strerror(rc))};
    }
    HttpResponse response;
    response.status = t.status();
    if (response.status >= 200 && response.status <= 299) {
        // An empty body never reaches on_write, so the sink is told of the start here.
        if (!t.started) t.start();
        response.body = std::move(t.body);
    }
    return response;
}

}  // namespace desktop::updater
