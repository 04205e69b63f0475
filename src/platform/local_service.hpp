#pragma once
// The local stand-in for the maker's web service, served by libsoup on the GLib main loop and on
// the loopback address only. What it answers is decided by desktop/local_service.
#include "desktop/local_service.hpp"

#include <memory>
#include <string>

typedef struct _SoupServer SoupServer;

namespace platform {

class LocalService {
public:
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    struct Started {
        std::unique_ptr<LocalService> service;  // empty when it could not listen
        std::string error;                      // then: the Vietnamese message for the window and log
    };
    // Listens on 127.0.0.1 at `port` (0: a free port the system picks).
    static Started start(desktop::local_service::Settings settings, int port);

    int port() const { return port_; }
    std::string origin() const { return desktop::local_service::origin_of_port(port_); }

private:
    LocalService() = default;
    SoupServer* server_ = nullptr;
    int port_ = 0;
    desktop::local_service::Settings settings_;
};

}  // namespace platform
