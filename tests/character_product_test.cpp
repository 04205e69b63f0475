// The character product: its request reader, the checks before the slot, and the job's font
// sources and answers.
#include "native_keycap/character.hpp"

#include "common/base64.hpp"
#include "fonts/outlines.hpp"
#include "charm/charm.hpp"
#include "keycap/build.hpp"
#include "support/font_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using common::Json;
using native_keycap::CharacterRequest;

// Used both for the claim that holds the slot and for the builds that follow, so even a request
// with the holder's own id is told that the slot is busy.
constexpr const char* kId = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// The JSON form, used for the reader tests only. It has every key except charm, so it doubles as
// the case of an object without that optional key.
Json request_json() {
    return Json{{"text", "AB"},         {"font", "BeVietnamProBold"}, {"fontData", ""},
                {"size", 8},            {"mode", "noi"},              {"height", 0.8},
                {"bed", 256},           {"gap", 3},                   {"baseColor", "#e8784c"},
                {"textColor", "#fff5e7"}};
}

// The same values as request_json, but set directly in the struct. Tests of the later stages don't
// depend on the reader and can hold values it would have to parse first, such as NaN. The charm
// settings keep their defaults.
CharacterRequest request(std::string text = "AB", std::string font = "BeVietnamProBold", std::string font_data = "") {
    CharacterRequest r;
    r.text = std::move(text);
    r.font = std::move(font);
    r.font_data = std::move(font_data);
    r.size = 8;
    r.mode = "noi";
    r.height = 0.8;
    r.bed = 256;
    r.gap = 3;
    r.base_color = "#e8784c";
    r.text_color = "#fff5e7";
    return r;
}

TEST(CharacterRequestReader, TakesTheObjectOrTheArrayAndRefusesTheRest) {
    // The positional form lists the values in the order of the object's keys, with charm last. Any
    // change to the order of the fields therefore changes what such an array means.
    Json eleven = Json::array({"AB", "BeVietnamProBold", "", 8, "noi", 0.8, 256, 3, "#e8784c", "#fff5e7",
                               Json{{"dang", "om"}}});
    // Dropping index 10 removes charm, which is optional, so ten values are accepted. Dropping
    // index 9 as well removes textColor, which is required, so nine are not.
    Json ten = eleven;
    ten.erase(10);
    Json nine = ten;
    nine.erase(9);
    Json twelve = eleven;
    twelve.push_back(1);
    Json without_optional = request_json();
    without_optional.erase("fontData");
    Json null_size = request_json();
    null_size["size"] = nullptr;
    Json unknown = request_json();
    unknown["extra"] = 1;
    Json missing = request_json();
    missing.erase("text");
    Json bad_charm = request_json();
    bad_charm["charm"] = "om";
    // The shape record is as strict as the request around it: a key it doesn't know is refused
    // rather than ignored.
    Json odd_charm = request_json();
    odd_charm["charm"] = Json{{"dang", "om"}, {"anything", true}};
    struct Case {
        const char* name;
        Json value;
        std::string error;  // empty: accepted
    };
    // The message speaks of 11 elements even though 10 are accepted as well.
    const std::string length = "expected struct CharacterRequest with 11 elements";
    for (const Case& c : std::vector<Case>{
             {"object", request_json(), ""},
             {"object without the optional keys", without_optional, ""},
             {"array of ten", ten, ""},
             {"array of eleven", eleven, ""},
             {"array of nine", nine, "invalid length 9, " + length},
             {"array of twelve", twelve, "invalid length 12, " + length},
             {"null number", null_size, "invalid type: null, expected a number"},
             {"unknown key", unknown, "unknown field `extra`, expected one of `text`, `font`, `fontData`, `size`, "
                                      "`mode`, `height`, `bed`, `gap`, `baseColor`, `textColor`, `charm`"},
             {"missing key", missing, "missing field `text`"},
             {"charm of the wrong type", bad_charm, "invalid type: string, expected struct Shape"},
             {"charm with a key of its own", odd_charm, "unknown field `anything`, expected one of `dang`, `le`, "
                                                        "`han`, `R`, `boGoc`, `day`, `cao`, `upMat`, `lo`"},
             {"not a record", Json("AB"), "invalid type: string, expected struct CharacterRequest"},
         }) {
        CharacterRequest out;
        auto error = native_keycap::read_character_request(c.value, out);
        // No error is turned into an empty string, so accepted and refused cases go through the
        // same comparison.
        EXPECT_EQ(error.value_or(""), c.error) << c.name;
        // Checks the first field, a number in the middle and the last required field. If the array
        // form were read one position off, these would not all match.
        if (c.error.empty()) {
            EXPECT_EQ(out.text, "AB") << c.name;
            EXPECT_EQ(out.size, 8) << c.name;
            EXPECT_EQ(out.text_color, "#fff5e7") << c.name;
        }
    }
}

