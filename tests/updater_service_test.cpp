// The updater facility as the page reaches it: through the grant check and the facility
// operations, with progress fetched from its channel, against a release channel on loopback.
#include "desktop/facility.hpp"
#include "desktop/ipc_router.hpp"
#include "desktop/progress_channels.hpp"
#include "desktop/updater/service.hpp"
#include "support/loopback_release.hpp"
#include "support/recording_responder.hpp"

#include <gtest/gtest.h>

using namespace desktop;
using testing_support::kNewProgram;
using testing_support::RecordingResponder;
using testing_support::Settled;

namespace {

// Drives update checks, downloads and installs by sending named commands through an IpcRouter and
// reading what a recording responder receives. The fixture wires router, facility operations,
// updater service and progress channels together over a loopback release server. A test publishes
// a release, asks for a check, and passes the returned rid to the later commands. Progress travels
// apart from the command's own reply: it is fetched from the named channel until that reports
// itself closed.
class NoGate : public CommandHandler {
public:
    bool handle(CommandCall) override { return false; }
};

class UpdaterFacility : public ::testing::Test, public testing_support::LoopbackRelease {
protected:
    // The first hook stays null; the tests here call only updater, resources and channel commands.
    UpdaterFacility()
        : service(settings, channels),
          facilities(FacilityHooks{nullptr, &service, &channels}),
          grants(permissions::built_in_grants()),
          router(grants, facilities, gate) {}

    // Returns without waiting for the reply, so a test can read the progress channel before it
    // waits for the command to settle.
    std::shared_ptr<RecordingResponder> call(const std::string& name, common::Json args) {
        CommandCall c;
        c.name = name;
        c.webview_label = kMainLabel;
        c.origin = kAssetOrigin;
        c.args = std::move(args);
        auto responder = std::make_shared<RecordingResponder>();
        // The responder is shared: the call is moved into the router, while the test keeps its own
        // reference to wait on.
        c.responder = responder;
        router.route(std::move(c));
        return responder;
    }
    Settled settle(const std::string& name, common::Json args) { return call(name, std::move(args))->wait(); }

    // Fetches the channel the way the page does until it closes; gives every event in order.
    common::Json drain(const std::string& channel) {
        common::Json events = common::Json::array();
        // The bound turns a channel that never closes into a test failure instead of an endless
        // loop.
        for (int round = 0; round < 1000; ++round) {
            Settled batch = settle("plugin:channel|fetch", {{"channel", channel}});
            EXPECT_EQ(batch.kind, Settled::Kind::Json);
            // Replies keep their key order, while the expected events are plain Json; going
            // through text converts one type to the other.
            for (const auto& e : batch.value.at("events")) events.push_back(common::Json::parse(e.dump()));
            // Tested only after the batch is stored, since the closing batch may carry events
            // itself.
            if (batch.value.at("closed") == true) return events;
        }
        ADD_FAILURE() << "the channel never closed";
        return events;
    }

    std::uint64_t found_rid() {
        Settled found = settle("plugin:updater|check", {{"timeout", 15000}});
        EXPECT_EQ(found.kind, Settled::Kind::Json) << found.value.dump();
        return found.value.value("rid", std::uint64_t{0});
    }

    // Members are constructed in this order, whatever the initializer list says. The service takes
    // the channels, the facilities take both, and the router takes grants, facilities and gate, so
    // each must stand below what it uses.
    ProgressChannels channels;
    updater::UpdaterService service;
    FacilityOps facilities;
    permissions::GrantTable grants;
    NoGate gate;
    IpcRouter router;
};

}  // namespace

TEST_F(UpdaterFacility, ChecksDownloadsWithProgressAndInstalls) {
    publish("0.2.0", kNewProgram, key, "timestamp:1738396800\tversion:0.2.0");
    Settled found = settle("plugin:updater|check", {{"timeout", 15000}});
    ASSERT_EQ(found.kind, Settled::Kind::Json) << found.value.dump();
    const common::OrderedJson& handle = found.value;
    std::vector<std::string> keys;
    for (auto it = handle.begin(); it != handle.end(); ++it) keys.push_back(it.key());
    // Comparing the whole list checks the order of the keys too, and fails on an extra one.
    EXPECT_EQ(keys, (std::vector<std::string>{"currentVersion", "date", "notes", "rawJson", "rid", "version"}));
    EXPECT_EQ(handle["version"], "0.2.0");
    EXPECT_EQ(handle["currentVersion"], "0.1.3");
    EXPECT_EQ(handle["notes"], "Sửa lỗi xuất 3MF");
    EXPECT_EQ(handle["date"], "2025-02-01T08:00:00Z");
    EXPECT_EQ(handle["rawJson"]["version"], "0.2.0");

    // Uses call and not settle, which would wait for the installation to end before any progress
    // was read.
    auto installing = call("plugin:updater|download_and_install", {{"rid", handle["rid"]}, {"onEvent", "progress-1"}});
    common::Json events = drain("progress-1");
    Settled done = installing->wait();
    EXPECT_EQ(done.kind, Settled::Kind::Json) << done.value.dump();
    // The checks below need a first event, a last one and at least one chunk between them.
    ASSERT_GE(events.size(), 3u) << events.dump();
    EXPECT_EQ(events.front(), (common::Json{{"event", "started"}, {"contentLength", kNewProgram.size()}}));
    EXPECT_EQ(events.back(), (common::Json{{"event", "finished"}}));
    std::size_t received = 0;
    // Skips the first and last events. How the download is split is left open; only the sum of the
    // chunk lengths must match.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["event"], "chunk");
        received += events[i]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(received, kNewProgram.size());
    EXPECT_EQ(testing_support::read_file(installed), kNewProgram);
}

