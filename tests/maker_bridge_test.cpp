// The Maker's scope and runtime keys, the mesh comparison of an export's rebuild, the streamed
// reading of an export's bytes, and the font step of a build, run in this process with a small
// Maker program and a font pack written here.
#include "common/sha256.hpp"
#include "native_maker/bridge.hpp"
#include "native_maker/jobs.hpp"
#include "native_timetable/script_run.hpp"
#include "support/gzip_text.hpp"
#include "support/maker_pictures.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using common::Json;
using testing_support::TempDir;

// Drives the bridge in two ways: tables of cases put straight to its key, mesh and byte-reading
// functions, and whole builds run through the MakerFonts fixture. The fixture hands the build a
// gzipped script that answers the fonts it was given, so a test sees the outcome of the font step
// without any real geometry. Within one test the state object and the two folders last from build
// to build, so the order in which the pack is written, removed and built against is part of what
// is tested. Failures come back as plain strings in the same Json value as a font table.
constexpr const char* kProject = "11111111-2222-4333-8444-555555555555";
constexpr const char* kOtherProject = "11111111-2222-4333-8444-666666666666";

// The span borrows the string's storage and copies nothing, so the string must outlive every use
// of it; the callers here pass named locals.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The expected digest comes from the system's sha256sum program, so the key is held against an
// independent implementation and not against the project's own hashing.
TEST(MakerScopeKey, IsTheDigestOfAddressZeroTokenAndProject) {
    TempDir dir;
    struct Case {
        const char* url;
        const char* token;
        const char* layout;  // the bytes sha256sum digests
    };
    // Built by count and character because a "\0" literal would convert to an empty string and the
    // separator would vanish from the expected bytes.
    const std::string zero(1, '\0');
    const std::vector<Case> cases = {
        {"https://h", "tok", "https://h"},
        {"https://h/", "tok", "https://h"},
        {"https://h///", "tok", "https://h"},
        {"https://h/a/", "tok", "https://h/a"},
        {"https://h/ ", "tok", "https://h/ "},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const std::string file = (dir.path() / "bytes").string();
        testing_support::write_file(file, std::string(c.layout) + zero + c.token + kProject);
        // The program prints the digest, then the file name, so the first 64 characters are the
        // hex digest. The -- ends the options, so the path can't be taken for one.
        std::optional<std::string> sum = test_support::run_capture({"sha256sum", "--", file});
        ASSERT_TRUE(sum && sum->size() >= 64);
        EXPECT_EQ(native_maker::scope_key({c.url, c.token}, kProject), sum->substr(0, 64)) << c.url;
    }
    // Token and address each take part in the key: changing either one alone must give another
    // key.
    const std::string base = native_maker::scope_key({"https://h", "tok"}, kProject);
    EXPECT_NE(native_maker::scope_key({"https://h", "tok2"}, kProject), base);
    EXPECT_NE(native_maker::scope_key({"https://h/a", "tok"}, kProject), base);
    // No separator between token and project: moving a character across the seam is the same key.
    EXPECT_EQ(native_maker::scope_key({"https://h", "tok1"}, "1111"), native_maker::scope_key({"https://h", "tok"}, "11111"));
}

TEST(MakerRuntimeKey, NamesTheScopeAloneOrTheFontByNameAndContent) {
    const std::string scope(64, 'a');
    const std::string font = "font bytes";
    // Without font bytes the key is the scope alone and the font name leaves no trace in it.
    EXPECT_EQ(native_maker::runtime_key(scope, "BeVietnamProBold", std::nullopt), scope);
    EXPECT_EQ(native_maker::runtime_key(scope, "X", bytes_of(font)), scope + ":X:" + common::sha256_hex(font));
    // Same length as the first content and one letter different, so a key built from name and
    // length would fail here.
    const std::string changed = "font bytez";
    EXPECT_NE(native_maker::runtime_key(scope, "X", bytes_of(changed)), native_maker::runtime_key(scope, "X", bytes_of(font)));
}