TEST(CharacterRequestChecks, LimitsOfProductTextSizeFontAndUpload) {
    std::string precomposed, combining;
    // These two strings show what the text limit of 200 counts. The first has 600 bytes and
    // passes, so it isn't bytes. The second looks like 67 letters but is 67 × 3 = 201 code points
    // and fails, so it isn't visible letters either.
    for (int i = 0; i < 100; ++i) precomposed += "ệệ";          // 200 characters, 600 bytes
    for (int i = 0; i < 67; ++i) combining += "e\u0323\u0302";  // 201 code points
    struct Case {
        const char* name;
        std::string product;
        CharacterRequest request;
        bool accepted;
    };
    // Copies a valid request and changes one thing in it, so a refusal can only come from that
    // change.
    auto with = [](auto change) {
        CharacterRequest r = request();
        change(r);
        return r;
    };
    // The size limits are inclusive at both ends, and NaN must fail although it is neither below 3
    // nor above 40. An upload may have 1,398,104 characters, the Base64 length of 1 MiB: 1,048,576
    // bytes make 349,526 groups of 4. Empty text passes here and is refused later, by the job
    // itself.
    for (const Case& c : std::vector<Case>{
             {"keycap", "keycap", request(), true},
             {"charm", "charm", request(), true},
             {"product in capitals", "Keycap", request(), false},
             {"product with a letter more", "charms", request(), false},
             {"200 precomposed letters", "keycap", request(precomposed), true},
             {"201 characters", "keycap", request(std::string(201, 'A')), false},
             {"combining marks count per code point", "keycap", request(combining), false},
             {"empty text", "keycap", request(""), true},
             {"size 3", "keycap", with([](auto& r) { r.size = 3; }), true},
             {"size 40", "keycap", with([](auto& r) { r.size = 40; }), true},
             {"size 2.99", "keycap", with([](auto& r) { r.size = 2.99; }), false},
             {"size 40.01", "keycap", with([](auto& r) { r.size = 40.01; }), false},
             {"size NaN", "keycap", with([](auto& r) { r.size = std::nan(""); }), false},
             {"font of 160 bytes", "keycap", request("A", std::string(160, 'f')), true},
             {"font of 161 bytes", "keycap", request("A", std::string(161, 'f')), false},
             {"font of 54 Vietnamese letters", "keycap", request("A", [] {
                  std::string s;
                  // Each of these letters takes 3 bytes, so 54 of them are 162 bytes, over the
                  // limit of 160. The font name is measured in bytes, unlike the text.
                  for (int i = 0; i < 54; ++i) s += "ệ";
                  return s;
              }()), false},
             {"empty font", "keycap", request("A", ""), true},
             {"slash even with an upload", "keycap", request("A", "a/b", "AAAA"), false},
             {"backslash", "keycap", request("A", "a\\b"), false},
             {"two dots", "keycap", request("A", "a..ttf"), false},
             {"upload of 1,398,104 characters", "keycap", request("A", "x", std::string(1'398'104, 'A')), true},
             {"upload of 1,398,108 characters", "keycap", request("A", "x", std::string(1'398'108, 'A')), false},
         })
        EXPECT_EQ(native_keycap::acceptable(c.product, c.request), c.accepted) << c.name;
}

TEST(CharacterRequestChecks, PackEntryNames) {
    // A name that ends in ttf or otf, in whatever case, is kept as it stands. Anything else gets
    // .ttf appended, including a name with another extension and the empty name.
    for (auto [font, entry] : std::vector<std::pair<std::string, std::string>>{
             {"BeVietnamProBold", "BeVietnamProBold.ttf"},
             {"BeVietnamProBold.ttf", "BeVietnamProBold.ttf"},
             {"Name.TTF", "Name.TTF"},
             {"Name.Otf", "Name.Otf"},
             {"Name.woff", "Name.woff.ttf"},
             {"", ".ttf"},
         })
        EXPECT_EQ(native_keycap::pack_entry_name(font), entry) << font;
}

