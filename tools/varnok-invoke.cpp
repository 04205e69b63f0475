// Runs one call through the real grant check, command gate and command table, without a window.
//
//   varnok-invoke NAME [JSON | @FILE] [--body FILE] [--header k:v]... [--raw-out FILE]
//                 [--label L] [--origin O] [--dialog-script FILE] [--program FEATURE=FILE]...
//   varnok-invoke --steps FILE|- [--label L] [--origin O] [--dialog-script FILE] [--program FEATURE=FILE]...
//
// NAME is an own command ("load_design") or a facility operation ("plugin:app|version"). The
// arguments are a JSON object given inline or read from FILE (default {}); --body sends FILE's
// bytes as the raw body instead. --header adds a request header (the name is lower-cased).
// --label is the calling web view (default "main"), --origin the calling page (default the
// shell's own). Dialogs answer from --dialog-script: one line per dialog, a path or "cancel";
// without a script, or when it runs out, every dialog is cancelled.
//
// The data root is the desktop shell's ($XDG_DATA_HOME, else ~/.local/share, joined with the
// application identifier), created when missing. A JSON answer is printed on one line, exit 0.
// Raw bytes go to --raw-out FILE (and {"bytes":N} is printed), else to standard output. A
// rejection is printed as its JSON value, exit 1. Usage and I/O errors exit 2.
//
// --program replaces the geometry program that a feature's sessions load ("timetable", "text" or
// "maker"; FILE is a gzip-compressed classic script), for trying programs under development.
//
// --steps runs several calls in one process, so that they share the features' slots, caches and
// running jobs (a second build while one runs, a cancel). FILE ("-" for standard input) holds one
// JSON step a line, run as it is read:
//   {"call": NAME, "args": {...}}                  waits for the answer before the next step
//   {"call": NAME, "argsFile": ARGS}               the arguments are ARGS's text, read as the bridge
//                                                  reads a body (malformed JSON reaches the command)
//   {"call": ..., "detach": true}                  sends the call and goes on at once
//   {"call": ..., "rawOut": OUT}                   also writes raw bytes to OUT
//   {"call": ..., "tag": VALUE}                    names the call in its answer line
//   {"busy": "timetable" | "text" | "maker"}       waits until that feature's job slot holds a job
//   {"settle": true}                               waits until every call sent so far has answered
// Each answer is printed on one line as soon as it settles, and nothing of it is kept:
// {"step": N, "tag": VALUE, "json": VALUE}, {"step": N, ..., "bytes": LENGTH, "sha256": HEX} or
// {"step": N, ..., "rejection": VALUE}, where N counts the call steps from 0 (answers of detached
// calls come in the order they settle) and "tag" is there when the step had one. At the end of
// the input the program waits for every answer, then exits 0 (2 when a step line is not a step
// or a raw answer could not be written).
#include "common/allocator.hpp"
#include "common/json_fault.hpp"
#include "desktop/credentials.hpp"
#include "platform/keyring.hpp"
#include "common/json.hpp"
#include "desktop/config.hpp"
#include "desktop/dispatcher.hpp"
#include "desktop/facility.hpp"
#include "desktop/gate.hpp"
#include "desktop/ipc_router.hpp"
#include "desktop/permissions.hpp"
#include "desktop/startup.hpp"
#include "common/sha256.hpp"
#include "native_maker/state.hpp"
#include "local_image/runtime.hpp"
#include "native_js/session.hpp"
#include "native_text/state.hpp"
#include "native_timetable/state.hpp"

#include <chrono>
#include <map>
#include <span>
#include <thread>
#include <vector>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

namespace {

constexpr int kRejected = 1;
constexpr int kUsage = 2;

struct Answer {
    enum class Kind { Json, Bytes, Rejection } kind;
    std::string text;  // compact JSON, or the raw bytes
};

// Holds the answer until the main thread picks it up; tasks settle it from a pool thread.
class WaitingResponder : public desktop::Responder {
public:
    // The answer is set once and kept for the responder's life, so a reference stays good.
    const Answer& wait() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return answer_.has_value(); });
        return *answer_;
    }

