// The image commands through the headless runner: the checks in their order, the answer as Base64,
// the one job slot (busy at once, also after a cancel until the job has ended), the cancel and the
// running job's tile count.
// The runner is installed into a folder of its own, so that its resource folder holds the
// synthetic models under the real resource ids and a runtime whose first model run waits at a
// gate the test opens: a job is then known to be running, with no timing involved.
#include "common/base64.hpp"
#include "common/json.hpp"
#include "desktop/gate.hpp"
#include "native_image/state.hpp"
#include "support/dispatch.hpp"
#include "support/image_models.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

constexpr const char* kJob = "0b7d2f64-6a4e-4c1b-9b53-2a8f3c9d1e70";
constexpr const char* kOther = "5c3e9a10-2f7b-4d8e-a1c6-7e4b0d9f2a35";
constexpr int kWatchdogMs = 120'000;  // only a hung runner ever waits this long

// The runner installed beside its own resource folder: the synthetic enlarger under two of the
// three enlargement ids (the third stays missing), the synthetic segmentation pair, and the
// gated runtime.
struct Install {
    TempDir root;
    fs::path runner;
    fs::path data_home;

    Install() {
        const fs::path bin = root / "bin";
        const fs::path resources = bin / "resources";
        fs::create_directories(resources / "runtime");
        runner = bin / "varnok-invoke";
        std::error_code ec;
        fs::create_hard_link(VARNOK_INVOKE, runner, ec);
        if (ec) fs::copy_file(VARNOK_INVOKE, runner);
        fs::copy_file(VARNOK_GATED_ONNXRUNTIME, resources / "runtime" / "libonnxruntime.so.1");
        const fs::path& models = testing_support::synthetic_models();
        fs::copy_file(models / "nearest.onnx", resources / "waifu2x-scale2x.kvrpack");
        fs::copy_file(models / "nearest.onnx", resources / "waifu2x-noise3_scale2x.kvrpack");
        fs::copy_file(models / "sam-encoder.onnx", resources / "sam-vision_encoder_fp16.kvrpack");
        fs::copy_file(models / "sam-decoder-second.onnx", resources / "sam-prompt_encoder_mask_decoder_fp16.kvrpack");
        data_home = root / "data";
    }
};

const Install& install() {
    static Install once;
    return once;
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
    return common::base64_encode({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::string image_json(std::size_t w, std::size_t h, const std::string& rgba) {
    return R"({"width":)" + std::to_string(w) + R"(,"height":)" + std::to_string(h) + R"(,"rgba":")" + rgba + "\"}";
}

std::string call(const std::string& action, const std::string& image, const std::string& job_id,
                 const std::string& points = "") {
    std::string args = R"({"connection":{"url":"","token":""},"action":")" + action + R"(","image":)" + image +
                       R"(,"jobId":")" + job_id + "\"";
    if (!points.empty()) args += R"(,"points":)" + points;
    return args + "}";
}

std::string failed(const std::string& message) {
    return R"({"code":"LOCAL_IMAGE_FAILED","message":")" + message + "\"}";
}

// A blue picture with a red square over [4, 12) in both directions.
std::vector<std::uint8_t> red_square() {
    std::vector<std::uint8_t> rgba(16 * 16 * 4);
    for (std::size_t y = 0; y < 16; ++y)
        for (std::size_t x = 0; x < 16; ++x) {
            const bool red = x >= 4 && x < 12 && y >= 4 && y < 12;
            std::uint8_t* px = &rgba[(y * 16 + x) * 4];
            px[0] = red ? 255 : 0;
            px[1] = 0;
            px[2] = red ? 0 : 255;
            px[3] = 255;
        }
    return rgba;
}

struct Outcome {
    int status;
    std::string out;
};

Outcome invoke(const fs::path& runner, const fs::path& data_home, const std::string& name, const std::string& args) {
    TempDir dir;
    testing_support::write_file(dir / "args.json", args);
    auto result = test_support::run_result({"/usr/bin/env", "XDG_DATA_HOME=" + data_home.string(), runner.string(),
                                            name, "@" + (dir / "args.json").string()});
    if (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
    return {result.status, result.out};
}

// The picture an answer carries, decoded; empty when the answer is not {"width", "height", "rgba"}.
std::vector<std::uint8_t> answered_pixels(const std::string& answer, std::size_t w, std::size_t h) {
    const std::string head = R"({"width":)" + std::to_string(w) + R"(,"height":)" + std::to_string(h) + R"(,"rgba":")";
    if (answer.rfind(head, 0) != 0 || answer.size() < head.size() + 2) return {};
    auto bytes = common::base64_decode_strict(answer.substr(head.size(), answer.size() - head.size() - 2));
    if (!bytes) return {};
    return {bytes->begin(), bytes->end()};
}