// Calls the job function directly, without the command table or the slot, so each test chooses
// where resources are found and holds the cancel flag itself.
class CharacterJob : public ::testing::Test {
protected:
    testing_support::TempDir data;
    native_keycap::Places pack_places{data.path(), std::filesystem::path(VARNOK_BINARY_DIR) / "resources"};
    // No pack anywhere: a job that reaches for it fails.
    native_keycap::Places no_pack{data.path(), data.path() / "no-resources"};
    // Shared by all jobs of one test and not reset between them. Once a test raises it, every
    // later job in that test is cancelled, so raising it belongs at the end.
    common::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);

    // Passes no execution context. The charm test, which cancels through one, calls character_job
    // itself.
    fonts::Result<keycap::Output> job(const CharacterRequest& r, const native_keycap::Places& places,
                                      std::string product = "keycap") {
        return native_keycap::character_job(r, product, {"", ""}, places, cancel, nullptr);
    }
    // The placeholder for success differs from every message the tests expect, so an unexpected
    // success shows up in the comparison.
    static std::string error_of(const fonts::Result<keycap::Output>& r) { return r.ok() ? "(built)" : r.error(); }
    // Returns an empty list for a failed job, which hides the reason. That is why the tests print
    // error_of next to it.
    static std::vector<std::string> names(const fonts::Result<keycap::Output>& r) {
        std::vector<std::string> out;
        if (r.ok())
            for (const auto& o : r->objects) out.push_back(o.name);
        return out;
    }
    static std::string upload() {
        return common::base64_encode(testing_support::read_file(testing_support::kBeVietnamBold));
    }
};

TEST_F(CharacterJob, PackFontsBuildOneKeycapPerDistinctCharacter) {
    // The name with and without its extension leads to the same pack entry.
    for (const char* font : {"BeVietnamProBold", "BeVietnamProBold.ttf"}) {
        auto built = job(request("Việt ệệ V", font), pack_places);
        EXPECT_EQ(names(built), (std::vector<std::string>{"V", "i", "ệ", "t"})) << font << error_of(built);
    }
}

TEST_F(CharacterJob, PackLookupsThatFindNothing) {
    // Right prefix and length, but in capitals. The expected message shows that it is treated as
    // an ordinary pack name and not as the identifier of an installed font.
    const std::string upper_system = "system:" + std::string(64, 'A');
    // The message quotes the entry name after the extension rule was applied, not the name that
    // was asked for. The .TTF case also shows that entries are matched with regard to case, since
    // the same name with .ttf exists.
    for (auto [font, entry] : std::vector<std::pair<std::string, std::string>>{
             {"Missing", "Missing.ttf"},
             {"", ".ttf"},
             {"BeVietnamProBold.TTF", "BeVietnamProBold.TTF"},
             {"BeVietnamProBold.woff", "BeVietnamProBold.woff.ttf"},
             {upper_system, upper_system + ".ttf"},
         })
        EXPECT_EQ(error_of(job(request("A", font), pack_places)),
                  "Không tìm thấy font " + entry + " trong gói tài nguyên.")
            << font;
}

TEST_F(CharacterJob, AnUploadIsUsedWithoutLoadingThePack) {
    // Neither name could supply a font here, so a successful build proves that the uploaded bytes
    // were used and the name was not followed.
    for (const std::string& font : {std::string("Missing"), "system:" + std::string(64, 'a')}) {
        auto built = job(request("AĂ", font, upload()), no_pack);
        EXPECT_EQ(names(built), (std::vector<std::string>{"A", "Ă"})) << font << error_of(built);
    }
    // The same without the upload has to reach for the pack, and there is none.
    EXPECT_NE(error_of(job(request("A", "Missing"), no_pack)), "(built)");
}

TEST_F(CharacterJob, UploadDecodingAndSize) {
    // 1,398,100 characters decode to 1,048,575 bytes and the padded last group adds one more,
    // which gives exactly 1 MiB.
    std::string padded = std::string(1'398'100, 'A') + "AA==";  // 1,048,576 zero bytes
    std::string line_break = upload();
    // Base64 wrapped at 76 characters, as in mail, is refused: the decoder doesn't skip white
    // space.
    line_break.insert(76, "\n");
    struct Case {
        const char* name;
        std::string data;
        std::string error;
    };
    // The size is checked again after decoding. 1,398,104 characters without padding are within
    // the limit on the text, but decode to 1,048,578 bytes, two more than allowed.
    for (const Case& c : std::vector<Case>{
             {"line break", line_break, native_keycap::kBadUpload},
             {"not Base64", "@@@@", native_keycap::kBadUpload},
             {"1,398,104 characters without padding", std::string(1'398'104, 'A'), native_keycap::kUploadSize},
             // Accepted as an upload; the zeros are then no font.
             {"exactly 1 MiB", padded, "Không đọc được font TTF/OTF."},
         })
        EXPECT_EQ(error_of(job(request("A", "x", c.data), no_pack)), c.error) << c.name;
}

