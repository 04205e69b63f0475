/*
 * Keeps a table from request path to prepared answer, which the stub's handler looks up on the
 * server thread, hence routes_mutex around each access. The constructor makes the certificate, the
 * key and the installed file first, because the stub and the updater settings are built from them.
 * After that, publish fills in the manifest and package routes, and a test can replace either
 * through route to stage a failure. expect_untouched then checks that the installation was left
 * alone.
 */
#pragma once
// A complete release channel for the updater tests: the HTTPS stub with its certificate authority,
// a minisign key pair, an "installed program" to replace, and the updater settings that point at
// all of it. `publish` signs a package with the real minisign tool and serves it with its manifest.
#include "desktop/updater/updater.hpp"
#include "https_stub.hpp"
#include "release_channel.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace testing_support {

inline StubAnswer reply(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
    StubAnswer a;
    a.status = status;
    a.body = std::move(body);
    a.headers = std::move(headers);
    return a;
}

inline StubAnswer redirect(const std::string& to) { return reply(302, "", {{"Location", to}}); }

inline StubAnswer hanging() {
    StubAnswer a;
    a.hang = true;
    return a;
}

// Lets the header disagree with the body: announcing("abc", 10) sends three bytes under a
// Content-Length of 10, so the client sees the body end early.
inline StubAnswer announcing(std::string body, std::size_t announced) {
    StubAnswer a = reply(200, std::move(body));
    a.announced = announced;
    return a;
}

inline const std::string kManifestPath = "/brv-3d-releases/latest-macos.json";
inline const std::string kOldProgram = "#!/bin/sh\necho 0.1.3\n";
inline const std::string kNewProgram = "#!/bin/sh\necho 0.2.0\n";

class LoopbackRelease {
public:
    LoopbackRelease() {
        tls = make_tls(dir.path());
        key = make_minisign_key(dir.path(), "release");
        std::filesystem::create_directories(dir / "install");
        installed = dir / "install" / "varnok";
        write_file(installed, kOldProgram);
        std::filesystem::permissions(installed, std::filesystem::perms(0755));
        // Returns a copy made under the lock, so replacing a route does not disturb an answer
        // already being sent. Paths without a route get a 404.
        stub = std::make_unique<HttpsStub>(tls.cert, tls.key, [this](const std::string& path) {
            std::lock_guard lock(routes_mutex);
            auto it = routes.find(path);
            return it == routes.end() ? reply(404, "not here") : it->second;
        });
        settings.endpoint = stub->url(kManifestPath);
        settings.pubkey = key.configured();
        settings.current_version = "0.1.3";
        settings.platform = "linux-x86_64";
        settings.executable = installed;
        settings.ca_file = tls.ca;
        settings.stall_seconds = 1;
    }

    void route(const std::string& path, StubAnswer answer) {
        std::lock_guard lock(routes_mutex);
        routes[path] = std::move(answer);
    }

    // Hands out a copy, to be altered and passed back to route; throws std::out_of_range when the
    // path has no route.
    StubAnswer routed(const std::string& path) {
        std::lock_guard lock(routes_mutex);
        return routes.at(path);
    }

    // A release of `program` signed by `signer` with `comment`, served at /pkg/varnok.
    void publish(const std::string& version, const std::string& program, const MinisignKey& signer,
                 const std::string& comment, bool legacy = false) {
        // The package is written outside the install folder, so it does not show up in
        // expect_untouched's listing. The signature covers the same bytes that are served below.
        // Since settings.pubkey comes from `key`, passing another signer yields a release that the
        // configured key did not sign.
        auto file = dir / "package";
        write_file(file, program);
        common::Json entry = {{"url", stub->url("/pkg/varnok")},
                              {"signature", minisign_sign(signer, file, comment, legacy)}};
        common::Json manifest = {{"version", version},
                                 {"notes", "Sửa lỗi xuất 3MF"},
                                 {"pub_date", "2025-02-01T08:00:00Z"},
                                 {"platforms", {{"linux-x86_64", entry}}}};
        // Publishing again replaces both routes, so only the latest release is on offer.
        route(kManifestPath, reply(200, manifest.dump(), {{"Content-Type", "application/json"}}));
        route("/pkg/varnok", reply(200, program));
    }

    // Comparing the folder's names as well as the program's content also catches a stray file left
    // beside it.
    void expect_untouched() {
        EXPECT_EQ(read_file(installed), kOldProgram);
        EXPECT_EQ(names_in(dir / "install"), std::vector<std::string>{"varnok"});
    }

    TempDir dir;
    TlsFiles tls;
    MinisignKey key;
    std::filesystem::path installed;
    std::mutex routes_mutex;
    std::map<std::string, StubAnswer> routes;
    // Declared after the routes and their mutex, so it is destroyed before them: its destructor
    // joins the server thread, whose handler still reads both.
    std::unique_ptr<HttpsStub> stub;
    desktop::updater::UpdaterSettings settings;
};

}  // namespace testing_support
