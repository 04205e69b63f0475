#include "desktop/facility.hpp"
#include "desktop/ipc_router.hpp"
#include "desktop/permissions.hpp"
#include "support/recording_responder.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace desktop;
using namespace desktop::permissions;
using testing_support::RecordingResponder;
using testing_support::Settled;

namespace {

const std::string kLocal = "varnok://localhost";
const std::string kPopup = "puter-auth-6f1c2a7e-4b1d-4c1e-9a53-0d8c2b7e5f10";

// Stands in for the command gate: counts what reaches it and knows one command.
class CountingGate : public CommandHandler {
public:
    bool handle(CommandCall call) override {
        ++calls;
        if (call.name != "local_timetable_available") return false;
        call.responder->resolve(true);
        return true;
    }
    int calls = 0;
};

Settled route(const IpcRouter& router, const std::string& name, const std::string& label, const std::string& origin) {
    CommandCall call;
    call.name = name;
    call.webview_label = label;
    call.origin = origin;
    auto responder = std::make_shared<RecordingResponder>();
    call.responder = responder;
    router.route(std::move(call));
    auto answer = responder->now();
    EXPECT_TRUE(answer) << name << " was not answered at once";
    return answer ? *answer : Settled{Settled::Kind::Json, nullptr, {}};
}

}  // namespace

TEST(GrantTable, NinetySevenOperationsOfElevenFacilitiesForMainOnly) {
    GrantTable grants = built_in_grants();
    EXPECT_EQ(grants.entries().size(), 97u);
    std::map<std::string, int> per_facility;
    for (const auto& [name, grant] : grants.entries()) {
        ASSERT_TRUE(is_facility_operation(name)) << name;
        auto bar = name.find('|');
        ASSERT_NE(bar, std::string::npos) << name;
        ++per_facility[name.substr(kFacilityPrefix.size(), bar - kFacilityPrefix.size())];
        EXPECT_TRUE(grant.local_origin_only) << name;
        EXPECT_EQ(grant.windows, std::vector<std::string>{"main"}) << name;
    }
    const std::map<std::string, int> expected = {
        {"app", 8},   {"event", 4},   {"image", 5},   {"menu", 22},    {"path", 8},    {"resources", 1},
        {"tray", 12}, {"webview", 4}, {"window", 28}, {"process", 1},  {"updater", 4},
    };
    EXPECT_EQ(per_facility, expected);
}

TEST(GrantTable, RefusesWhatTheDefaultSetsLeaveOut) {
    GrantTable grants = built_in_grants();
    for (const char* op : {"plugin:process|exit", "plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|message",
                           "plugin:window|set_size", "plugin:window|close", "plugin:window|toggle_maximize",
                           "plugin:webview|create_webview", "plugin:app|default_window_icon", "plugin:fs|read_file"})
        EXPECT_EQ(grants.find(op), nullptr) << op;
    for (const char* op : {"plugin:app|version", "plugin:updater|check", "plugin:updater|download",
                           "plugin:updater|install", "plugin:updater|download_and_install", "plugin:process|restart",
                           "plugin:resources|close", "plugin:window|internal_toggle_maximize",
                           "plugin:webview|internal_toggle_devtools", "plugin:tray|new"})
        EXPECT_NE(grants.find(op), nullptr) << op;
}

TEST(Permissions, LocalOrigin) {
    const std::pair<const char*, bool> cases[] = {
        {"varnok://localhost", true},
        {"varnok://localhost/", true},
        {"varnok://localhost/index.html", true},
        {"varnok://localhost.example.com", false},
        {"varnok://localhostx", false},
        {"varnok://localhost:8080", false},
        {"VARNOK://localhost", false},
        {"https://localhost", false},
        {"varnok-ipc://localhost", false},
        {"null", false},
        {"", false},
    };
    for (const auto& [origin, local] : cases) EXPECT_EQ(is_local_origin(origin), local) << origin;
}