protected:
    void do_resolve_json(const common::OrderedJson& value) override {
        put({Answer::Kind::Json, common::dump_compact(value)});
    }
    void do_resolve_json_text(std::string text) override { put({Answer::Kind::Json, std::move(text)}); }
    void do_resolve_bytes(std::string bytes) override { put({Answer::Kind::Bytes, std::move(bytes)}); }
    void do_reject(const common::OrderedJson& value) override {
        put({Answer::Kind::Rejection, common::dump_compact(value)});
    }

private:
    void put(Answer answer) {
        {
            std::lock_guard lock(mutex_);
            answer_ = std::move(answer);
        }
        ready_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<Answer> answer_;
};

// Prints each answer of a run of steps as it settles and counts the calls still out.
class StepOutput {
public:
    void started() {
        std::lock_guard lock(mutex_);
        ++pending_;
    }
    // Prints `line` and marks the call settled; `*settled` is read under the same lock.
    void print(const std::string& line, bool* settled) {
        // Notified under the lock: the main thread may end the run as soon as it sees the last
        // call settled, and nothing here may touch the output after that.
        std::lock_guard lock(mutex_);
        std::cout << line << std::endl;
        *settled = true;
        --pending_;
        done_.notify_all();
    }
    void wait_for(const bool* settled) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return *settled; });
    }
    void wait_all() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
    }
    std::atomic<bool> write_failed{false};

private:
    std::mutex mutex_;
    std::condition_variable done_;
    int pending_ = 0;
};

// Settles one call step: its answer line is printed from whichever thread answers, and only the
// step's number and tag stay behind.
class StepResponder : public desktop::Responder {
public:
    StepResponder(std::size_t step, const common::Json* tag, std::optional<std::string> raw_out, StepOutput& output)
        : head_("{\"step\":" + std::to_string(step) + (tag ? ",\"tag\":" + common::dump_compact(*tag) : std::string())),
          raw_out_(std::move(raw_out)),
          output_(output) {
        output_.started();
    }
    void wait() { output_.wait_for(&settled_); }

protected:
    void do_resolve_json(const common::OrderedJson& value) override { finish(",\"json\":" + common::dump_compact(value)); }
    void do_resolve_json_text(std::string text) override { finish(",\"json\":" + text); }
    void do_resolve_bytes(std::string bytes) override {
        if (raw_out_) {
            std::ofstream out(*raw_out_, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                std::cerr << "varnok-invoke: cannot write " << *raw_out_ << "\n";
                output_.write_failed = true;
            }
        }
        finish(",\"bytes\":" + std::to_string(bytes.size()) + ",\"sha256\":\"" + common::sha256_hex(bytes) + "\"");
    }
    void do_reject(const common::OrderedJson& value) override { finish(",\"rejection\":" + common::dump_compact(value)); }

private:
    void finish(const std::string& answer) { output_.print(head_ + answer + "}", &settled_); }
    std::string head_;
    std::optional<std::string> raw_out_;
    StepOutput& output_;
    bool settled_ = false;  // guarded by the output's lock
};

