// The keycap and charm commands through the real command table, in process (so the slot is
// shared between calls) and through varnok-invoke (a whole program over the real font folders).
#include "desktop/dispatcher.hpp"
#include "local_geometry/stl.hpp"
#include "native_keycap/jobs.hpp"
#include "support/dispatch.hpp"
#include "support/font_fixtures.hpp"
#include "support/invoke.hpp"
#include "support/stl_checks.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using common::Json;
using testing_support::send;

// Every request from character_args carries this id, so a test that needs a second job overwrites
// jobId. The cancel tests send the same text back, because the match is exact.
constexpr const char* kId = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
constexpr const char* kBuild = "build_local_character_product";

// A complete, valid request that tests then spoil or extend one field at a time. With fontData
// empty the font is looked up by its name, and the optional charm record is left out, so charm
// tests add it themselves when they need one.
Json character_args(const std::string& text, const std::string& font = "BeVietnamProBold",
                    const std::string& product = "keycap") {
    return Json{{"connection", {{"url", ""}, {"token", ""}}},
                {"product", product},
                {"request",
                 {{"text", text},
                  {"font", font},
                  {"fontData", ""},
                  {"size", 8},
                  {"mode", "noi"},
                  {"height", 0.8},
                  {"bed", 256},
                  {"gap", 3},
                  {"baseColor", "#e8784c"},
                  {"textColor", "#fff5e7"}}},
                {"jobId", kId}};
}

// Keeps the order of the answer, so comparisons check both which characters were built and their
// sequence. Call it only after checking that the command succeeded: a rejection is a bare message
// with no objects array.
std::vector<std::string> object_names(const common::OrderedJson& output) {
    std::vector<std::string> names;
    for (const auto& o : output["objects"]) names.push_back(o["name"].get<std::string>());
    return names;
}

// GoogleTest creates a new fixture for each test, so a slot left taken in one test can't make the
// next one busy. Within a test, all calls go through one dispatcher and one set of states, which
// is what lets them compete for the slot.
class CharacterCommands : public ::testing::Test {
protected:
    testing_support::Env env;
    // Must stay below env: members are initialised in declaration order, and the dispatcher is
    // built from env's states and dialogs.
    desktop::Dispatcher dispatcher{desktop::command_table(), env.states, env.dialogs};

    // Blocks until the command has settled. Tests that need two commands to overlap use send
    // directly and wait on its responder later.
    testing_support::Settled call(const std::string& name, Json args) {
        return send(dispatcher, name, std::move(args)).responder->wait();
    }
    // Uses EXPECT rather than ASSERT because a function that returns a value can't contain ASSERT.
    // If the command succeeds or rejects with something other than a string, the dumped value is
    // returned, so the caller's comparison fails with readable text instead of an exception.
    std::string rejection(const std::string& name, Json args) {
        testing_support::Settled s = call(name, std::move(args));
        EXPECT_EQ(s.kind, testing_support::Settled::Kind::Rejection) << name;
        return s.value.is_string() ? s.value.get<std::string>() : s.value.dump();
    }
    // The very state object the command handlers work on, so a test can hold the job slot or watch
    // it from outside.
    native_keycap::KeycapState& keycaps() { return *env.states.get<native_keycap::KeycapState>(); }
};

// Spaces produce nothing, a repeated character is built once at its first position, and case
// matters. The second word adds only V, ệ and t, since its i is already there; the third adds
// nothing, because its small t came with the second word.
TEST_F(CharacterCommands, BuildsOneKeycapPerDistinctCharacter) {
    testing_support::Settled s = call(kBuild, character_args("Tiếng Việt tiếng"));
    ASSERT_EQ(s.kind, testing_support::Settled::Kind::Json) << s.value.dump();
    EXPECT_EQ(object_names(s.value), (std::vector<std::string>{"T", "i", "ế", "n", "g", "V", "ệ", "t"}));
    std::vector<std::string> keys;
    // Collected in iteration order because the order of the record's keys is part of what is
    // checked, not only their presence.
    for (const auto& [key, value] : s.value.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"parts", "objects", "measurements", "warnings"}));
}

