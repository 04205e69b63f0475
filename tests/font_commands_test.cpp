// The two font commands through the real command table, as the page calls them. The user's
// font folder is a temporary HOME's ~/.fonts; the machine's own font folders are scanned too.
#include "desktop/dispatcher.hpp"
#include "desktop/startup.hpp"
#include "common/text.hpp"
#include "installed_fonts/installed_fonts.hpp"
#include "installed_fonts/sample_svg.hpp"
#include "support/font_fixtures.hpp"
#include "support/recording_responder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using testing_support::Settled;

// Each test gets a fresh instance, with its own HOME, states and dispatcher. HOME belongs to the
// whole process, so tests of this fixture must not run side by side in threads.
class FontCommands : public ::testing::Test {
protected:
    FontCommands() {
        // Copied into a string before setenv, which may invalidate the pointer getenv returned. An
        // unset HOME leaves the optional empty.
        if (const char* home = std::getenv("HOME")) saved_home_ = home;
        ::setenv("HOME", home.path().c_str(), 1);
        testing_support::put(testing_support::fixture_font("typographic.ttf"), home / ".fonts" / "Typographic.ttf");
        testing_support::put(testing_support::fixture_font("tall.ttf"), home / ".local/share/fonts" / "a" / "tall.ttf");
        desktop::register_states(states, home.path());
    }
    // The body runs before the members are destroyed, so HOME no longer names the temporary folder
    // when `home` goes. A HOME that was unset at the start is unset again, not set to an empty
    // text.
    ~FontCommands() override {
        if (saved_home_) ::setenv("HOME", saved_home_->c_str(), 1);
        else ::unsetenv("HOME");
    }

    // Sends one command and blocks until its answer is recorded. The call is moved into the
    // dispatcher, so a second pointer to the responder is kept here to wait on.
    Settled call(const std::string& name, desktop::CallArgs args = common::Json::object()) {
        desktop::CommandCall c;
        c.webview_label = "main";
        c.name = name;
        c.args = std::move(args);
        auto responder = std::make_shared<testing_support::RecordingResponder>();
        c.responder = responder;
        EXPECT_TRUE(dispatcher.handle(std::move(c))) << name;
        return responder->wait();
    }

    testing_support::TempDir home;
    std::optional<std::string> saved_home_;
    desktop::StateRegistry states;
    desktop::ScriptedDialogs dialogs{""};
    // Declared last because it is built from `states` and `dialogs`, and members are constructed
    // in the order of declaration.
    desktop::Dispatcher dispatcher{desktop::command_table(), states, dialogs};
};

TEST_F(FontCommands, ListsTheInstalledFontsAsRecordsInSortedOrder) {
    Settled listed = call("list_installed_fonts");
    ASSERT_EQ(listed.kind, Settled::Kind::Json) << listed.value.dump();
    ASSERT_TRUE(listed.value.is_array());
    // Taken from the fixture file, not from the installed copy: the id follows the font's bytes,
    // so both give the same one.
    const std::string typographic = testing_support::sha256sum_id(testing_support::fixture_font("typographic.ttf"));
    std::vector<std::string> keys;
    bool found = false, sorted = true;
    for (std::size_t i = 0; i < listed.value.size(); ++i) {
        const common::OrderedJson& font = listed.value[i];
        // One record is enough to pin the order of the keys, which OrderedJson keeps as they were
        // inserted.
        if (i == 0)
            for (const auto& [key, value] : font.items()) keys.push_back(key);
        if (font["id"] == typographic) {
            found = true;
            EXPECT_EQ(common::dump_compact(font), R"({"id":")" + typographic +
                                                     R"(","family":"Varnok Typo","style":"Wide Bold","label":"Varnok Typo — Wide Bold"})");
        }
        // The machine's fonts are in the list too, so no fixed position can be expected; each
        // label is compared with the one before it, ignoring case. Equal labels are allowed.
        if (i > 0) {
            std::string a = listed.value[i - 1]["label"], b = font["label"];
            sorted = sorted && common::text::lower(a) <= common::text::lower(b);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(sorted);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "family", "style", "label"}));
}

TEST_F(FontCommands, AnswersTheSampleOfAListedFontAsAJsonString) {
    ASSERT_EQ(call("list_installed_fonts").kind, Settled::Kind::Json);
    fs::path tall = home / ".local/share/fonts" / "a" / "tall.ttf";
    // This font lies in a subfolder, so finding it shows that the scan goes below the top of the
    // font folder.
    Settled sample = call("installed_font_sample", common::Json{{"id", testing_support::sha256sum_id(tall)}});
    ASSERT_EQ(sample.kind, Settled::Kind::Json) << sample.value.dump();
    EXPECT_EQ(sample.value, *installed_fonts::sample_document(testing_support::read_file(tall)));
}

TEST_F(FontCommands, SampleRejections) {
    const std::string unavailable = installed_fonts::unavailable();
    // Written before the first command of this test. Nothing lists the fonts here, so the last row
    // also shows that the sample command finds a font without a listing first.
    testing_support::write_file(home / ".fonts" / "empty.ttf",
                                testing_support::read_file(testing_support::fixture_font("empty.ttf")));
    struct Case {
        const char* what;
        common::Json args;
        std::string rejection;
    } cases[] = {
        {"no id", common::Json::object(),
         "invalid args `id` for command `installed_font_sample`: missing required key"},
        {"an id that is no string", common::Json{{"id", 7}}, ""},
        {"a malformed id", common::Json{{"id", "system:ABC"}}, unavailable},
        {"an unknown id", common::Json{{"id", "system:" + std::string(64, '0')}}, unavailable},
        {"a font without outlines",
         common::Json{{"id", testing_support::sha256sum_id(testing_support::fixture_font("empty.ttf"))}},
         installed_fonts::kSampleNoOutlines},
    };
    for (const Case& c : cases) {
        Settled s = call("installed_font_sample", c.args);
        ASSERT_EQ(s.kind, Settled::Kind::Rejection) << c.what;
        ASSERT_TRUE(s.value.is_string()) << c.what;
        // An empty `rejection` means that only the start of the message is fixed; the other rows
        // must match in full.
        if (c.rejection.empty()) EXPECT_TRUE(s.value.get<std::string>().starts_with("invalid args `id`")) << c.what;
        else EXPECT_EQ(s.value, c.rejection) << c.what;
    }
}

}  // namespace