// The preview holds floats while the parsed answer holds doubles, so equality has to be judged
// after rounding to float. Names, colours and roles must match exactly.
TEST(MakerSameMesh, ComparesNamesColoursRolesAndFloatCoordinates) {
    maker::products::Output previewed;
    previewed.parts.push_back({"Thân", "#aabbcc", {0.1f, 0, 0, 1, 0, 0, 0, 1, 0}, std::nullopt});
    previewed.parts.push_back({"Vòng", "#000000", {0, 0, 0, 2, 0, 0, 0, 2, 0}, "ring"});
    // The first part has no role key at all, which must count the same as the preview's empty
    // role. Its 0.1 is a double that is not equal to 0.1f until it is rounded.
    const Json good = Json::parse(R"({"parts":[
        {"name":"Thân","color":"#aabbcc","triangles":[0.1,0,0,1,0,0,0,1,0]},
        {"name":"Vòng","color":"#000000","role":"ring","triangles":[0,0,0,2,0,0,0,2,0]}]})");
    EXPECT_TRUE(native_maker::same_mesh(previewed, good));
    struct Case {
        const char* what;
        const char* pointer;
        Json value;
        bool same;
    };
    // Floats near 0.1 lie about 7e-9 apart, so adding 1e-12 rounds back to the same float. Between
    // 2 and 4 the step is about 2.4e-7, so 2.0000003 rounds to the next float after 2 and must
    // differ.
    const std::vector<Case> cases = {
        {"a difference below float precision", "/parts/0/triangles/0", 0.1 + 1e-12, true},
        {"a null role where none was previewed", "/parts/0/role", nullptr, true},
        {"a role where none was previewed", "/parts/0/role", "ring", false},
        {"no role where one was previewed", "/parts/1/role", nullptr, false},
        {"a colour in other letter case", "/parts/0/color", "#AABBCC", false},
        {"another name", "/parts/1/name", "Ring", false},
        {"a coordinate one float apart", "/parts/1/triangles/3", 2.0000003, false},
        {"a coordinate as text", "/parts/1/triangles/3", "2", false},
        {"a coordinate beyond the float range", "/parts/1/triangles/3", 1e300, false},
        {"a triangle fewer", "/parts/1/triangles", Json::array({0, 0, 0}), false},
        {"a part fewer", "/parts", Json::array({good["parts"][0]}), false},
        {"parts that are no list", "/parts", Json::object(), false},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one change from leaking into the next.
        Json answer = good;
        // Indexing by pointer creates a missing key, which is how the cases add a role to the
        // first part.
        answer[Json::json_pointer(c.pointer)] = c.value;
        EXPECT_EQ(native_maker::same_mesh(previewed, answer), c.same) << c.what;
    }
    // No parts against an empty list is a match; an answer without a parts key is not, even though
    // the preview has nothing to compare.
    maker::products::Output empty;
    EXPECT_TRUE(native_maker::same_mesh(empty, Json{{"parts", Json::array()}}));
    EXPECT_FALSE(native_maker::same_mesh(empty, Json::object()));
    // Done last because it spoils the preview for every case above. JSON has no way to write NaN,
    // so such a preview can't have a matching answer.
    previewed.parts[0].triangles[0] = std::numeric_limits<float>::quiet_NaN();
    Json nan_answer = good;
    EXPECT_FALSE(native_maker::same_mesh(previewed, nan_answer)) << "a non-finite previewed value";
}

