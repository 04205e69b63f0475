/*
 * Wraps a name, a label and arguments in a CommandCall, gives it a fresh recording responder and
 * hands it to the handler under test, returning the handler's result with that responder.
 */
#pragma once
// Sending one call through a handler (gate or dispatcher) and keeping its responder.
#include "desktop/dispatcher.hpp"
#include "desktop/startup.hpp"
#include "recording_responder.hpp"

#include <memory>
#include <string>

namespace testing_support {

struct Env {
    desktop::StateRegistry states;
    desktop::ScriptedDialogs dialogs{""};
    explicit Env(const std::string& root = "/nonexistent/varnok-test-root") { desktop::register_states(states, root); }
};

struct Sent {
    bool handled;
    std::shared_ptr<RecordingResponder> responder;
};

inline Sent send(desktop::CommandHandler& handler, std::string name, desktop::CallArgs args = common::Json::object(),
                 std::string label = desktop::kMainLabel) {
    desktop::CommandCall call;
    call.webview_label = std::move(label);
    call.name = std::move(name);
    call.args = std::move(args);
    // The call is moved into the handler, so this second shared pointer is what lets a test read
    // the recording afterwards, even if the handler has dropped its own.
    auto responder = std::make_shared<RecordingResponder>();
    call.responder = responder;
    bool handled = handler.handle(std::move(call));
    return {handled, responder};
}

}  // namespace testing_support
