#pragma once
// The steps of one feature's jobs, as the jobs tests send them through InvokeSteps: the Maker's,
// the text products' and the timetables' build, export, release and cancel commands take the same
// connection, design and job fields, and their builds answer a preview message.
#include "invoke_steps.hpp"

#include <string>

namespace testing_support {

inline constexpr const char* kProjectA = "11111111-2222-4333-8444-555555555555";
inline constexpr const char* kProjectB = "11111111-2222-4333-8444-666666666666";

// A connection as the page hands it over; a local build never reaches the service it names.
inline common::Json connection(const std::string& token = "t", const std::string& url = "https://example.invalid/") {
    return {{"url", url}, {"token", token}};
}

// The call steps of the feature's commands ("maker" sends build_local_maker, …), each carrying the
// same connection; `extra` adds arguments of the feature's own.
class JobSteps {
public:
    JobSteps(std::string feature, common::Json connection)
        : feature_(std::move(feature)), connection_(std::move(connection)) {}

    common::Json build(const common::Json& request, const std::string& job_id, const std::string& project,
                       const common::Json& extra = common::Json::object()) const {
        return command("build", {{"request", request}, {"projectId", project}, {"jobId", job_id}}, extra);
    }
    common::Json export_step(const std::string& job_id, const std::string& project,
                             const common::Json& extra = common::Json::object()) const {
        return command("export", {{"projectId", project}, {"jobId", job_id}}, extra);
    }
    common::Json release(const std::string& project) const { return command("release", {{"projectId", project}}); }
    common::Json cancel(const std::string& job_id) const {
        return call("cancel_local_" + feature_, {{"jobId", job_id}});
    }
    // Waits until the feature's job slot holds a job.
    common::Json busy() const { return {{"busy", feature_}}; }

private:
    common::Json command(const std::string& verb, common::Json args, const common::Json& extra = common::Json::object()) const {
        args["connection"] = connection_;
        for (auto& [key, value] : extra.items()) args[key] = value;
        return call(verb + "_local_" + feature_, std::move(args));
    }
    std::string feature_;
    common::Json connection_;
};

// Waits until every call sent so far has answered.
inline common::Json settle() { return {{"settle", true}}; }

// The JSON header of a build's preview message (`magic` "KVRM", "KVRT"); null when the answer is
// no message.
inline common::Json preview_header(const StepAnswer& answer, const char* magic) {
    return answer.is_bytes ? frame_header(answer.raw, magic) : nullptr;
}

}  // namespace testing_support
