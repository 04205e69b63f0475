#pragma once
// The dispatcher: a fixed table from command name to command. A name matches only byte for byte.
// Main-thread commands run to completion inside `handle`; every other command becomes a task on
// the task runtime, and `handle` returns at once. Whatever a command answers, or throws, settles
// the call's responder exactly once.
#include "desktop/args.hpp"
#include "desktop/command.hpp"
#include "desktop/dialogs.hpp"
#include "desktop/reply.hpp"
#include "desktop/state_registry.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace desktop {

enum class Runs { Main, Task };
// How the command rejects: a storage error record, a plain string, or never.
enum class ErrorKind { Record, Text, None };

// What a command body sees of its call.
class CommandContext {
public:
    CommandContext(const CommandCall& call, StateRegistry& states, DialogProvider& dialogs)
        : call_(call), states_(states), dialogs_(dialogs), args_(call.name, call.args) {}

    const std::string& name() const { return call_.name; }
    const Args& args() const { return args_; }
    const std::map<std::string, std::string>& headers() const { return call_.headers; }
    // The binary body of a raw-byte command; null when the call carried JSON.
    const std::string* raw_body() const {
        const auto* raw = std::get_if<RawBody>(&call_.args);
        return raw ? &raw->bytes : nullptr;
    }
    // The feature's shared state. Start-up registers every state before the page can call, so a
    // missing one is a programming fault; it still only rejects the call.
    template <typename T>
    std::shared_ptr<T> state() const {
        std::shared_ptr<T> found = states_.get<T>();
        if (!found) throw ArgsError{"the shared state of command `" + call_.name + "` is not registered"};
        return found;
    }
    DialogProvider& dialogs() const { return dialogs_; }

private:
    const CommandCall& call_;
    StateRegistry& states_;
    DialogProvider& dialogs_;
    Args args_;
};

// A body reads its arguments through the context and answers its reply. It may throw: the
// dispatcher turns an ArgsError into its text and anything else into the command's fixed failure.
using CommandBody = std::function<Reply(CommandContext&)>;

struct CommandSpec {
    std::string name;
    Runs runs;
    ErrorKind errors;
    CommandBody body;  // empty: the feature has not landed; the command answers not_built_rejection
};

// The program's command table. Each feature's issue puts its body in here, in one place.
std::vector<CommandSpec> command_table();

// The one answer of a command whose feature is not in this build yet, in its Error column's shape.
Rejection not_built_rejection(const CommandSpec& spec);
// The answer of a body that ended by an exception.
Rejection failed_rejection(const CommandSpec& spec);

// Lives as long as the tasks it starts (in the shell: for the process); the task keeps a
// reference to its table entry, the state registry and the dialog provider.
class Dispatcher : public CommandHandler {
public:
    Dispatcher(std::vector<CommandSpec> table, StateRegistry& states, DialogProvider& dialogs);

    bool handle(CommandCall call) override;
    const CommandSpec* find(std::string_view name) const;

private:
    std::vector<CommandSpec> table_;
    std::unordered_map<std::string, std::size_t> index_;
    StateRegistry& states_;
    DialogProvider& dialogs_;
};

}  // namespace desktop
