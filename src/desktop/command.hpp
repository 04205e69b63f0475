#pragma once
// One call as the bridge hands it over, and the one-shot responder that settles the page's promise.
#include "common/json.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace desktop {

// Settles exactly once; later calls are ignored. Implementations may be settled from any thread.
// JSON answers keep the order of the value handed in: records their declared field order, values
// converted from `common::Json` their sorted keys.
class Responder {
public:
    virtual ~Responder() = default;
    void resolve(const common::OrderedJson& value) { settle_once([&] { do_resolve_json(value); }); }
    // Compact JSON text made by the command itself, valid by construction.
    void resolve_json_text(std::string text) { settle_once([&] { do_resolve_json_text(std::move(text)); }); }
    void resolve_bytes(std::string bytes) { settle_once([&] { do_resolve_bytes(std::move(bytes)); }); }
    void reject(const common::OrderedJson& value) { settle_once([&] { do_reject(value); }); }
    bool settled() const { return settled_; }

protected:
    virtual void do_resolve_json(const common::OrderedJson& value) = 0;
    // A responder that sends text passes it on untouched; one that keeps values reads it.
    virtual void do_resolve_json_text(std::string text) { do_resolve_json(common::OrderedJson::parse(text)); }
    virtual void do_resolve_bytes(std::string bytes) = 0;
    virtual void do_reject(const common::OrderedJson& value) = 0;

private:
    template <typename F>
    void settle_once(F&& f) {
        bool expected = false;
        if (!settled_.compare_exchange_strong(expected, true)) return;
        f();
    }
    std::atomic<bool> settled_{false};
};

struct RawBody {
    std::string bytes;
};

// A body sent as JSON that does not parse. It is carried to the command rather than refused at the
// door, so that the gate and the name table decide first and the argument reader then names the key.
struct MalformedJson {
    std::string error;
    std::string argument;  // the argument whose value held the fault, when the reader could tell
};

using CallArgs = std::variant<common::Json, RawBody, MalformedJson>;

struct CommandCall {
    // The shell gives a window and its web view the same label ("main", "puter-auth-…"); the gate
    // reads it as the web view's, the grant check as the window's.
    std::string webview_label;
    std::string origin;  // the calling page's origin, as its request carried it
    std::string name;
    CallArgs args = common::Json::object();  // a JSON object of arguments, or the raw body
    std::map<std::string, std::string> headers;  // lower-case names
    std::shared_ptr<Responder> responder;
};

// Answers whether the call was handled. When it was not, the caller rejects with
// "Command " + name + " not found".
class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    virtual bool handle(CommandCall call) = 0;
};

inline std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }

}  // namespace desktop