// Three kinds of failure are told apart: text that is not one well-formed document, a document
// without a proper list of bytes, and a list longer than the limit.
TEST(MakerExportBytes, AreReadFromTheReplyTextInOnePass) {
    struct Case {
        const char* text;
        const char* answer;  // the bytes as text, or the failure
        bool ok;
    };
    // Only the top-level bytes key counts; those inside other values are passed over. Numbers must
    // be written as integers from 0 to 255, so 1.0 and 1e0 are refused despite their value. In
    // [1,2,300,4,5] the length of five beats the bad third element, so a bad element must not end
    // the count early.
    const std::vector<Case> cases = {
        {R"({"bytes":[104,105]})", "hi", true},
        {R"({"other":[1.5,{"bytes":1}],"bytes":[104],"more":{"bytes":"x"}})", "h", true},
        {R"({"bytes":[]})", "", true},
        {R"({"bytes":[1.0]})", "INVALID_NATIVE_MAKER_EXPORT", false},
        {R"({"bytes":[1e0]})", "INVALID_NATIVE_MAKER_EXPORT", false},
        {R"({"bytes":[-1]})", "INVALID_NATIVE_MAKER_EXPORT", false},
        {R"({"bytes":[256]})", "INVALID_NATIVE_MAKER_EXPORT", false},
        {R"({"bytes":[[1]]})", "INVALID_NATIVE_MAKER_EXPORT", false},
        {R"({"bytes":[{}]})", "INVALID_NATIVE_MAKER_EXPORT", false},
        {R"({"bytes":["1"]})", "INVALID_NATIVE_MAKER_EXPORT", false},
        {R"({"bytes":{}})", "INVALID_NATIVE_MAKER_EXPORT", false},
        {R"({"bytes":"AQI="})", "INVALID_NATIVE_MAKER_EXPORT", false},
        {R"({"nobytes":[1]})", "INVALID_NATIVE_MAKER_EXPORT", false},
        {R"([1,2])", "INVALID_NATIVE_MAKER_EXPORT", false},
        {R"(7)", "INVALID_NATIVE_MAKER_EXPORT", false},
        {R"({"bytes":[1,2,3,4,5]})", "NATIVE_MAKER_EXPORT_LIMIT", false},
        {R"({"bytes":[1,2,300,4,5]})", "NATIVE_MAKER_EXPORT_LIMIT", false},
        {R"({"bytes":[1],"bytes":[2]})", "NATIVE_JS_OUTPUT_INVALID", false},
        {R"({"bytes":[1,2)", "NATIVE_JS_OUTPUT_INVALID", false},
        {R"({"bytes":[1]} x)", "NATIVE_JS_OUTPUT_INVALID", false},
    };
    for (const Case& c : cases) {
        // The caller supplies the invalid and limit failures and the limit, here 4 bytes; the
        // failure for malformed text is not among the arguments.
        common::Result<std::string> read = native_timetable::export_bytes_text(
            c.text, native_maker::kInvalidExport, native_maker::kExportLimit, 4);
        ASSERT_EQ(bool(read), c.ok) << c.text;
        EXPECT_EQ(c.ok ? *read : read.error(), c.answer) << c.text;
    }
    // Exactly four elements pass a limit of four, and 0 and 255 are both accepted. Only success is
    // checked, since the leading zero byte could not be held by the table's C strings.
    EXPECT_TRUE(native_timetable::export_bytes_text(R"({"bytes":[0,1,2,255]})", "", "", 4)) << "the limit itself";
}

TEST(MakerPrivateBuild, AnEmptyCellHasNoRuntime) {
    // The cell holds no script entry, and the cancel flag below stays false, so the failure can
    // come from neither a script nor a cancellation.
    std::optional<native_maker::ScriptEntry> cell;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    EXPECT_EQ(native_maker::private_build(cell, Json::object(), {}, cancel).error(), "NATIVE_JS_RUNTIME_UNAVAILABLE");
}

// A program that answers the names and lengths of the fonts it was handed.
constexpr const char* kFontEcho = R"JS(
globalThis.__kvr_build = (r) => {
  const fonts = {};
  for (const [name, bytes] of Object.entries(globalThis.__kvr_font_bytes)) fonts[name] = bytes.length;
  return { parts: [], warnings: [], measurements: { rong: 0, cao: 0, day: 0 }, palette: [],
           preview: { width: 1, height: 1, rgba: 'AAAAAA==' }, check: fonts };
};
)JS";

