/*
 * Runs a small TLS server on a thread of its own. The constructor loads the certificate, binds a
 * port and starts the thread; from then on each accepted connection is read up to the end of its
 * request head, its path is recorded, and the handler's StubAnswer is written back. The handler
 * runs on the server thread, so whatever it shares with the test needs a lock of its own. The
 * destructor raises stop_, which the waiting loops poll, and joins the thread.
 */
#pragma once
// A release channel on loopback for the updater tests: HTTPS with a certificate made at test
// time by a throw-away certificate authority, answering each request from a handler. One
// connection at a time; every answer closes its connection.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

struct StubAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The Content-Length sent; by default the body's length (none for 204).
    std::optional<std::size_t> announced;
    bool hang = false;  // accept the request and never answer
};

class HttpsStub {
public:
    using Handler = std::function<StubAnswer(const std::string& path)>;

    HttpsStub(const std::string& cert_file, const std::string& key_file, Handler handler)
        : handler_(std::move(handler)) {
        // A client that gives up mid-answer (the time-out cases) must not kill the test process
        // with SIGPIPE when the stub writes to the closed connection.
        signal(SIGPIPE, SIG_IGN);
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, cert_file.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, key_file.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("the stub cannot load its certificate");
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so the kernel picks a free one; getsockname then writes it back
        // into `addr` for url() and port().
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("the stub cannot listen");
        port_ = ntohs(addr.sin_port);
        // Started last, because serve() uses the context and the listener at once.
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpsStub() {
        // The thread must be joined before the listener and context it uses are released. An idle
        // stub notices the flag within about 50 ms, but a read in progress can delay the join
        // until its receive time-out.
        stop_ = true;
        thread_.join();
        ::close(listener_);
        SSL_CTX_free(ctx_);
    }
    HttpsStub(const HttpsStub&) = delete;
    HttpsStub& operator=(const HttpsStub&) = delete;

    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }
    // Returns a copy under the lock, since the server thread may append meanwhile. Requests left
    // hanging are included.
    std::vector<std::string> paths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    static const char* reason(int status) {
        switch (status) {
            case 200: return "OK";
            case 204: return "No Content";
            case 302: return "Found";
            case 404: return "Not Found";
            default: return "Status";
        }
    }

    // Waits in slices of 50 ms so that stop_ is noticed; a false result means the stub is shutting
    // down.
    bool wait_readable(int fd) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) return true;
        }
        return false;
    }

    void serve() {
        while (wait_readable(listener_)) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Limits each blocking read to five seconds, so a silent client cannot hold the only
            // server thread for good.
            timeval tv{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            SSL* ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, fd);
            // When the handshake fails, for example because the client rejects the certificate,
            // the connection is dropped and no path is recorded.
            if (SSL_accept(ssl) == 1) answer(ssl, fd);
            SSL_free(ssl);
            ::close(fd);
        }
    }

    void answer(SSL* ssl, int fd) {
        std::string request;
        char buffer[4096];
        // Reads until the blank line that ends the head, which may arrive in several pieces. If
        // the client closes or times out first, nothing is recorded or answered.
        while (request.find("\r\n\r\n") == std::string::npos) {
            int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // For "GET /a.json HTTP/1.1" the spaces are at 3 and 11, so seven characters from index 4
        // give "/a.json".
        auto first_space = request.find(' ');
        auto second_space = request.find(' ', first_space + 1);
        std::string path = request.substr(first_space + 1, second_space - first_space - 1);
        {
            // The lock ends before the handler runs, so paths() stays callable even while an
            // answer hangs.
            std::lock_guard lock(mutex_);
            paths_.push_back(path);
        }
        StubAnswer a = handler_(path);
        // Keeps the connection open until the stub is destroyed; with a single server thread, no
        // later request is served either.
        if (a.hang) {
            while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        std::string head = "HTTP/1.1 " + std::to_string(a.status) + " " + reason(a.status) + "\r\n";
        std::optional<std::size_t> length = a.announced;
        if (!length && a.status != 204) length = a.body.size();
        if (length) head += "Content-Length: " + std::to_string(*length) + "\r\n";
        for (const auto& [k, v] : a.headers) head += k + ": " + v + "\r\n";
        head += "Connection: close\r\n\r\n";
        std::string out = head + a.body;
        SSL_write(ssl, out.data(), static_cast<int>(out.size()));
        SSL_shutdown(ssl);
        (void)fd;
    }

    Handler handler_;
    SSL_CTX* ctx_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> paths_;
    std::thread thread_;
};

}  // namespace testing_support
