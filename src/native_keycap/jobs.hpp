#pragma once
// The job layer of the keycap and charm feature: one slot for all its build commands, a guard
// that frees the slot however a job ends, and the cancel that reaches the running job.
#include "fonts/result.hpp"
#include "keycap/output.hpp"
#include "native_keycap/state.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace native_keycap {

inline constexpr const char* kBadJobId = "Mã tác vụ không hợp lệ.";
inline constexpr const char* kUnavailable = "Không truy cập được bộ dựng ký tự.";
inline constexpr const char* kBusy = "Bộ dựng ký tự đang bận.";
inline constexpr const char* kInterrupted = "Dựng ký tự bị gián đoạn.";

using Context = std::shared_ptr<solid::ExecutionContext>;
using Slot = common::SharedCell<std::optional<RunningCharacterJob>>;

// What a job gets besides its own inputs: the flag the cancel sets, and the solid-modelling
// context it cancels (null for the builds that use none).
using Work = std::function<fonts::Result<keycap::Output>(const common::CancelFlag&, const Context&)>;

// A new execution context for a job, with the way to cancel it. The keycap builds take none.
struct ContextMaker {
    std::function<Context()> make;
    std::function<void(solid::ExecutionContext&)> cancel;
};

// Frees the slot when dropped, if the slot still holds this guard's job. Only an armed guard
// (one whose claim succeeded) touches the slot.
class Guard {
public:
    Guard(std::string job_id, Slot slot) : job_id_(std::move(job_id)), slot_(std::move(slot)) {}
    Guard(Guard&& other) noexcept
        : job_id_(std::move(other.job_id_)), slot_(std::move(other.slot_)), armed_(other.armed_) {
        other.armed_ = false;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard();

    const std::string& job_id() const { return job_id_; }
    void arm() noexcept { armed_ = true; }

private:
    std::string job_id_;
    Slot slot_;
    bool armed_ = false;
};

// The claim of the slot for `job_id`: the armed guard, or the refusal's text.
struct Claimed {
    Guard guard;
    common::CancelFlag cancel;
    Context context;
};
std::variant<Claimed, std::string> claim(const Slot& slot, std::string_view job_id, const ContextMaker& contexts = {});

// Checks the identifier, claims the slot and runs `work` on the blocking pool; waits for it.
fonts::Result<keycap::Output> run(KeycapState& state, std::string_view job_id, Work work,
                                  const ContextMaker& contexts = {});

// Sets the flag and cancels the context of the job whose identifier is `job_id` byte for byte;
// nothing else. Fails only when the slot is poisoned.
std::optional<std::string> cancel(KeycapState& state, std::string_view job_id);

}  // namespace native_keycap