// A font pack of files with the given names and contents.
std::string pack_of(const std::vector<std::pair<std::string, std::string>>& files) {
    // The pack is an 8-byte mark, a 4-byte index length, the JSON index and then the file contents
    // end to end.
    Json index = Json::array();
    std::string data;
    for (const auto& [name, content] : files) {
        // Offsets count from the start of the content block, not of the pack, and are taken before
        // the content is appended. Contents of 3, 6 and 2 bytes get offsets 0, 3 and 9.
        index.push_back({{"name", name}, {"offset", data.size()}, {"length", content.size()}});
        data += content;
    }
    const std::string text = index.dump();
    std::string out = "KVRFONT1";
    // Lowest byte first: an index of 300 bytes is written as 2c 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((text.size() >> (8 * i)) & 0xff));
    return out + text + data;
}

class MakerFonts : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object, so nothing loaded in one test can be found by
    // another. No pack is written here; a test that needs one calls put_pack itself.
    void SetUp() override {
        program_ = test_support::gzip_text(kFontEcho);
        state_.script.program = program_;
        std::filesystem::create_directories(dir_.path() / "data");
        std::filesystem::create_directories(dir_.path() / "res");
        where_.data_root = dir_.path() / "data";
        where_.resource_dir = dir_.path() / "res";
        where_.service = {"", {}};
    }
    void put_pack(const std::string& bytes) {
        testing_support::write_file(dir_.path() / "res" / "fonts-characters.kvrpack", bytes);
    }
    // Removing a file that isn't there is no error, so this may be called before the first
    // put_pack.
    void drop_pack() { std::filesystem::remove(dir_.path() / "res" / "fonts-characters.kvrpack"); }

    // The font table the program saw (its check value), or the build's failure as a string.
    Json fonts_of(Json text, const char* project = kProject, std::string mode = "keychain", Json values = Json::object()) {
        Json value{{"mode", mode},
                   {"values", std::move(values)},
                   {"image", testing_support::square_picture()},
                   {"mesh", Json::object()}};
        // A null text leaves the key out of the request altogether instead of sending a null.
        if (!text.is_null()) value["text"] = std::move(text);
        common::Result<maker::input::Request> request = maker::input::read_request(value);
        // A request refused while being read and a build that fails look alike to the tests: both
        // come back as the failure string.
        if (!request) return request.error();
        std::string id = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c00";
        // Index 35 is the last character of the id. The first build ends in 1, the ninth in 9, the
        // tenth in 0, and the eleventh in 1 again.
        id[35] = static_cast<char>('0' + (++jobs_ % 10));
        common::Result<std::string> message = native_maker::build(state_, {"https://h", "t"}, std::move(*request),
                                                                  project, id, std::nullopt, where_);
        if (!message) return message.error();
        // The JSON length stands in bytes 4 to 7 of the reply, lowest byte first, and the JSON
        // itself starts at byte 8. Each byte passes through unsigned char because a negative char
        // would otherwise fill the higher bits with ones.
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length |= static_cast<std::uint32_t>(static_cast<unsigned char>((*message)[4 + i])) << (8 * i);
        Json check = Json::parse(message->substr(8, length))["check"];
        // The solid library the script's own products need is no font of the request's.
        if (check.is_object()) check.erase("__manifold.wasm");
        return check;
    }

    TempDir dir_;
    // Declared before state_ and so destroyed after it; the script's program is assigned from
    // these bytes.
    std::vector<std::uint8_t> program_;
    native_maker::MakerState state_;
    native_maker::Resources where_;
    int jobs_ = 0;
};

