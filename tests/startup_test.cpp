/*
 * Checks the start-up path from environment variables to the first window: finding the data
 * folder, creating and tidying it, registering the shared states and running the setup hook. The
 * environment comes in as a lookup function and the window builder as a callback, so the tests use
 * neither the process's own variables nor a real window. The hook has to finish the folder and the
 * states before it builds a window, and a failure before that point must leave the registry empty.
 * The last test covers the helper that runs a body on a separate thread with a large stack.
 */
#include "desktop/native_state.hpp"
#include "desktop/startup.hpp"
#include "native_image/state.hpp"
#include "native_keycap/state.hpp"
#include "native_maker/state.hpp"
#include "native_text/state.hpp"
#include "native_timetable/state.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() {
        // mkdtemp writes the chosen name over the X characters, so the template has to be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/varnok-startup-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// The returned function owns the map, so the pointers it hands out stay valid as long as that
// function object lives. An absent name gives nullptr, while a name set to "" gives an empty
// string; the cases below need that difference.
auto env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> const char* {
        auto it = vars.find(name);
        return it == vars.end() ? nullptr : it->second.c_str();
    };
}

TEST(DataRoot, ResolvesFromTheXdgVariables) {
    // An empty or relative XDG_DATA_HOME counts as unset: "relative/dir" with HOME=/home/u gives
    // /home/u/.local/share/vn.korvane.studio. With neither variable there is nothing to build a
    // path from.
    struct Case {
        std::map<std::string, std::string> env;
        const char* expected;  // nullptr: no directory
    } cases[] = {
        {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data/vn.korvane.studio"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/vn.korvane.studio"},
        {{{"XDG_DATA_HOME", "relative/dir"}, {"HOME", "/home/u"}}, "/home/u/.local/share/vn.korvane.studio"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/share/vn.korvane.studio"},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        auto r = desktop::resolve_data_root(env_of(c.env), "vn.korvane.studio");
        if (!c.expected) {
            EXPECT_FALSE(r.path);
            EXPECT_EQ(r.error, "unknown path");
        } else {
            ASSERT_TRUE(r.path);
            EXPECT_EQ(r.path->string(), c.expected);
        }
    }
}

TEST(DataRoot, CreationKeepsAnExistingFolderAndRefusesAFileInTheWay) {
    TempDir tmp;
    fs::path root = tmp.path / "a" / "b" / "vn.korvane.studio";
    // The result is an error, so false means success. Neither "a" nor "b" exists yet, which makes
    // this call create the parents too.
    EXPECT_FALSE(desktop::create_data_root(root));
    // The stream is a temporary that closes at the end of the statement, so the file is on disk
    // before the second call runs.
    std::ofstream(root / "keep.json") << "{}";
    EXPECT_FALSE(desktop::create_data_root(root));
    EXPECT_TRUE(fs::exists(root / "keep.json"));

    std::ofstream(tmp.path / "file") << "x";
    EXPECT_TRUE(desktop::create_data_root(tmp.path / "file"));
    // Here the file stands where a parent folder is needed, so the path cannot be created at all.
    EXPECT_TRUE(desktop::create_data_root(tmp.path / "file" / "below"));
}

// A killed save leaves its temporary file behind; the next start removes it from the root and the
// stores' folders, and nothing else.
TEST(DataRoot, CreationRemovesWhatKilledSavesLeftBehind) {
    TempDir tmp;
    const fs::path root = tmp.path / "vn.korvane.studio";
    for (const fs::path folder : {root, root / "designs", root / "projects", root / "designs" / "deeper"})
        fs::create_directories(folder);
    // The flag says whether the file must survive the call.
    const std::vector<std::pair<fs::path, bool>> files = {
        {root / ".kvr-write-AbC123.tmp", false},
        {root / "designs" / ".kvr-write-XyZ789.tmp", false},
        {root / "projects" / ".kvr-write-Q1w2E3.tmp", false},
        {root / "designs" / "maker-1.json", true},
        {root / "designs" / ".kvr-write-notes.txt", true},              // not a temporary name
        {root / "designs" / "deeper" / ".kvr-write-Zz9Yy8.tmp", true},  // below the stores' folders
    };
    for (const auto& [file, kept] : files) std::ofstream(file) << "x";
    EXPECT_FALSE(desktop::create_data_root(root));
    for (const auto& [file, kept] : files) EXPECT_EQ(fs::exists(file), kept) << file;
}

TEST(StateRegistry, KeepsTheFirstValueOfAType) {
    desktop::StateRegistry registry;
    auto first = std::make_shared<desktop::NativeState>("/first");
    // manage answers whether the value was taken. A second value of the same type is dropped, and
    // the pointer comparison below proves that the first object itself is still there.
    EXPECT_TRUE(registry.manage(first));
    EXPECT_FALSE(registry.manage(std::make_shared<desktop::NativeState>("/second")));
    EXPECT_EQ(registry.get<desktop::NativeState>(), first);
    EXPECT_EQ(registry.get<native_text::TextState>(), nullptr);
}

TEST(SetupHook, RegistersSixEmptyStatesInOrderThenBuildsTheMainWindow) {
    TempDir tmp;
    desktop::StateRegistry registry;
    desktop::ApplicationContext ctx = desktop::build_application_context({});
    std::vector<std::string> windows;
    // Only XDG_DATA_HOME is set, so the data root lands inside the temporary folder.
    auto err = desktop::run_setup_hook(registry, ctx, env_of({{"XDG_DATA_HOME", tmp.path.string()}}),
                                       [&](const desktop::WindowEntry& w) -> std::optional<std::string> {
                                           // Every state exists before the first window can send a command.
                                           EXPECT_EQ(registry.order().size(), 6u);
                                           windows.push_back(w.label + " " + w.page);
                                           // An empty optional from the callback means the window
                                           // was built; a string would be the error.
                                           return std::nullopt;
                                       });
    // The message is streamed only when the assertion fails, so err is never dereferenced while
    // empty.
    ASSERT_FALSE(err) << *err;
    EXPECT_EQ(windows, std::vector<std::string>{"main index.html"});
    EXPECT_TRUE(fs::is_directory(tmp.path / "vn.korvane.studio"));

    // Both sides take their names from typeid in the same program, so the spelling of those names
    // does not matter, only their order.
    EXPECT_EQ(registry.order(), (std::vector<std::string>{
                                    typeid(native_image::LocalImageState).name(),
                                    typeid(native_keycap::KeycapState).name(),
                                    typeid(native_maker::MakerState).name(),
                                    typeid(native_timetable::TimetableState).name(),
                                    typeid(native_text::TextState).name(),
                                    typeid(desktop::NativeState).name(),
                                }));

    // lock() gives a guard and the star reads the slot behind it, which is false while empty. The
    // guard is a temporary, so each lock is released at the end of its own statement.
    EXPECT_FALSE(*registry.get<native_image::LocalImageState>()->job->lock());
    EXPECT_FALSE(*registry.get<native_keycap::KeycapState>()->job->lock());
    auto maker = registry.get<native_maker::MakerState>();
    EXPECT_FALSE(*maker->active_job->lock());
    EXPECT_FALSE(maker->vector_session->lock()->has_entry());
    // 33,554,432 bytes is 32 × 1024 × 1024, or 32 MiB.
    EXPECT_EQ(maker->vector_session->lock()->budget(), 33'554'432u);
    EXPECT_FALSE(*maker->font_cache->lock());
    EXPECT_FALSE(*maker->script_session->lock());
    EXPECT_FALSE(*maker->export_snapshot->lock());
    EXPECT_FALSE(*registry.get<native_timetable::TimetableState>()->slot->lock());
    EXPECT_TRUE(registry.get<native_timetable::TimetableState>()->cache->lock()->empty());
    EXPECT_FALSE(*registry.get<native_text::TextState>()->slot->lock());
    auto native = registry.get<desktop::NativeState>();
    EXPECT_EQ(native->root, tmp.path / "vn.korvane.studio");
    EXPECT_TRUE(native->associations.lock()->empty());
}

TEST(SetupHook, FailuresStopBeforeAnyWindow) {
    TempDir tmp;
    std::ofstream(tmp.path / "vn.korvane.studio") << "a file, not a folder";
    // The two cases fail at different steps: the first finds a folder name but meets the file
    // written above, the second has no variable to find a folder from.
    struct Case {
        std::map<std::string, std::string> env;
    } cases[] = {{{{"XDG_DATA_HOME", tmp.path.string()}}}, {{}}};
    for (const Case& c : cases) {
        desktop::StateRegistry registry;
        desktop::ApplicationContext ctx = desktop::build_application_context({});
        bool built = false;
        auto err = desktop::run_setup_hook(registry, ctx, env_of(c.env), [&](const desktop::WindowEntry&) {
            built = true;
            return std::optional<std::string>();
        });
        ASSERT_TRUE(err);
        EXPECT_FALSE(built);
        EXPECT_TRUE(registry.order().empty());
        // rfind with start position 0 can match only at the beginning, so a result of 0 means the
        // message starts with this prefix.
        EXPECT_EQ(desktop::setup_failure_message(*err).rfind(
                      "Failed to setup app: error encountered during setup hook: ", 0),
                  0u);
    }
}

TEST(SetupHook, AWindowThatCannotBeBuiltFailsTheHook) {
    TempDir tmp;
    desktop::StateRegistry registry;
    // The folder and the states succeed here, so the hook reaches the callback. Its text comes
    // back unchanged, without the prefix that setup_failure_message adds.
    auto err = desktop::run_setup_hook(registry, desktop::build_application_context({}),
                                       env_of({{"XDG_DATA_HOME", tmp.path.string()}}),
                                       [](const desktop::WindowEntry&) { return std::optional<std::string>("no view"); });
    ASSERT_TRUE(err);
    EXPECT_EQ(*err, "no view");
}

TEST(ContextThread, RunsOnAnEightMebibyteStackAndIsJoined) {
    size_t stack = 0;
    bool ran = false;
    auto err = desktop::run_on_context_thread([&] {
        pthread_attr_t attr;
        // This reads the attributes of the running thread, so the size is the one it really has.
        // The call fills attr with resources of its own, hence the destroy below.
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        ran = true;
    });
    EXPECT_FALSE(err);
    EXPECT_TRUE(ran);  // joined before returning
    // A lower bound, since a thread may get more stack than was asked for.
    EXPECT_GE(stack, desktop::kContextThreadStack);
}

}  // namespace
