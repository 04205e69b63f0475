#pragma once
// Runs several calls in one varnok-invoke process (its --steps mode), so that they share the
// features' job slots and caches, with a geometry program the test writes itself.
#include "common/json.hpp"
#include "gzip_text.hpp"
#include "process.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// One answer of a call step: exactly one of the three is set.
struct StepAnswer {
    common::Json json;       // the JSON answer, or null
    common::Json rejection;  // the rejection value, or null
    std::string raw;         // the raw bytes (read back from the step's rawOut file)
    bool is_bytes = false;

    std::string text() const { return rejection.is_string() ? rejection.get<std::string>() : rejection.dump(); }
};

class InvokeSteps {
public:
    // `programs`: feature ("timetable", "text", "maker") -> the program's JavaScript text.
    explicit InvokeSteps(std::map<std::string, std::string> programs = {}) {
        std::filesystem::create_directories(dir_ / "home" / ".fonts");
        for (const auto& [feature, text] : programs) {
            std::vector<std::uint8_t> gz = test_support::gzip_text(text);
            write_file(dir_ / (feature + ".js.gz"), std::string(gz.begin(), gz.end()));
            programs_.push_back("--program");
            programs_.push_back(feature + "=" + (dir_ / (feature + ".js.gz")).string());
        }
    }

    const TempDir& dir() const { return dir_; }
    // The folder that stands for ~/.fonts, where a test puts the installed fonts it wants.
    std::filesystem::path fonts_dir() const { return dir_ / "home" / ".fonts"; }

    // Runs the steps; a call step may carry "rawOut": a name, written into the test's folder.
    // The answers come back in the order of the call steps, whatever order they settled in.
    std::vector<StepAnswer> run(common::Json steps) {
        std::vector<std::string> raw_files;
        std::string lines;
        for (common::Json& step : steps) {
            if (step.contains("call")) {
                std::string raw = step.value("rawOut", std::string());
                if (!raw.empty()) step["rawOut"] = (dir_ / raw).string();
                raw_files.push_back(raw.empty() ? std::string() : (dir_ / raw).string());
            }
            lines += step.dump() + "\n";
        }
        write_file(dir_ / "steps.jsonl", lines);
        std::vector<std::string> argv{"env", "XDG_DATA_HOME=" + (dir_ / "data").string(),
                                      "HOME=" + (dir_ / "home").string(), VARNOK_INVOKE, "--steps",
                                      (dir_ / "steps.jsonl").string()};
        argv.insert(argv.end(), programs_.begin(), programs_.end());
        test_support::RunResult result = test_support::run_result(argv);
        EXPECT_EQ(result.status, 0) << result.out;
        std::vector<StepAnswer> answers(raw_files.size());
        std::size_t answered = 0;
        std::istringstream out(result.out);
        std::string line;
        while (std::getline(out, line)) {
            common::Json parsed = common::Json::parse(line);
            const std::size_t step = parsed.at("step").get<std::size_t>();
            if (step >= answers.size()) {
                ADD_FAILURE() << "an answer to no call step: " << line;
                continue;
            }
            StepAnswer& answer = answers[step];
            if (parsed.contains("json")) answer.json = parsed["json"];
            if (parsed.contains("rejection")) answer.rejection = parsed["rejection"];
            if (parsed.contains("bytes")) {
                answer.is_bytes = true;
                if (!raw_files[step].empty()) answer.raw = read_file(raw_files[step]);
            }
            ++answered;
        }
        EXPECT_EQ(answered, raw_files.size()) << result.out;
        return answers;
    }

private:
    TempDir dir_;
    std::vector<std::string> programs_;
};

// A job identifier of its own for each n from 0 to 99 (the last two digits).
inline std::string job(int n) {
    std::string id = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c00";
    id[34] = static_cast<char>('0' + n / 10);
    id[35] = static_cast<char>('0' + n % 10);
    return id;
}

// A call step that runs in the background while the next steps go on.
inline common::Json detached(common::Json step) {
    step["detach"] = true;
    return step;
}

// The bytes of `text` as a JSON array of numbers, the way an export answers them.
inline common::Json letters(const std::string& text) {
    common::Json out = common::Json::array();
    for (char c : text) out.push_back(static_cast<int>(c));
    return out;
}

// The JSON header of a preview message that starts with `magic`; null when `message` is none.
inline common::Json frame_header(const std::string& message, const char* magic) {
    if (message.size() < 8 || message.compare(0, 4, magic) != 0) return nullptr;
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<std::uint32_t>(static_cast<unsigned char>(message[4 + i])) << (8 * i);
    return common::Json::parse(message.substr(8, length));
}

inline common::Json call(const std::string& name, common::Json args, common::Json extra = common::Json::object()) {
    common::Json step{{"call", name}, {"args", std::move(args)}};
    for (auto& [key, value] : extra.items()) step[key] = value;
    return step;
}

}  // namespace testing_support