TEST_F(CharacterCommands, ArgumentsAreReadStrictlyInOrder) {
    Json null_connection = character_args("A");
    null_connection["connection"] = nullptr;
    Json bad_request = character_args("A");
    bad_request["request"].erase("mode");
    // Two faults in one call: product has the wrong type and request lacks mode. The answer must
    // name product, which shows that it is read before request.
    Json both_bad = bad_request;
    both_bad["product"] = 1;
    EXPECT_EQ(rejection(kBuild, null_connection),
              "invalid args `connection` for command `build_local_character_product`: invalid type: null, expected "
              "struct Connection");
    EXPECT_EQ(rejection(kBuild, bad_request),
              "invalid args `request` for command `build_local_character_product`: missing field `mode`");
    // A position of 0 from rfind with start 0 means the message begins with this text. Only the
    // beginning is compared, so the wording of the type error after it is left open.
    EXPECT_EQ(rejection(kBuild, both_bad).rfind("invalid args `product`", 0), 0u);
    // KEYCAP is a proper string, so it passes argument reading and is refused by the later check
    // of values. The malformed jobId goes along to show that this check answers before the id is
    // looked at.
    Json bad_product = character_args("A", "BeVietnamProBold", "KEYCAP");
    bad_product["jobId"] = "not a uuid";
    EXPECT_EQ(rejection(kBuild, bad_product), "Thông số bộ ký tự không hợp lệ.");
    EXPECT_EQ(rejection("build_local_keycaps", Json{{"input", Json::object()}, {"jobId", kId}}),
              "invalid args `input` for command `build_local_keycaps`: missing field `parameters`");
}

