#pragma once
// Runs several calls in one varnok-invoke process (its --steps mode), so that they share the
// features' job slots and caches, with a geometry program the test writes itself.
#include "common/json.hpp"
#include "gzip_text.hpp"
#include "process.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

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
    std::vector<StepAnswer> run(common::Json steps) {
        std::vector<std::string> raw_files;
        for (common::Json& step : steps) {
            if (!step.contains("call")) continue;
            std::string raw = step.value("rawOut", std::string());
            if (!raw.empty()) step["rawOut"] = (dir_ / raw).string();
            raw_files.push_back(raw.empty() ? std::string() : (dir_ / raw).string());
        }
        write_file(dir_ / "steps.json", steps.dump());
        std::vector<std::string> argv{"env", "XDG_DATA_HOME=" + (dir_ / "data").string(),
                                      "HOME=" + (dir_ / "home").string(), VARNOK_INVOKE, "--steps",
                                      (dir_ / "steps.json").string()};
        argv.insert(argv.end(), programs_.begin(), programs_.end());
        test_support::RunResult result = test_support::run_result(argv);
        EXPECT_EQ(result.status, 0) << result.out;
        std::vector<StepAnswer> answers;
        std::istringstream lines(result.out);
        std::string line;
        while (std::getline(lines, line)) {
            common::Json parsed = common::Json::parse(line);
            StepAnswer answer;
            if (parsed.contains("json")) answer.json = parsed["json"];
            if (parsed.contains("rejection")) answer.rejection = parsed["rejection"];
            if (parsed.contains("bytes")) {
                answer.is_bytes = true;
                const std::string& file = raw_files.at(answers.size());
                if (!file.empty()) answer.raw = read_file(file);
            }
            answers.push_back(std::move(answer));
        }
        EXPECT_EQ(answers.size(), raw_files.size()) << result.out;
        answers.resize(raw_files.size());
        return answers;
    }

private:
    TempDir dir_;
    std::vector<std::string> programs_;
};

inline common::Json call(const std::string& name, common::Json args, common::Json extra = common::Json::object()) {
    common::Json step{{"call", name}, {"args", std::move(args)}};
    for (auto& [key, value] : extra.items()) step[key] = value;
    return step;
}

}  // namespace testing_support