TEST_F(UpdaterFacility, AFailedInstallKeepsTheUpdateForAnotherTry) {
    publish("0.2.0", kNewProgram, key, "version:0.2.0");
    std::string flipped = kNewProgram;
    // Changes one bit and keeps the length, so a size check alone could not notice the damage.
    flipped[3] ^= 0x20;
    // Keeps the good reply before the next line replaces it, to be put back for the second try.
    auto good = routed("/pkg/varnok");
    route("/pkg/varnok", testing_support::reply(200, flipped));
    std::uint64_t rid = found_rid();

    auto first = call("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", "p"}});
    drain("p");
    EXPECT_EQ(first->wait().kind, Settled::Kind::Rejection);
    expect_untouched();

    route("/pkg/varnok", good);
    // Uses the same rid and channel name again: a failed try must use up neither.
    auto second = call("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", "p"}});
    drain("p");
    EXPECT_EQ(second->wait().kind, Settled::Kind::Json);
    EXPECT_EQ(testing_support::read_file(installed), kNewProgram);
}

TEST_F(UpdaterFacility, SeparateDownloadAndInstall) {
    publish("0.2.0", kNewProgram, key, "version:0.2.0");
    std::uint64_t rid = found_rid();
    // Nothing has been downloaded yet, so this is rejected, but the rid must stay usable for the
    // steps that follow.
    Settled early = settle("plugin:updater|install", {{"rid", rid}});
    EXPECT_EQ(early.kind, Settled::Kind::Rejection);
    Settled downloaded = settle("plugin:updater|download", {{"rid", rid}});
    EXPECT_EQ(downloaded.kind, Settled::Kind::Json) << downloaded.value.dump();
    expect_untouched();  // downloaded and verified, not yet installed
    Settled installed_now = settle("plugin:updater|install", {{"rid", rid}});
    EXPECT_EQ(installed_now.kind, Settled::Kind::Json) << installed_now.value.dump();
    EXPECT_EQ(testing_support::read_file(installed), kNewProgram);
}

TEST_F(UpdaterFacility, NothingNewAndReleasedHandles) {
    route(testing_support::kManifestPath, testing_support::reply(204, ""));
    Settled none = settle("plugin:updater|check", {{"timeout", 15000}});
    EXPECT_EQ(none.kind, Settled::Kind::Json);
    EXPECT_TRUE(none.value.is_null());

    publish("0.2.0", kNewProgram, key, "version:0.2.0");
    std::uint64_t rid = found_rid();
    EXPECT_EQ(settle("plugin:resources|close", {{"rid", rid}}).kind, Settled::Kind::Json);
    EXPECT_EQ(settle("plugin:resources|close", {{"rid", rid}}).kind, Settled::Kind::Json);  // twice is harmless
    auto after = call("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", "late"}});
    // No event arrives for a released rid, not even "started", yet the page's fetch loop still
    // ends.
    EXPECT_EQ(drain("late"), common::Json::array());  // the channel still closes
    EXPECT_EQ(after->wait().kind, Settled::Kind::Rejection);
    expect_untouched();
}

TEST_F(UpdaterFacility, RefusesBadArguments) {
    const std::pair<const char*, common::Json> calls[] = {
        {"plugin:updater|check", {{"timeout", "15000"}}},
        {"plugin:updater|check", {{"timeout", 0}}},
        {"plugin:updater|check", {{"timeout", 15000.5}}},
        {"plugin:updater|download_and_install", common::Json::object()},
        {"plugin:updater|download_and_install", {{"rid", -1}}},
        {"plugin:updater|download_and_install", {{"rid", 1}, {"onEvent", ""}}},
        {"plugin:resources|close", {{"rid", "1"}}},
        {"plugin:channel|fetch", common::Json::object()},
    };
    for (const auto& [name, args] : calls) {
        Settled s = settle(name, args);
        EXPECT_EQ(s.kind, Settled::Kind::Rejection) << name << " " << args.dump();
    }
    // The loopback server saw no request, so the bad timeouts were refused before anything was
    // fetched.
    EXPECT_TRUE(stub->paths().empty());
}
