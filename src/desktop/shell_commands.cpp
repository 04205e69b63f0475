#include "desktop/shell_commands.hpp"

#include "native_text/state.hpp"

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

bool cancel_job(common::Guarded<std::optional<common::RunningJob>>& slot, const std::string& job_id) {
    auto lock = slot.lock();
    if (lock.poisoned()) return false;
    if (*lock && (*lock)->job_id == job_id) (*lock)->cancel->store(true, std::memory_order_release);
    return true;
}

Reply cancel_local_text(CommandContext& ctx) {
    auto state = ctx.state<native_text::TextState>();
    auto job_id = ctx.args().required<std::string>("jobId");
    if (!cancel_job(*state->job, job_id)) return text_rejection("Bộ dựng sản phẩm chữ không khả dụng.");
    return json_null();
}

}  // namespace desktop