// Font contents are 3, 6 and 2 bytes long, so the length in each answer tells which pack entry
// reached the script.
TEST_F(MakerFonts, APackFontIsLoadedOncePerScopeAndName) {
    put_pack(pack_of({{"BeVietnamProBold.ttf", "bvp"}, {"Anton.otf", "anton!"}, {"Up.TTF", "up"}}));
    EXPECT_EQ(fonts_of({{"s", "A"}}), Json({{"BeVietnamProBold", 3}}));
    drop_pack();
    EXPECT_EQ(fonts_of({{"s", "B"}}), Json({{"BeVietnamProBold", 3}})) << "the second build loaded the pack again";
    // The project is part of the scope, so this build has to go to the pack, which has been
    // removed. A string here is the loader's failure.
    const Json missing = fonts_of({{"s", "B"}}, kOtherProject);
    ASSERT_TRUE(missing.is_string()) << "another design found the first design's font";
    put_pack(pack_of({{"BeVietnamProBold.ttf", "bvp"}, {"Anton.otf", "anton!"}, {"Up.TTF", "up"}}));
    EXPECT_EQ(fonts_of({{"s", "A"}, {"font", "Anton"}}), Json({{"Anton", 6}})) << "the .otf fallback";
    // The font table keeps the name as it was asked for, extension included.
    EXPECT_EQ(fonts_of({{"s", "A"}, {"font", "Up.TTF"}}), Json({{"Up.TTF", 2}}));
    EXPECT_EQ(fonts_of({{"s", "A"}, {"font", "Nowhere"}}), "Không tìm thấy font Nowhere.otf trong gói tài nguyên.");
    // Not taken as an installed-font id, it is looked up in the pack like any other name and fails
    // with the same message as Nowhere.
    const std::string upper_id = "system:" + std::string(64, 'A');
    EXPECT_EQ(fonts_of({{"s", "A"}, {"font", upper_id}}),
              "Không tìm thấy font " + upper_id + ".otf trong gói tài nguyên.")
        << "upper-case digits are no installed-font id";
}

TEST_F(MakerFonts, NameRulesApplyOnlyOnceThePackIsLoaded) {
    // Path separators, the parent folder, an empty name, 161 characters and a control character.
    // An empty name is refused and not replaced by the default font, which stands in only when no
    // font is named.
    for (const std::string& name : {std::string("a/b"), std::string("a\\b"), std::string(".."), std::string(""),
                                    std::string(161, 'x'), std::string("a\x01")}) {
        // Takes away the pack the previous round left. The same name then fails twice for
        // different reasons, which also shows that a failed load is not remembered once the pack
        // exists.
        drop_pack();
        const Json failed = fonts_of({{"s", "A"}, {"font", name}});
        ASSERT_TRUE(failed.is_string());
        EXPECT_NE(failed, "UNSUPPORTED_FONT") << "a loader failure comes first";
        put_pack(pack_of({{"BeVietnamProBold.ttf", "bvp"}}));
        EXPECT_EQ(fonts_of({{"s", "A"}, {"font", name}}), "UNSUPPORTED_FONT") << name;
    }
}

TEST_F(MakerFonts, NoResourceFolderMattersOnlyToAPackFont) {
    // The resource folder setting stays in place; clearing the data root alone is enough to make a
    // pack font fail.
    where_.data_root.reset();
    EXPECT_EQ(fonts_of({{"s", "A"}}), "Không tìm được thư mục tài nguyên.");
    // Neither build needs a font: one has no text, the other has empty text, so even an unknown
    // font name goes unnoticed.
    EXPECT_EQ(fonts_of(nullptr), Json::object());
    EXPECT_EQ(fonts_of({{"s", ""}, {"font", "Nowhere"}}), Json::object());
}

TEST_F(MakerFonts, AKeycapCharmNeedsTheDefaultFontOnlyWhenItBuildsTheKeycapWithLetters) {
    put_pack(pack_of({{"BeVietnamProBold.ttf", "bvp"}}));
    // The request has no text, so the need for a font comes from the values alone. The cases below
    // switch off one condition at a time: the keycap, the letters (a blank counts as none) and the
    // mode.
    EXPECT_EQ(fonts_of(nullptr, kProject, "charmclick", {{"ccPhim", true}, {"ccChu", "A"}}),
              Json({{"BeVietnamProBold", 3}}));
    EXPECT_EQ(fonts_of(nullptr, kProject, "charmclick", {{"ccPhim", false}, {"ccChu", "A"}}), Json::object());
    EXPECT_EQ(fonts_of(nullptr, kProject, "charmclick", {{"ccPhim", true}, {"ccChu", " "}}), Json::object());
    EXPECT_EQ(fonts_of(nullptr, kProject, "keychain", {{"ccPhim", true}, {"ccChu", "A"}}), Json::object())
        << "only the keycap charm reads its letters";
}

}  // namespace