TEST(Permissions, CheckOrder) {
    GrantTable grants = built_in_grants();
    struct Case {
        std::string name, label, origin;
        std::optional<Door> door;  // empty: refused as not allowed
    };
    const Case cases[] = {
        // Facility operations: granted name, window "main" exactly, local page.
        {"plugin:app|version", "main", kLocal, Door::Facility},
        {"plugin:process|restart", "main", kLocal, Door::Facility},
        {"plugin:tray|new", "main", kLocal, Door::Facility},  // passes; nothing answers it
        {"plugin:app|version", "Main", kLocal, std::nullopt},
        {"plugin:app|version", "main2", kLocal, std::nullopt},
        {"plugin:app|version", kPopup, kLocal, std::nullopt},
        {"plugin:app|version", "main", "https://auth.example.com", std::nullopt},
        {"plugin:process|exit", "main", kLocal, std::nullopt},
        {"plugin:dialog|open", "main", kLocal, std::nullopt},
        {"plugin:App|version", "main", kLocal, std::nullopt},
        {std::string(kChannelFetch), "main", kLocal, Door::Facility},  // streamed progress needs no grant
        {std::string(kChannelFetch), "main", "https://auth.example.com", std::nullopt},
        // Own commands: never looked up; local pages go to the gate whatever the window.
        {"load_design", "main", kLocal, Door::Gate},
        {"load_design", "Main", kLocal, Door::Gate},
        {"no_such_command", "main", kLocal, Door::Gate},
        {"load_design", "main", "https://auth.example.com", std::nullopt},
        {"load_design", kPopup, "https://auth.example.com", std::nullopt},
        {"load_design", "main", "", std::nullopt},
    };
    for (const Case& c : cases) {
        Decision d = check(grants, c.name, c.label, c.origin);
        std::string where = c.name + " from " + c.label + " at " + c.origin;
        if (c.door) {
            ASSERT_TRUE(std::holds_alternative<Door>(d)) << where;
            EXPECT_EQ(std::get<Door>(d), *c.door) << where;
        } else {
            ASSERT_TRUE(std::holds_alternative<Refused>(d)) << where;
            EXPECT_EQ(std::get<Refused>(d).text, not_allowed(c.name)) << where;
        }
    }
}

TEST(Router, RefusalsComeBeforeTheGate) {
    GrantTable grants = built_in_grants();
    int restarts = 0;
    FacilityOps facilities(FacilityHooks{[&]() -> std::optional<std::string> {
        ++restarts;
        return std::nullopt;
    }});
    CountingGate gate;
    IpcRouter router(grants, facilities, gate);
    struct Case {
        std::string name, label, origin;
        Settled::Kind kind;
        common::OrderedJson value;
        int gate_calls;  // how many calls reached the gate, cumulatively
    };
    const Case cases[] = {
        {"plugin:app|version", "main", kLocal, Settled::Kind::Json, "0.1.3", 0},
        {"plugin:tray|new", "main", kLocal, Settled::Kind::Rejection, does_not_exist("plugin:tray|new"), 0},
        {"plugin:window|is_focused", "main", kLocal, Settled::Kind::Rejection,
         does_not_exist("plugin:window|is_focused"), 0},
        {"plugin:updater|check", "main", kLocal, Settled::Kind::Rejection, kUpdaterMissing, 0},
        {"plugin:updater|download_and_install", "main", kLocal, Settled::Kind::Rejection, kUpdaterMissing, 0},
        {"plugin:resources|close", "main", kLocal, Settled::Kind::Json, nullptr, 0},
        {"plugin:process|exit", "main", kLocal, Settled::Kind::Rejection, not_allowed("plugin:process|exit"), 0},
        {"plugin:app|version", kPopup, kLocal, Settled::Kind::Rejection, not_allowed("plugin:app|version"), 0},
        {"local_timetable_available", "main", "https://x.example", Settled::Kind::Rejection,
         not_allowed("local_timetable_available"), 0},
        {"local_timetable_available", "main", kLocal, Settled::Kind::Json, true, 1},
        {"no_such_command", "main", kLocal, Settled::Kind::Rejection, "Command no_such_command not found", 2},
        {"plugin:process|restart", "main", kLocal, Settled::Kind::Json, nullptr, 2},
    };
    for (const Case& c : cases) {
        Settled answer = route(router, c.name, c.label, c.origin);
        EXPECT_EQ(answer.kind, c.kind) << c.name;
        EXPECT_EQ(answer.value, c.value) << c.name;
        EXPECT_EQ(gate.calls, c.gate_calls) << c.name;
    }
    EXPECT_EQ(restarts, 1);
}

TEST(Router, RestartThatCannotHappenIsRefused) {
    GrantTable grants = built_in_grants();
    CountingGate gate;
    FacilityOps headless(FacilityHooks{});
    Settled a = route(IpcRouter(grants, headless, gate), "plugin:process|restart", "main", kLocal);
    EXPECT_EQ(a.kind, Settled::Kind::Rejection);
    FacilityOps failing(FacilityHooks{[] { return std::optional<std::string>("no executable"); }});
    Settled b = route(IpcRouter(grants, failing, gate), "plugin:process|restart", "main", kLocal);
    EXPECT_EQ(b.kind, Settled::Kind::Rejection);
    EXPECT_EQ(b.value, "no executable");
}
