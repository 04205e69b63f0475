/*
 * Checks the dialogs that read their answers from a prepared text instead of asking a person. Open
 * and save calls draw on the same lines in turn, and each call is also logged with its filter.
 */
#include "desktop/dialogs.hpp"

#include <gtest/gtest.h>

using desktop::FileFilter;
using desktop::ScriptedDialogs;

TEST(ScriptedDialogs, AnswersLineByLineThenCancels) {
    ScriptedDialogs dialogs("/home/u/a.kvrproj\ncancel\r\n\n/tmp/Bản vẽ.stl\n");
    const FileFilter project{"Dự án Varnok", {"kvrproj"}};
    const FileFilter stl{"STL", {"stl", "STL"}};
    EXPECT_EQ(dialogs.pick_open(project), std::filesystem::path("/home/u/a.kvrproj"));
    // The carriage return is dropped first, so a script with Windows line ends cancels too.
    EXPECT_EQ(dialogs.pick_save("x.stl", stl), std::nullopt);  // "cancel"
    EXPECT_EQ(dialogs.pick_save("y.stl", stl), std::filesystem::path("/tmp/Bản vẽ.stl"));  // blank line skipped
    EXPECT_EQ(dialogs.pick_open(project), std::nullopt);  // script exhausted
    // The log holds all four calls, including the cancelled one and the one made after the script
    // ran out.
    EXPECT_EQ(dialogs.asked(), (std::vector<std::string>{"open Dự án Varnok (*.kvrproj)", "save x.stl STL (*.stl, *.STL)",
                                                          "save y.stl STL (*.stl, *.STL)",
                                                          "open Dự án Varnok (*.kvrproj)"}));
}

TEST(ScriptedDialogs, EmptyScriptCancelsEverything) {
    ScriptedDialogs dialogs("");
    EXPECT_EQ(dialogs.pick_open({"JSON", {"json"}}), std::nullopt);
    EXPECT_EQ(dialogs.pick_save("a.json", {"JSON", {"json"}}), std::nullopt);
}