TEST(ImageCommands, ChecksInTheirOrderAndAnswersThePicture) {
    const Install& in = install();
    const auto eight = testing_support::random_rgba(8, 8, 11, true);
    const std::string good8 = image_json(8, 8, base64(eight));
    const std::string wide = image_json(641, 100, base64(std::vector<std::uint8_t>(641 * 100 * 4, 200)));
    std::string unpadded = base64(eight);
    unpadded.pop_back();  // 256 bytes end in "=="; one of them gone
    std::string broken = base64(eight);
    broken.insert(40, "\\n");  // a line feed once the JSON string is read
    const std::string short_data = image_json(8, 8, base64(std::vector<std::uint8_t>(255, 9)));
    const std::string keep = R"([{"x":3,"y":3,"label":1}])";
    const std::string params = failed("Thông số xử lý ảnh không hợp lệ");
    const std::string points_rule = failed("Điểm SAM phải nằm trong ảnh, tối đa 32 điểm và có điểm giữ vật thể");
    struct Case {
        const char* what;
        std::string name, args;
        int status;
        std::string out;
    } cases[] = {
        {"641 x 100 for an enlargement", "process_local_image", call("scale2x", wide, kJob), 1, params},
        {"an unknown action", "process_local_image", call("scale4x", good8, kJob), 1, params},
        {"a 7-pixel side", "process_local_image",
         call("scale2x", image_json(7, 8, base64(std::vector<std::uint8_t>(224))), kJob), 1, params},
        {"a 1281-pixel side for the cut-out", "process_local_image",
         call("sam", image_json(1281, 8, "AAAA"), kJob, keep), 1, params},
        {"an enlargement text over 2,200,000 bytes", "process_local_image",
         call("scale2x", image_json(8, 8, std::string(2'200'004, 'A')), kJob), 1, params},
        {"a bad job id is refused before the points", "process_local_image", call("sam", good8, "abc"), 1, params},
        {"the cut-out without points", "process_local_image", call("sam", good8, kJob), 1, points_rule},
        {"the cut-out with an empty list", "process_local_image", call("sam", good8, kJob, "[]"), 1, points_rule},
        {"the cut-out with background points only", "process_local_image",
         call("sam", good8, kJob, R"([[3,3,0]])"), 1, points_rule},
        {"points for an enlargement", "process_local_image", call("noise3_scale2x", good8, kJob, keep), 1,
         failed("Điểm chọn chỉ dùng cho SAM")},
        {"Base64 without its padding", "process_local_image", call("scale2x", image_json(8, 8, unpadded), kJob), 1,
         failed("Dữ liệu ảnh không hợp lệ")},
        {"Base64 with a line break", "process_local_image", call("scale2x", image_json(8, 8, broken), kJob), 1,
         failed("Dữ liệu ảnh không hợp lệ")},
        {"255 bytes for 8 x 8", "process_local_image", call("scale2x", short_data, kJob), 1,
         failed("Dữ liệu ảnh không đúng kích thước")},
        {"a model the resource folder lacks", "process_local_image", call("noise1_scale2x", good8, kJob), 1,
         R"({"code":"READ_FAILED","message":"Không tìm thấy tài nguyên waifu2x-noise1_scale2x. Hãy cập nhật tài nguyên trong Cài đặt."})"},
        {"a point that is not a record", "process_local_image", call("sam", good8, kJob, "[3]"), 1,
         "\"invalid args `points` for command `process_local_image`: invalid type: integer, expected struct Point\""},
        {"a label that is not an integer", "process_local_image", call("sam", good8, kJob, "[[3,3,1.0]]"), 1,
         "\"invalid args `points` for command `process_local_image`: invalid type: float, expected an i64\""},
        {"a negative width", "process_local_image", call("scale2x", image_json(8, 8, "").replace(9, 1, "-8"), kJob), 1,
         "\"invalid args `image` for command `process_local_image`: integer out of range, expected a non-negative "
         "integer\""},
        {"no connection", "process_local_image", R"({"action":"sam"})", 1,
         "\"invalid args `connection` for command `process_local_image`: missing required key\""},
        {"a cancel of no running job", "cancel_local_image", R"({"jobId":"abc"})", 0, "null"},
        {"a cancel without a string id", "cancel_local_image", R"({"jobId":7})", 1,
         "\"invalid args `jobId` for command `cancel_local_image`: invalid type: integer, expected a string\""},
        {"the progress of no running job", "local_image_progress", R"({"jobId":"abc"})", 0, "null"},
        {"a progress without a string id", "local_image_progress", R"({"jobId":null})", 1,
         "\"invalid args `jobId` for command `local_image_progress`: invalid type: null, expected a string\""},
        {"a progress without an id", "local_image_progress", "{}", 1,
         "\"invalid args `jobId` for command `local_image_progress`: missing required key\""},
    };
    for (const Case& c : cases) {
        const Outcome run = invoke(in.runner, in.data_home, c.name, c.args);
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
    }

    // Accepted: the enlargement (points absent, null or empty) and the cut-out, in both record forms.
    std::vector<std::uint8_t> doubled(16 * 16 * 4);
    for (std::size_t y = 0; y < 16; ++y)
        for (std::size_t x = 0; x < 16; ++x)
            std::copy_n(&eight[((y / 2) * 8 + x / 2) * 4], 4, &doubled[(y * 16 + x) * 4]);
    for (const std::string& points : {std::string(), std::string("null"), std::string("[]")}) {
        const Outcome run = invoke(in.runner, in.data_home, "process_local_image",
                                   call("noise3_scale2x", "[8,8,\"" + base64(eight) + "\"]", kJob, points));
        EXPECT_EQ(run.status, 0) << points << ": " << run.out.substr(0, 200);
        EXPECT_EQ(answered_pixels(run.out, 16, 16), doubled) << points;
    }
    const auto square = red_square();
    const Outcome cut = invoke(in.runner, in.data_home, "process_local_image",
                               call("sam", image_json(16, 16, base64(square)), kJob, R"([{"x":8,"y":8,"label":1}])"));
    EXPECT_EQ(cut.status, 0) << cut.out.substr(0, 200);
    std::vector<std::uint8_t> expected = square;
    for (std::size_t i = 0; i < 16 * 16; ++i)
        if (square[i * 4] != 255) expected[i * 4 + 3] = 0;
    EXPECT_EQ(answered_pixels(cut.out, 16, 16), expected);
    // "sam" takes the 641-pixel side the enlargements refuse.
    const Outcome wide_cut = invoke(in.runner, in.data_home, "process_local_image", call("sam", wide, kJob, keep));
    EXPECT_EQ(wide_cut.status, 0) << wide_cut.out.substr(0, 200);
    EXPECT_EQ(answered_pixels(wide_cut.out, 641, 100).size(), 641u * 100 * 4);
    // The largest cut-out: 1280 x 1280, 8,738,136 characters of Base64, just within its limit.
    const std::string largest = base64(std::vector<std::uint8_t>(1280 * 1280 * 4, 77));
    ASSERT_EQ(largest.size(), 8'738'136u);
    const Outcome full = invoke(in.runner, in.data_home, "process_local_image",
                                call("sam", image_json(1280, 1280, largest), kJob, R"([[640,640,1]])"));
    EXPECT_EQ(full.status, 0) << full.out.substr(0, 200);
    EXPECT_EQ(answered_pixels(full.out, 1280, 1280).size(), 1280u * 1280 * 4);
}