TEST_F(CharacterJob, OutlineAndBuilderFailuresPassThrough) {
    // Text made only of spaces leaves no character to build, and the job refuses it instead of
    // answering with an empty product.
    EXPECT_EQ(error_of(job(request("   "), pack_places)), "Bộ ký tự không có nội dung.");
    CharacterRequest bad_colour = request();
    bad_colour.base_color = "red";
    EXPECT_EQ(error_of(job(bad_colour, pack_places)), keycap::kBadSettings);
    // A keycap takes no notice of the charm settings.
    CharacterRequest with_charm = request();
    with_charm.charm.dang = "vuong";
    with_charm.charm.lo.d = 0;
    EXPECT_EQ(names(job(with_charm, pack_places)), (std::vector<std::string>{"A", "B"}));
    // Kept last because the flag stays raised. With an upload and no pack to load, reading the
    // outlines is the stage that notices it, hence that stage's message.
    cancel->store(true);
    EXPECT_EQ(error_of(job(request("A", "x", upload()), no_pack)), fonts::kOutlinesCancelled);
}

TEST_F(CharacterJob, CharmProductsBuildOneCharmPerDistinctCharacterWithTheirShape) {
    CharacterRequest r = request("ABA");
    r.charm.dang = "tron";
    // A second way to stop a charm build, separate from the cancel flag: the context goes to the
    // solid operations.
    auto context = std::make_shared<solid::ExecutionContext>();
    auto built = native_keycap::character_job(r, "charm", {"", ""}, pack_places, cancel, context);
    ASSERT_EQ(names(built), (std::vector<std::string>{"A", "B"})) << error_of(built);
    // A disc body is size + 6 across, whatever the letter.
    for (const keycap::Object& object : built->objects) {
        // The first part is the body. Measuring it alone keeps the letter from influencing the
        // width.
        const keycap::Bounds b = keycap::bounds_of({object.parts.front()});
        EXPECT_NEAR(b.max_x - b.min_x, 14, 0.05) << object.name;
        EXPECT_NEAR(b.max_y - b.min_y, 14, 0.05) << object.name;
    }
    // The cancel flag is still false at this point, so the outlines are read normally and the
    // failure can only come from the context, with the charm builder's own message.
    context->cancel();
    EXPECT_EQ(error_of(native_keycap::character_job(r, "charm", {"", ""}, pack_places, cancel, context)),
              charm::kCancelled);
}

TEST_F(CharacterJob, CommandChecksComeBeforeTheSlot) {
    native_keycap::KeycapState state;
    // One character over the text limit. It is combined below with a malformed id, then with an
    // occupied slot, and must win over both.
    CharacterRequest bad = request(std::string(201, 'A'));
    EXPECT_EQ(native_keycap::build_local_character_product(state, {"", ""}, "keycap", bad, "not-a-uuid", pack_places)
                  .error(),
              native_keycap::kBadRequest);
    // The claim stays in this variable until the test ends, so every call from here on finds the
    // slot occupied.
    auto held = native_keycap::claim(state.job, kId);
    ASSERT_TRUE(std::holds_alternative<native_keycap::Claimed>(held));
    EXPECT_EQ(native_keycap::build_local_character_product(state, {"", ""}, "keycap", bad, kId, pack_places).error(),
              native_keycap::kBadRequest);
    // A good request with empty places is told about the resource folder and not that the slot is
    // busy, so the folder is checked before the slot.
    EXPECT_EQ(native_keycap::build_local_character_product(state, {"", ""}, "keycap", request(), kId, {}).error(),
              native_keycap::kNoResourceFolder);
    // With request, id and folder all in order, only the slot is left to refuse the build.
    EXPECT_EQ(
        native_keycap::build_local_character_product(state, {"", ""}, "keycap", request(), kId, pack_places).error(),
        native_keycap::kBusy);
}

}  // namespace
