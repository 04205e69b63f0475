#include "desktop/shell_commands.hpp"

#include "desktop/credentials.hpp"
#include "desktop/native_state.hpp"
#include "desktop/service_connection.hpp"
#include "native_text/jobs.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace desktop {

bool spawn_detached(const std::string& program, const std::string& argument) {
    pid_t pid = 0;
    std::string prog = program, arg = argument;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // The answer does not wait for the browser, but the child must still be collected.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

Reply open_publisher_website(CommandContext&) {
    // macOS has `open`; here the desktop's opener of URLs is xdg-open.
    if (!spawn_detached("xdg-open", kPublisherWebsite)) return text_rejection("Không mở được website.");
    return json_null();
}

Reply cancel_local_text(CommandContext& ctx) {
    auto state = ctx.state<native_text::TextState>();
    auto job_id = ctx.args().required<std::string>("jobId");
    if (auto error = native_text::cancel(*state, job_id)) return text_rejection(*error);
    return json_null();
}

namespace {

// A stand-in for an absent store: every operation fails like an unreachable Secret Service.
class MissingStore : public CredentialStore {
public:
    std::optional<std::string> store_token(const std::string&) override { return kText; }
    TokenRead read_token() override { return TokenRead{false, std::nullopt, kText}; }
    std::optional<std::string> remove_token() override { return kText; }

private:
    static constexpr const char* kText = "Không có kho thông tin đăng nhập.";
};

CredentialStore& credentials() {
    static MissingStore missing;
    CredentialStore* store = installed_credential_store();
    return store ? *store : missing;
}

Reply to_reply(std::variant<common::Json, storage::StoreError> result) {
    if (auto* err = std::get_if<storage::StoreError>(&result)) return record_rejection(*err);
    return common::OrderedJson(std::get<common::Json>(result));
}

}  // namespace

Reply load_service_connection(CommandContext& ctx) {
    auto state = ctx.state<NativeState>();
    return to_reply(desktop::load_service_connection(*state, credentials()));
}

Reply save_service_connection(CommandContext& ctx) {
    auto state = ctx.state<NativeState>();
    // Only an explicit null forgets the connection: a call that lost its key by a slip must not
    // wipe the stored token.
    auto connection = ctx.args().required<common::Json>("connection");
    return to_reply(desktop::save_service_connection(*state, credentials(), connection));
}

}  // namespace desktop
