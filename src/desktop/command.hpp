#pragma once
// One call of an own command as the bridge hands it over, and the one-shot responder that
// settles the page's promise.
#include "common/json.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace desktop {

// Settles exactly once; later calls are ignored. Implementations may be settled from any thread.
class Responder {
public:
    virtual ~Responder() = default;
    void resolve(const common::Json& value) { settle_once([&] { do_resolve_json(value); }); }
    void resolve_bytes(std::string bytes) { settle_once([&] { do_resolve_bytes(std::move(bytes)); }); }
    void reject(const common::Json& value) { settle_once([&] { do_reject(value); }); }
    bool settled() const { return settled_; }

protected:
    virtual void do_resolve_json(const common::Json& value) = 0;
    virtual void do_resolve_bytes(std::string bytes) = 0;
    virtual void do_reject(const common::Json& value) = 0;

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

struct CommandCall {
    std::string webview_label;
    std::string name;
    std::variant<common::Json, RawBody> args;  // a JSON object of arguments, or the raw body
    std::map<std::string, std::string> headers;  // lower-case names
    std::shared_ptr<Responder> responder;
};

// Answers whether the call was handled. When it was not, the bridge rejects with
// "Command " + name + " not found".
class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    virtual bool handle(CommandCall call) = 0;
};

inline std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }

}  // namespace desktop