TEST(ImageCommands, TheBuiltEnlargementModelsAnswerThroughTheBuild) {
    TempDir data;
    const auto eight = testing_support::random_rgba(8, 8, 5, true);
    for (const char* action : {"scale2x", "noise1_scale2x", "noise3_scale2x"}) {
        const Outcome run = invoke(VARNOK_INVOKE, data.path(), "process_local_image",
                                   call(action, image_json(8, 8, base64(eight)), kJob));
        EXPECT_EQ(run.status, 0) << action << ": " << run.out.substr(0, 200);
        const auto pixels = answered_pixels(run.out, 16, 16);
        ASSERT_EQ(pixels.size(), 16u * 16 * 4) << action;
        bool opaque = true;
        for (std::size_t i = 3; i < pixels.size(); i += 4) opaque = opaque && pixels[i] == 255;
        EXPECT_TRUE(opaque) << action;
    }
}

// Everything under `folder`, as paths relative to it; `kept` (relative) and what is under it left out.
std::vector<std::string> files_under(const fs::path& folder, const fs::path& kept = {}) {
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = it->path().lexically_relative(folder);
        if (!kept.empty() && relative == kept) {
            it.disable_recursion_pending();
            continue;
        }
        found.push_back(relative.string());
    }
    return found;
}

// The model runtime keeps a telemetry store under the user's cache folder and a log in the
// temporary folder unless it is told not to; a process that runs the image commands must leave
// nothing outside the data root and the web view's own cache folder, whatever the action.
TEST(ImageCommands, NoActionWritesOutsideTheDataRoot) {
    const Install& in = install();
    const std::string good8 = image_json(8, 8, base64(testing_support::random_rgba(8, 8, 3, true)));
    const std::string keep = R"([{"x":3,"y":3,"label":1}])";
    struct Case {
        const char* what;
        std::string name, args;
        int status;
    } cases[] = {
        {"a cancel", "cancel_local_image", std::string(R"({"jobId":")") + kJob + R"("})", 0},
        {"an enlargement", "process_local_image", call("scale2x", good8, kJob), 0},
        {"an enlargement with noise reduction", "process_local_image", call("noise3_scale2x", good8, kJob), 0},
        {"an enlargement whose model is missing", "process_local_image", call("noise1_scale2x", good8, kJob), 1},
        {"a cut-out", "process_local_image", call("sam", good8, kJob, keep), 0},
        {"a refused request", "process_local_image", call("scale4x", good8, kJob), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home, cache, temp, data, args;
        testing_support::write_file(args / "args.json", c.args);
        auto result = test_support::run_result(
            {"/usr/bin/env", "-u", "ORT_DISABLE_TELEMETRY", "HOME=" + home.path().string(),
             "XDG_CACHE_HOME=" + cache.path().string(), "TMPDIR=" + temp.path().string(),
             "XDG_DATA_HOME=" + data.path().string(), in.runner.string(), c.name, "@" + (args / "args.json").string()});
        EXPECT_EQ(result.status, c.status) << result.out.substr(0, 200);
        EXPECT_EQ(files_under(home.path()), std::vector<std::string>{});
        EXPECT_EQ(files_under(cache.path(), "varnok"), std::vector<std::string>{});
        EXPECT_EQ(files_under(temp.path()), std::vector<std::string>{});
    }
}

// A runner reading its steps from standard input: each call goes on at once, and each answer line
// is read as it settles and told back as "TAG ok JSON", "TAG rejected JSON" or "TAG bytes N".
class Session {
public:
    Session(const Install& in, const fs::path& gate) {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
        for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        const std::string runner = in.runner.string();
        // The test's own environment (the sanitizers' options among it), with the runner's data
        // root and the gate.
        std::vector<std::string> env{"XDG_DATA_HOME=" + in.data_home.string(), "VARNOK_RUN_GATE=" + gate.string()};
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("XDG_DATA_HOME=", 0) != 0 && entry.rfind("VARNOK_RUN_GATE=", 0) != 0) env.push_back(entry);
        }
        std::vector<char*> envp, argv{const_cast<char*>(runner.c_str()), const_cast<char*>("--steps"),
                                    const_cast<char*>("-"), nullptr};
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, runner.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(to_child[0]);
        close(from_child[1]);
        input_ = to_child[1];
        output_ = from_child[0];
    }
    ~Session() {
        if (input_ >= 0) close(input_);
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void send(const std::string& tag, const std::string& name, const std::string& args) {
        const std::string line =
            R"({"detach":true,"tag":")" + tag + R"(","call":")" + name + R"(","args":)" + args + "}\n";
        ASSERT_EQ(write(input_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    // The next answer line, or "<no answer>" when the runner says nothing within the watchdog.
    std::string next() {
        for (;;) {
            if (auto at = buffered_.find('\n'); at != std::string::npos) {
                std::string line = buffered_.substr(0, at);
                buffered_.erase(0, at + 1);
                return told(line);
            }
            pollfd p{output_, POLLIN, 0};
            if (poll(&p, 1, kWatchdogMs) <= 0) return "<no answer>";
            char buffer[4096];
            const ssize_t n = read(output_, buffer, sizeof buffer);
            if (n <= 0) return "<no answer>";
            buffered_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    int finish() {
        close(input_);
        input_ = -1;
        int status = 0;
        waited_ = waitpid(pid_, &status, 0) == pid_;
        return waited_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // The answer values keep the order the runner wrote them in.
    static std::string told(const std::string& line) {
        const common::OrderedJson answer = common::OrderedJson::parse(line, nullptr, false);
        if (answer.is_discarded() || !answer.contains("tag")) return "<not an answer: " + line.substr(0, 200) + ">";
        const std::string tag = answer["tag"].get<std::string>();
        if (answer.contains("json")) return tag + " ok " + common::dump_compact(answer["json"]);
        if (answer.contains("rejection")) return tag + " rejected " + common::dump_compact(answer["rejection"]);
        return tag + " bytes " + common::dump_compact(answer["bytes"]);
    }

    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    bool waited_ = false;
    std::string buffered_;
};

// Waits until the gated runtime's first model run has started (it opens "entered" for writing
// and closes it again).
bool wait_entered(const fs::path& gate) {
    const int fd = open((gate / "entered").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    const bool hung_up = poll(&p, 1, kWatchdogMs) > 0 && (p.revents & POLLHUP);
    close(fd);
    return hung_up;
}

// Lets the held model run go on: the run reads "release" to its end.
bool release(const fs::path& gate) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWatchdogMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = open((gate / "release").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        if (errno != ENXIO) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the run opens it right after "entered"
    }
    return false;
}

TEST(ImageCommands, OneJobAtATimeAndItsCancel) {
    const Install& in = install();
    TempDir gate;
    ASSERT_EQ(mkfifo((gate / "entered").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((gate / "release").c_str(), 0600), 0);
    const std::string eight = image_json(8, 8, base64(testing_support::random_rgba(8, 8, 3, true)));
    const std::string busy = "rejected " + failed("Bộ xử lý ảnh trên máy đang bận");

    Session session(in, gate.path());
    auto answered = [](const std::string& line, const std::string& tag) {
        return line.rfind(tag + R"( ok {"width":16,"height":16,"rgba":")", 0) == 0;
    };
    const std::string cancel_other = std::string(R"({"jobId":")") + kOther + "\"}";

    // A job inside its model run: a second one is refused at once; a malformed call still gets its
    // own message; cancels with another id (the same UUID in capitals included) change nothing.
    session.send("first", "process_local_image", call("scale2x", eight, kJob));
    ASSERT_TRUE(wait_entered(gate.path())) << "the first job never reached its model run";
    session.send("second", "process_local_image", call("scale2x", eight, kOther));
    EXPECT_EQ(session.next(), "second " + busy);
    session.send("malformed", "process_local_image", call("scale2x", image_json(8, 8, "AAA"), kOther));
    EXPECT_EQ(session.next(), "malformed rejected " + failed("Dữ liệu ảnh không hợp lệ"));
    session.send("stray", "cancel_local_image", cancel_other);
    EXPECT_EQ(session.next(), "stray ok null");
    std::string upper = kJob;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    session.send("capitals", "cancel_local_image", R"({"jobId":")" + upper + "\"}");
    EXPECT_EQ(session.next(), "capitals ok null");
    ASSERT_TRUE(release(gate.path()));
    const std::string first = session.next();
    EXPECT_TRUE(answered(first, "first")) << first.substr(0, 200);

    // Cancelled, but still in its run: still busy until the job has ended, then free.
    session.send("third", "process_local_image", call("scale2x", eight, kOther));
    ASSERT_TRUE(wait_entered(gate.path())) << "the third job never reached its model run";
    session.send("cancel", "cancel_local_image", cancel_other);
    EXPECT_EQ(session.next(), "cancel ok null");
    session.send("fourth", "process_local_image", call("scale2x", eight, kJob));
    EXPECT_EQ(session.next(), "fourth " + busy);
    ASSERT_TRUE(release(gate.path()));
    EXPECT_EQ(session.next(), "third rejected " + failed("Đã huỷ xử lý ảnh"));
    session.send("fifth", "process_local_image", call("scale2x", eight, kJob));
    ASSERT_TRUE(wait_entered(gate.path())) << "the fifth job never reached its model run";
    ASSERT_TRUE(release(gate.path()));
    const std::string fifth = session.next();
    EXPECT_TRUE(answered(fifth, "fifth")) << fifth.substr(0, 200);
    EXPECT_EQ(session.finish(), 0);
}

// A picture of 250 x 8 with transparency is four tiles: two across, in the colour pass and again
// in the alpha pass. Each model run of the job waits at the gate, so the count is read at known
// points: before tile k runs, k tiles are done.
TEST(ImageCommands, TheRunningJobCountsItsTilesAndACutOutStopsAtItsCancel) {
    const Install& in = install();
    TempDir gate;
    ASSERT_EQ(mkfifo((gate / "entered").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((gate / "release").c_str(), 0600), 0);
    Session session(in, gate.path());
    const auto progress_of = [](const char* job_id) { return std::string(R"({"jobId":")") + job_id + "\"}"; };

    const auto wide = testing_support::random_rgba(250, 8, 9, false);
    session.send("enlarge", "process_local_image", call("scale2x", image_json(250, 8, base64(wide)), kJob));
    for (int tile = 0; tile < 4; ++tile) {
        ASSERT_TRUE(wait_entered(gate.path())) << "tile " << tile << " never reached its model run";
        const std::string tag = "tile" + std::to_string(tile);
        session.send(tag, "local_image_progress", progress_of(kJob));
        EXPECT_EQ(session.next(), tag + R"( ok {"done":)" + std::to_string(tile) + R"(,"total":4})");
        session.send("other", "local_image_progress", progress_of(kOther));
        EXPECT_EQ(session.next(), "other ok null");
        ASSERT_TRUE(release(gate.path()));
    }
    const std::string enlarged = session.next();
    EXPECT_EQ(enlarged.rfind(R"(enlarge ok {"width":500,"height":16,"rgba":")", 0), 0u) << enlarged.substr(0, 200);
    session.send("ended", "local_image_progress", progress_of(kJob));
    EXPECT_EQ(session.next(), "ended ok null");

    // A cut-out counts no tiles; cancelled inside its encoder's run, it ends without its decoder's
    // run (which would wait at the gate for ever).
    session.send("cut", "process_local_image",
                 call("sam", image_json(16, 16, base64(red_square())), kOther, R"([[8,8,1]])"));
    ASSERT_TRUE(wait_entered(gate.path())) << "the cut-out never reached its encoder's run";
    session.send("count", "local_image_progress", progress_of(kOther));
    EXPECT_EQ(session.next(), R"(count ok {"done":0,"total":0})");
    session.send("cancel", "cancel_local_image", progress_of(kOther));
    EXPECT_EQ(session.next(), "cancel ok null");
    ASSERT_TRUE(release(gate.path()));
    EXPECT_EQ(session.next(), "cut rejected " + failed("Đã huỷ xử lý ảnh"));
    EXPECT_EQ(session.finish(), 0);
}

// The progress command in the application's own handler chain: the gate first, then the count of
// the running job for its identifier byte for byte, and the slot's fixed sentence once poisoned.
TEST(ImageCommands, TheProgressAnswersOnlyTheRunningJob) {
    testing_support::Env env;
    desktop::CommandGate gate(
        std::make_unique<desktop::Dispatcher>(desktop::command_table(), env.states, env.dialogs));
    auto images = env.states.get<native_image::LocalImageState>();
    auto counter = std::make_shared<common::JobProgress>();
    counter->set({12, 40});
    std::string upper = kJob;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    struct Case {
        const char* what;
        bool running;
        std::string job_id, label;
        testing_support::Settled::Kind kind;
        common::OrderedJson answer;
    } cases[] = {
        {"the running job", true, kJob, "main", testing_support::Settled::Kind::Json, {{"done", 12}, {"total", 40}}},
        {"its id in capitals", true, upper, "main", testing_support::Settled::Kind::Json, nullptr},
        {"another id", true, kOther, "main", testing_support::Settled::Kind::Json, nullptr},
        {"no job", false, kJob, "main", testing_support::Settled::Kind::Json, nullptr},
        {"a window other than the main one", true, kJob, "puter-auth-1", testing_support::Settled::Kind::Rejection,
         desktop::kForeignWindow},
    };
    for (const Case& c : cases) {
        if (c.running) images->job->lock()->start(common::RunningJob{kJob, nullptr, counter});
        else images->job->lock()->reset();
        auto sent = testing_support::send(gate, "local_image_progress", common::Json{{"jobId", c.job_id}}, c.label);
        auto answer = sent.responder->now();  // answered at once, on the calling thread
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->kind, c.kind) << c.what;
        EXPECT_EQ(answer->value, c.answer) << c.what;
    }

    images->job->lock().poison();
    auto poisoned = testing_support::send(gate, "local_image_progress", common::Json{{"jobId", kJob}}).responder->now();
    ASSERT_TRUE(poisoned);
    EXPECT_EQ(poisoned->value, common::OrderedJson::parse(failed("Không truy cập được bộ xử lý")));
}

}  // namespace
