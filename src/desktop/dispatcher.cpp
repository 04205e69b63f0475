/*
 * Finds a command by name, runs its body and settles the call with what the body returns or
 * throws. Construction builds the name index over a table that is not changed afterwards, so
 * pointers to its entries stay valid in tasks. A main-thread command runs inside the handler; the
 * others are moved into a task with their call. Both ways go through the same run function, so
 * errors are answered alike.
 */
#include "desktop/dispatcher.hpp"

#include "common/blocking_pool.hpp"

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace desktop {
namespace {

// Only a Record command gets the code; Text and None commands both reject with the bare message.
Rejection in_shape(const CommandSpec& spec, std::string code, std::string message) {
    if (spec.errors == ErrorKind::Record) return record_rejection({std::move(code), std::move(message)});
    return text_rejection(std::move(message));
}

void settle(Responder& responder, Reply reply) {
    if (auto* json = std::get_if<common::OrderedJson>(&reply)) return responder.resolve(*json);
    if (auto* bytes = std::get_if<Bytes>(&reply)) return responder.resolve_bytes(std::move(bytes->data));
    if (auto* text = std::get_if<JsonText>(&reply)) return responder.resolve_json_text(std::move(text->text));
    responder.reject(std::get<Rejection>(reply).value);
}

// Runs one call to its end: read, work, settle. No exception leaves this function.
void run_call(const CommandSpec& spec, const CommandCall& call, StateRegistry& states, DialogProvider& dialogs) {
    Reply reply = json_null();
    try {
        // An empty std::function would throw when called, so a command without a body is answered
        // here.
        if (!spec.body) {
            reply = not_built_rejection(spec);
        } else {
            // Built inside the try, so an exception from reading the arguments in the constructor
            // also ends as a rejection.
            CommandContext context(call, states, dialogs);
            reply = spec.body(context);
        }
    } catch (const ArgsError& e) {
        // Argument errors are plain text whatever the command's error kind, so a Record command
        // can also reject with a string.
        reply = text_rejection(e.text);
    } catch (const std::exception& e) {
        // The exception's own text goes to stderr only; the page gets the fixed failure sentence.
        std::fprintf(stderr, "varnok: command %s failed: %s\n", spec.name.c_str(), e.what());
        reply = failed_rejection(spec);
    } catch (...) {
        std::fprintf(stderr, "varnok: command %s failed\n", spec.name.c_str());
        reply = failed_rejection(spec);
    }
    try {
        settle(*call.responder, std::move(reply));
    } catch (...) {
        // Encoding the answer failed (out of memory); the call must still settle.
        call.responder->reject(common::OrderedJson("Lệnh `" + spec.name + "` không gửi được kết quả."));
    }
}

}  // namespace

Rejection not_built_rejection(const CommandSpec& spec) {
    return in_shape(spec, "NOT_AVAILABLE", "Lệnh `" + spec.name + "` chưa có trong bản này.");
}

Rejection failed_rejection(const CommandSpec& spec) {
    return in_shape(spec, "INTERNAL_ERROR", "Lệnh `" + spec.name + "` gặp lỗi ngoài dự kiến.");
}

Dispatcher::Dispatcher(std::vector<CommandSpec> table, StateRegistry& states, DialogProvider& dialogs)
    : table_(std::move(table)), states_(states), dialogs_(dialogs) {
    // A repeated name stops construction, since otherwise the later entry could never be found.
    for (std::size_t i = 0; i < table_.size(); ++i)
        if (!index_.emplace(table_[i].name, i).second)
            throw std::logic_error("command listed twice: " + table_[i].name);
}

const CommandSpec* Dispatcher::find(std::string_view name) const {
    auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : &table_[it->second];
}

bool Dispatcher::handle(CommandCall call) {
    const CommandSpec* spec = find(call.name);
    // False leaves the responder unsettled: the caller has to answer the unknown name.
    if (!spec) return false;
    if (spec->runs == Runs::Main) {
        run_call(*spec, call, states_, dialogs_);
        return true;
    }
    // The table and the dispatcher live for the process, so the task may keep the reference.
    common::spawn_task([spec, call = std::move(call), &states = states_, &dialogs = dialogs_] {
        run_call(*spec, call, states, dialogs);
    });
    return true;
}

}  // namespace desktop