TEST_F(CharacterCommands, ARunningJobMakesEveryBuildBusyAndOnlyItsOwnIdCancelsIt) {
    // Claiming the slot by hand stands in for a running job that lasts exactly as long as the test
    // wants, with no dependence on timing.
    auto claimed = native_keycap::claim(keycaps().job, kId);
    ASSERT_TRUE(std::holds_alternative<native_keycap::Claimed>(claimed));
    // A shared pointer to the claimed job's own atomic, so a cancel sent through the command table
    // becomes visible here.
    common::CancelFlag flag = std::get<native_keycap::Claimed>(claimed).cancel;

    // Has a different jobId from the claimed job, so the busy answer can't come from the two ids
    // being equal. Both build commands compete for the same slot.
    Json keycaps_input{{"input",
                        {{"parameters",
                          {{"mode", "noi"},
                           {"height", 0.8},
                           {"bed", 256},
                           {"gap", 3},
                           {"baseColor", "#e8784c"},
                           {"textColor", "#fff5e7"}}},
                         {"glyphs", Json::array()}}},
                       {"jobId", "11111111-2222-4333-8444-555555555555"}};
    EXPECT_EQ(rejection(kBuild, character_args("A")), native_keycap::kBusy);
    EXPECT_EQ(rejection("build_local_keycaps", keycaps_input), native_keycap::kBusy);
    // The slot is still held here, yet the answer is about the id: its form is checked before the
    // slot is tried.
    Json bad_id = character_args("A");
    bad_id["jobId"] = "job";
    EXPECT_EQ(rejection(kBuild, bad_id), native_keycap::kBadJobId);

    // Ids are compared as exact text, so the same UUID in capitals does not match. A cancel that
    // matches nothing still answers null rather than an error, which is why the flag has to be
    // inspected to see whether it had an effect.
    for (const char* other : {"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "x", ""}) {
        testing_support::Settled s = call("cancel_local_keycaps", Json{{"jobId", other}});
        EXPECT_EQ(s.kind, testing_support::Settled::Kind::Json);
        EXPECT_TRUE(s.value.is_null());
    }
    EXPECT_FALSE(flag->load());
    EXPECT_TRUE(call("cancel_local_keycaps", Json{{"jobId", kId}}).value.is_null());
    EXPECT_TRUE(flag->load());

    // Assigning a string switches the variant to its other alternative and destroys the Claimed
    // value on the spot.
    claimed = std::string();  // the job ends: its guard frees the slot
    // This build reuses the id that was just cancelled and must still succeed, so the raised flag
    // belongs to the old claim and doesn't carry over to the next one.
    EXPECT_EQ(call(kBuild, character_args("A")).kind, testing_support::Settled::Kind::Json);
}

TEST_F(CharacterCommands, TwoConcurrentBuildsTheSecondIsBusyAndTheFirstFinishes) {
    // The long text keeps the first job busy while the second arrives. The loop then waits until
    // the slot is seen to be taken; without it the second build could claim the slot first and the
    // roles would be reversed.
    auto first = send(dispatcher, kBuild, character_args("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    while (!*keycaps().job->lock()) std::this_thread::yield();
    Json second = character_args("B");
    // A separate id, so that the refusal is about the occupied slot and not about a repeated id.
    second["jobId"] = "11111111-2222-4333-8444-555555555555";
    EXPECT_EQ(rejection(kBuild, second), native_keycap::kBusy);
    testing_support::Settled s = first.responder->wait();
    ASSERT_EQ(s.kind, testing_support::Settled::Kind::Json) << s.value.dump();
    // 26 letters and 10 digits, all distinct, give 36 objects. The refused second build must not
    // have disturbed the first.
    EXPECT_EQ(s.value["objects"].size(), 36u);
}

TEST_F(CharacterCommands, ACancelDuringARealBuildAnswersCancelledAndTheNextBuildIsAccepted) {
    // The default text of the workspace: far more work than the moments between the claim
    // showing in the slot and the cancel landing.
    auto running = send(dispatcher, kBuild, character_args("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    while (!*keycaps().job->lock()) std::this_thread::yield();
    // The cancel command's own answer is null and says nothing about the outcome. The effect shows
    // up on the build's responder, which settles with a rejection.
    EXPECT_TRUE(call("cancel_local_keycaps", Json{{"jobId", kId}}).value.is_null());
    testing_support::Settled s = running.responder->wait();
    ASSERT_EQ(s.kind, testing_support::Settled::Kind::Rejection);
    // Whichever stage notices first answers: the pack loader, the outlines or the builder.
    const std::set<std::string> cancelled{"Đã hủy tải tài nguyên.", "Đã huỷ đọc font.", "Đã huỷ dựng Keycap."};
    EXPECT_TRUE(cancelled.count(s.value.get<std::string>())) << s.value.dump();
    // Follows the rejection without any delay, so the slot has to be free by the time the
    // cancelled build's answer is delivered.
    EXPECT_EQ(call(kBuild, character_args("A")).kind, testing_support::Settled::Kind::Json);
}

TEST_F(CharacterCommands, KeycapsFromReadyOutlines) {
    // A 6 by 6 square around the origin, listed corner by corner. The first point is not repeated
    // at the end: the ring closes itself.
    Json square = Json::array({Json::array({-3, -3}), Json::array({3, -3}), Json::array({3, 3}), Json::array({-3, 3})});
    // The glyphs arrive as finished regions, so this command is given no font and no text. Its
    // parameters have no size either, unlike those of the charm command.
    Json args{{"input",
               {{"parameters",
                 {{"mode", "kham"},
                  {"height", 0.6},
                  {"bed", 256},
                  {"gap", 3},
                  {"baseColor", "#e8784c"},
                  {"textColor", "#fff5e7"}}},
                {"glyphs", Json::array({Json{{"name", "■"}, {"regions", Json::array({Json{{"outer", square}, {"holes", Json::array()}}})}}})}}},
              {"jobId", kId}};
    testing_support::Settled s = call("build_local_keycaps", args);
    ASSERT_EQ(s.kind, testing_support::Settled::Kind::Json) << s.value.dump();
    EXPECT_EQ(object_names(s.value), std::vector<std::string>{"■"});
}

TEST_F(CharacterCommands, CharmsFromReadyOutlinesAnswerTheSameRecordAsKeycaps) {
    Json square = Json::array({Json::array({-3, -3}), Json::array({3, -3}), Json::array({3, 3}), Json::array({-3, 3})});
    // Same glyph as in the keycap test, but the parameters include size, which the charm command
    // takes although the outline is already drawn.
    Json args{{"input",
               {{"parameters",
                 {{"mode", "noi"},
                  {"height", 0.8},
                  {"bed", 180},
                  {"gap", 4},
                  {"baseColor", "#e8784c"},
                  {"textColor", "#ffffff"},
                  {"size", 10}}},
                {"glyphs", Json::array({Json{{"name", "■"}, {"regions", Json::array({Json{{"outer", square}, {"holes", Json::array()}}})}}})}}},
              {"jobId", kId}};
    testing_support::Settled s = call("build_local_charms", args);
    ASSERT_EQ(s.kind, testing_support::Settled::Kind::Json) << s.value.dump();
    EXPECT_EQ(object_names(s.value), std::vector<std::string>{"■"});
    // The order of the parts is fixed: body first, letter second. Code that takes the first part
    // as the body depends on it.
    ASSERT_EQ(s.value["objects"][0]["parts"].size(), 2u);
    EXPECT_EQ(s.value["objects"][0]["parts"][0]["name"], "Thân ■");
    EXPECT_EQ(s.value["objects"][0]["parts"][1]["name"], "Chữ ■");
    // The charm's own reader names what it refuses, inside the argument error.
    args["input"]["parameters"]["charm"] = Json{{"dang", 1}};
    // Only the command and argument prefix is looked for, because the rest of the message comes
    // from the charm reader.
    EXPECT_NE(rejection("build_local_charms", args).find("invalid args `input` for command `build_local_charms`"),
              std::string::npos);
}

// The charm counterpart of the keycap cancel test. Charm builds occupy the same slot, so
// cancel_local_keycaps stops them too, despite its name.
TEST_F(CharacterCommands, ACancelDuringACharmBuildAnswersCancelledAndTheNextBuildIsAccepted) {
    auto running = send(dispatcher, kBuild, character_args("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "BeVietnamProBold", "charm"));
    while (!*keycaps().job->lock()) std::this_thread::yield();
    EXPECT_TRUE(call("cancel_local_keycaps", Json{{"jobId", kId}}).value.is_null());
    testing_support::Settled s = running.responder->wait();
    ASSERT_EQ(s.kind, testing_support::Settled::Kind::Rejection);
    // The first two messages are the same as for keycaps, since loading the pack and reading
    // outlines come before the product matters. Only the builder's message names the charm.
    const std::set<std::string> cancelled{"Đã hủy tải tài nguyên.", "Đã huỷ đọc font.", "Đã huỷ dựng Charm."};
    EXPECT_TRUE(cancelled.count(s.value.get<std::string>())) << s.value.dump();
    testing_support::Settled next = call(kBuild, character_args("A", "BeVietnamProBold", "charm"));
    ASSERT_EQ(next.kind, testing_support::Settled::Kind::Json) << next.value.dump();
    EXPECT_EQ(object_names(next.value), std::vector<std::string>{"A"});
}

// --- through the program ---

using Outcome = test_support::RunResult;

// Runs the program as a separate process with HOME set to the test's folder, so user fonts are
// looked up there and not in the real home. The arguments go through a file, which each call
// overwrites, while the data folder is kept between calls that share a home.
Outcome invoke(const std::filesystem::path& home, const std::string& name, const Json& args) {
    testing_support::write_file(home / "args.json", args.dump());
    return test_support::invoke_runner(home / "data", {name, "@" + (home / "args.json").string()},
                                       {.env = {"HOME=" + home.string()}, .cwd = {}});
}

// Each part as its own binary STL, checked by admesh (nothing to repair) and the slicer
// (manifold, every facet read). admesh recomputes every normal in single precision and counts
// one as fixed when it differs from the stored one by more than a thousandth; at plate positions
// some 200 mm from the origin that happens for any triangle a hundredth of a millimetre thin,
// which a charm's rounded body has and a keycap's does not. Such normals are not checked for
// charms; the triangles themselves still may not need any repair.
void expect_printable_parts(const common::OrderedJson& output, const std::filesystem::path& folder,
                            bool exact_normals = true) {
    // A missing tool fails the test instead of skipping it. ASSERT leaves only this function, so
    // the calling test carries on after it.
    ASSERT_TRUE(testing_support::on_path("admesh")) << "admesh is not installed; tools/install-deps.sh installs it";
    ASSERT_TRUE(testing_support::on_path("prusa-slicer")) << "prusa-slicer is not installed";
    int index = 0;
    for (const auto& part : output["parts"]) {
        std::string raw;
        // The triangles are one flat list of numbers. Each is copied as the 8 bytes of a double,
        // the form local_geometry::stl takes, so one triangle is 9 numbers or 72 bytes.
        for (const auto& v : part["triangles"]) {
            double d = v.get<double>();
            char bytes[8];
            std::memcpy(bytes, &d, 8);
            raw.append(bytes, 8);
        }
        auto stl = local_geometry::stl(raw);
        ASSERT_TRUE(std::holds_alternative<std::string>(stl)) << part["name"];
        // Files are numbered rather than named after the part, so names with Vietnamese letters or
        // symbols never reach the file system and no part overwrites another.
        const std::filesystem::path file = folder / ("part-" + std::to_string(index++) + ".stl");
        testing_support::write_file(file, std::get<std::string>(stl));
        // Three corners of three coordinates make 9 numbers per triangle: 108 numbers are 12
        // facets. Both tools must report this same count, which shows that no triangle was lost on
        // the way through the file.
        const std::size_t facets = part["triangles"].size() / 9;

        auto admesh = test_support::run_capture({"admesh", file.string()});
        ASSERT_TRUE(admesh) << file;
        auto a = testing_support::admesh_numbers(*admesh);
        EXPECT_EQ(a["Number of facets (final)"], facets) << part["name"] << *admesh;
        // Counts of what admesh had to mend. A matching facet total is not enough by itself, since
        // one facet removed and one added would cancel out.
        for (const char* repair : {"Degenerate facets", "Edges fixed", "Facets removed", "Facets added",
                                   "Facets reversed", "Backwards edges", "Normals fixed"})
            if (exact_normals || std::string_view(repair) != "Normals fixed")
                EXPECT_EQ(a[repair], 0) << repair << " " << part["name"] << "\n" << *admesh;
        auto slicer = test_support::run_capture({"prusa-slicer", "--info", file.string()});
        ASSERT_TRUE(slicer) << file;
        auto s = testing_support::slicer_info(*slicer);
        EXPECT_EQ(s["manifold"], "yes") << part["name"] << *slicer;
        EXPECT_EQ(s["number_of_facets"], std::to_string(facets)) << part["name"];
    }
}

// Đ and đ count as different characters, as do n and N, while the repeated Đà at the end adds
// nothing. That leaves nine objects from a text of three different words.
TEST(CharacterInvoke, AVietnameseTextBuildsPrintablePartsOnePerDistinctCharacter) {
    testing_support::TempDir home;
    Outcome o = invoke(home.path(), kBuild, character_args("Đà Nẵng đẹp Đà"));
    ASSERT_EQ(o.status, 0) << o.out;
    auto output = common::OrderedJson::parse(o.out);
    EXPECT_EQ(object_names(output), (std::vector<std::string>{"Đ", "à", "N", "ẵ", "n", "g", "đ", "ẹ", "p"}));
    expect_printable_parts(output, home.path());
}

TEST(CharacterInvoke, VietnameseCharmsComeOutPrintable) {
    testing_support::TempDir home;
    Json args = character_args("Ắô ắĐg", "BeVietnamProBold", "charm");
    args["request"]["size"] = 12;
    // The request as built by character_args has no charm record, so the shape is added here, with
    // lo as a nested record of its own.
    args["request"]["charm"] = Json{{"dang", "om"}, {"lo", {{"hinh", "giot"}, {"d", 3}}}};
    Outcome o = invoke(home.path(), kBuild, args);
    ASSERT_EQ(o.status, 0) << o.out;
    auto output = common::OrderedJson::parse(o.out);
    EXPECT_EQ(object_names(output), (std::vector<std::string>{"Ắ", "ô", "ắ", "Đ", "g"}));
    EXPECT_TRUE(output["warnings"].empty()) << output["warnings"].dump();
    // Passes false to leave out the comparison of normals, for the reason given at
    // expect_printable_parts. The other repair counts must still be zero.
    expect_printable_parts(output, home.path(), false);
}

// Fonts that came to the pack with the whole catalog, GoldmanBold joined from web font pieces:
// keycaps and charms in them come out as printable as in the default font.
TEST(CharacterInvoke, FontsAddedToThePackBuildPrintableKeycapsAndCharms) {
    struct Case {
        const char* font;
        const char* product;
    };
    // Each font appears with both products, so a failure shows whether the font or one of the
    // builders is the cause.
    const std::vector<Case> cases = {
        {"AlfaSlabOne", "keycap"}, {"AlfaSlabOne", "charm"}, {"MaliBold", "keycap"},
        {"MaliBold", "charm"},     {"GoldmanBold", "keycap"}, {"GoldmanBold", "charm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.font) + " " + c.product);
        // A new home for each case, so neither the numbered part files nor the program's data
        // folder carries over from the case before.
        testing_support::TempDir home;
        Json args = character_args("Đẹp", c.font, c.product);
        if (std::string_view(c.product) == "charm") {
            args["request"]["size"] = 12;
            args["request"]["charm"] = Json{{"dang", "om"}, {"lo", {{"hinh", "tron"}, {"d", 3}}}};
        }
        Outcome o = invoke(home.path(), kBuild, args);
        ASSERT_EQ(o.status, 0) << o.out;
        auto output = common::OrderedJson::parse(o.out);
        EXPECT_EQ(object_names(output), (std::vector<std::string>{"Đ", "ẹ", "p"}));
        expect_printable_parts(output, home.path(), std::string_view(c.product) == "keycap");
    }
}

TEST(CharacterInvoke, InstalledFontsByTheirIdentifierAndAChangedFileIsRefused) {
    testing_support::TempDir home;
    ASSERT_TRUE(std::filesystem::exists(testing_support::kDejaVuSans));
    // The font is chosen by an identifier computed from the file's content, in the same request
    // field that otherwise holds a pack name.
    Outcome system = invoke(home.path(), kBuild, character_args("Aă", testing_support::sha256sum_id(testing_support::kDejaVuSans)));
    ASSERT_EQ(system.status, 0) << system.out;
    EXPECT_EQ(object_names(common::OrderedJson::parse(system.out)), (std::vector<std::string>{"A", "ă"}));

    const std::filesystem::path own = home.path() / ".local/share/fonts/Own.ttf";
    testing_support::put(testing_support::kDejaVuSans, own);
    std::string bytes = testing_support::read_file(own);
    // Flipping the lowest bit of the last byte changes the content, and with it the identifier.
    bytes[bytes.size() - 1] ^= 1;  // a file of its own, not a copy of the installed one
    testing_support::write_file(own, bytes);
    const std::string id = testing_support::sha256sum_id(own);
    // Shows that the identifier works before the file is touched again, so the later refusal can
    // only be due to the change.
    ASSERT_EQ(invoke(home.path(), kBuild, character_args("A", id)).status, 0);

    // Flips a different bit, so the byte returns neither to the installed font's value nor to the
    // one the id was taken from: 0 would go to 1 and then to 3. The path stays the same while the
    // content no longer matches the id.
    bytes[bytes.size() - 1] ^= 2;
    testing_support::write_file(own, bytes);
    Outcome changed = invoke(home.path(), kBuild, character_args("A", id));
    EXPECT_EQ(changed.status, 1);
    // A rejection is printed as a JSON string, quotes included, followed by a newline, and the
    // exit status is 1.
    EXPECT_EQ(changed.out, "\"Font máy tính không còn khả dụng. Hãy tải lại danh sách font.\"\n");
}

}  // namespace