[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "varnok-invoke: " << problem << "\n"
              << "usage: varnok-invoke NAME [JSON | @FILE] [--body FILE] [--header k:v]... [--raw-out FILE]\n"
              << "                     [--label L] [--origin O] [--dialog-script FILE] [--program FEATURE=FILE]...\n"
              << "       varnok-invoke --steps FILE|- [--label L] [--origin O] [--dialog-script FILE]\n"
              << "                     [--program FEATURE=FILE]...\n";
    std::exit(kUsage);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "varnok-invoke: cannot read " << path << "\n";
        std::exit(kUsage);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string trim(std::string s) {
    auto blank = [](unsigned char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    std::size_t start = 0;
    while (start < s.size() && blank(s[start])) ++start;
    return s.substr(start);
}

struct Options {
    std::string name;
    std::optional<std::string> json;
    std::optional<std::string> body_file;
    std::map<std::string, std::string> headers;
    std::optional<std::string> raw_out;
    std::string label = desktop::kMainLabel;
    std::string origin = desktop::kAssetOrigin;
    std::optional<std::string> dialog_script;
    std::optional<std::string> steps;
    std::map<std::string, std::string> programs;  // feature -> file
};

Options parse(int argc, char** argv) {
    Options o;
    auto value_of = [&](int& i) -> std::string {
        if (i + 1 >= argc) usage(std::string(argv[i]) + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--body") o.body_file = value_of(i);
        else if (a == "--raw-out") o.raw_out = value_of(i);
        else if (a == "--label") o.label = value_of(i);
        else if (a == "--origin") o.origin = value_of(i);
        else if (a == "--dialog-script") o.dialog_script = value_of(i);
        else if (a == "--steps") o.steps = value_of(i);
        else if (a == "--program") {
            std::string p = value_of(i);
            auto eq = p.find('=');
            const std::string feature = eq == std::string::npos ? std::string() : p.substr(0, eq);
            if (feature != "timetable" && feature != "text" && feature != "maker")
                usage("a program is given as timetable=FILE, text=FILE or maker=FILE");
            o.programs[p.substr(0, eq)] = p.substr(eq + 1);
        }
        else if (a == "--header") {
            std::string h = value_of(i);
            auto colon = h.find(':');
            if (colon == std::string::npos || colon == 0) usage("a header is written k:v");
            std::string key = h.substr(0, colon);
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
            o.headers[key] = trim(h.substr(colon + 1));
        } else if (a.rfind("--", 0) == 0 && a.size() > 2) usage("unknown option " + a);
        else if (o.name.empty()) o.name = a;
        else if (!o.json) o.json = a.rfind("@", 0) == 0 ? read_file(a.substr(1)) : a;
        else usage("more than one argument object");
    }
    if (o.steps) {
        if (!o.name.empty() || o.json || o.body_file || o.raw_out || !o.headers.empty())
            usage("--steps reads its calls, their arguments and their raw outputs from the steps");
        return o;
    }
    if (o.name.empty() && !o.steps) usage("no command name");
    if (o.json && o.body_file) usage("give JSON arguments or --body, not both");
    return o;
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::string text = read_file(path);
    return {text.begin(), text.end()};
}

// Waits until the feature's slot holds a job; a watchdog ends a run that never gets there.
bool wait_busy(desktop::StateRegistry& states, const std::string& feature) {
    auto held = [&] {
        if (feature == "timetable") return states.get<native_timetable::TimetableState>()->slot->lock()->has_value();
        if (feature == "maker") return states.get<native_maker::MakerState>()->active_job->lock()->has_value();
        return states.get<native_text::TextState>()->slot->lock()->has_value();
    };
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!held()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    common::tune_allocator();
    local_image::keep_runtime_telemetry_off();
    native_js::jsc::tune_engine();
    Options o = parse(argc, argv);

    // The shared states, as the setup hook registers them.
    auto root = desktop::resolve_data_root([](const char* name) { return std::getenv(name); }, desktop::kIdentifier);
    if (!root.path) {
        std::cerr << "varnok-invoke: no data directory: " << root.error << "\n";
        return kUsage;
    }
    if (auto error = desktop::create_data_root(*root.path)) {
        std::cerr << "varnok-invoke: cannot create " << root.path->string() << ": " << *error << "\n";
        return kUsage;
    }
    desktop::StateRegistry states;
    desktop::register_states(states, *root.path);
    // Kept for the whole run: the states' sources borrow these bytes.
    static std::map<std::string, std::vector<std::uint8_t>> programs;
    for (const auto& [feature, file] : o.programs) {
        programs[feature] = read_bytes(file);
        std::span<const std::uint8_t> bytes = programs[feature];
        if (feature == "timetable") states.get<native_timetable::TimetableState>()->script.program = bytes;
        else if (feature == "maker") states.get<native_maker::MakerState>()->script.program = bytes;
        else states.get<native_text::TextState>()->script.program = bytes;
    }
    auto credentials = platform::secret_service_store();
    desktop::install_credential_store(credentials.get());

    desktop::ScriptedDialogs dialogs(o.dialog_script ? read_file(*o.dialog_script) : std::string());
    desktop::CommandGate gate(std::make_unique<desktop::Dispatcher>(desktop::command_table(), states, dialogs));
    desktop::FacilityOps facilities(desktop::FacilityHooks{});
    desktop::permissions::GrantTable grants = desktop::permissions::built_in_grants();
    desktop::IpcRouter router(grants, facilities, gate);

    if (o.steps) {
        std::ifstream file;
        if (*o.steps != "-") {
            file.open(*o.steps, std::ios::binary);
            if (!file) usage("cannot read " + *o.steps);
        }
        std::istream& in = *o.steps == "-" ? std::cin : file;
        StepOutput output;
        std::size_t calls = 0;
        std::string line;
        while (std::getline(in, line)) {
            if (trim(line).empty()) continue;
            auto parsed = common::parse_json_strict(line);
            if (!parsed.value || !parsed.value->is_object()) usage("a step is not a JSON object: " + line.substr(0, 200));
            common::Json& step = *parsed.value;
            if (step.contains("settle")) {
                output.wait_all();
                continue;
            }
            if (step.contains("busy")) {
                if (!step["busy"].is_string() || !wait_busy(states, step["busy"].get<std::string>()))
                    usage("the job slot never became busy");
                continue;
            }
            if (!step.contains("call") || !step["call"].is_string()) usage("a step without a call");
            auto text_of = [&](const char* key) {
                if (!step.contains(key)) return std::optional<std::string>();
                if (!step[key].is_string()) usage(std::string(key) + " names a file");
                return std::optional<std::string>(step[key].get<std::string>());
            };
            const std::optional<std::string> args_file = text_of("argsFile");
            if (args_file && step.contains("args")) usage("a step gives args or argsFile, not both");
            desktop::CallArgs args = step.contains("args") ? std::move(step["args"]) : common::Json::object();
            if (args_file) {
                // Read exactly as the bridge reads a JSON body.
                const std::string text = read_file(*args_file);
                auto read = common::parse_json_strict(text);
                if (read.value) args = std::move(*read.value);
                else args = desktop::MalformedJson{read.error, common::json_fault_key(text)};
            }
            auto responder = std::make_shared<StepResponder>(calls++, step.contains("tag") ? &step["tag"] : nullptr,
                                                             text_of("rawOut"), output);
            desktop::CommandCall call;
            call.name = step["call"].get<std::string>();
            call.webview_label = o.label;
            call.origin = o.origin;
            call.args = std::move(args);
            call.responder = responder;
            router.route(std::move(call));
            if (!step.value("detach", false)) responder->wait();
        }
        output.wait_all();
        for (const std::string& question : dialogs.asked()) std::cerr << "varnok-invoke: dialog " << question << "\n";
        return output.write_failed ? kUsage : 0;
    }

    desktop::CommandCall call;
    call.name = o.name;
    call.webview_label = o.label;
    call.origin = o.origin;
    call.headers = o.headers;
    if (o.body_file) {
        call.args = desktop::RawBody{read_file(*o.body_file)};
    } else {
        // Parsed exactly as the bridge parses a JSON body.
        auto parsed = common::parse_json_strict(o.json ? *o.json : std::string("{}"));
        if (parsed.value) call.args = std::move(*parsed.value);
        else call.args = desktop::MalformedJson{parsed.error, common::json_fault_key(*o.json)};
    }
    auto responder = std::make_shared<WaitingResponder>();
    call.responder = responder;
    router.route(std::move(call));
    const Answer& answer = responder->wait();

    for (const std::string& question : dialogs.asked()) std::cerr << "varnok-invoke: dialog " << question << "\n";
    switch (answer.kind) {
        case Answer::Kind::Json: std::cout << answer.text << "\n"; return 0;
        case Answer::Kind::Rejection: std::cout << answer.text << "\n"; return kRejected;
        case Answer::Kind::Bytes:
            if (!o.raw_out) {
                std::cout.write(answer.text.data(), static_cast<std::streamsize>(answer.text.size()));
                return 0;
            }
            {
                std::ofstream out(*o.raw_out, std::ios::binary | std::ios::trunc);
                out.write(answer.text.data(), static_cast<std::streamsize>(answer.text.size()));
                if (!out) {
                    std::cerr << "varnok-invoke: cannot write " << *o.raw_out << "\n";
                    return kUsage;
                }
            }
            std::cout << "{\"bytes\":" << answer.text.size() << "}\n";
            return 0;
    }
    return 0;
}
