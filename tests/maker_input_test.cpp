// The Maker request: reading, value resolution against the catalog, the picture-processing
// settings, picture decoding, the cancel check and part names.
#include "common/base64.hpp"
#include "maker/input.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using common::Json;
using maker::input::Request;

// Steps of 7 modulo 256 visit all 256 byte values once in a run of 256, because 7 is odd, so a
// picture of that length carries zero bytes and bytes above 127 too. The run starts 3, 10, 17.
std::string pixels(std::size_t n) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

// Compact and in a fixed key order, because some cases patch the result by position: for an 8 x 8
// picture the width digit is at offset 9 and the height digit at offset 20. The rgba text goes in
// unescaped, so a case can pass a JSON escape through it.
std::string image_json(int width, int height, const std::string& rgba) {
    return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + ",\"rgba\":\"" + rgba + "\"}";
}

// 8 x 8 pixels at four bytes each make the 256 bytes.
const std::string kImage = image_json(8, 8, common::base64_encode(pixels(256)));

// Splices raw text instead of building a Json value, so that a case can express what an object
// value could not hold, such as the same key twice.
std::string with_values(const std::string& values) {
    return "{\"mode\":\"keychain\",\"values\":" + values + ",\"image\":" + kImage + "}";
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Where a request is first refused: while reading, resolving the values, taking the settings, or
// decoding the picture.
enum class Stage { Read, Resolve, Settings, Pixels, None };

struct Case {
    const char* name;
    std::string text;
    Stage stage;
    std::string message;  // empty for Stage::None
};

// The comma expressions store the error text and then yield the stage. A later step runs only if
// the earlier ones passed, so a text with two faults reports the earlier stage. On Stage::None
// message is left as it was, so the caller must pass it in empty.
Stage first_refusal(const std::string& text, std::string& message) {
    auto request = maker::input::read_request_text(text);
    if (!request) return message = request.error(), Stage::Read;
    if (auto v = request->resolved_values(); !v) return message = v.error(), Stage::Resolve;
    if (auto s = request->settings(); !s) return message = s.error(), Stage::Settings;
    if (auto p = request->rgba(); !p) return message = p.error(), Stage::Pixels;
    return Stage::None;
}

// Picture sides are checked before the byte count: 1281 x 8 with only 256 bytes reports
// INVALID_MAKER_IMAGE, while 1280 x 8 with the same bytes gets as far as INVALID_IMAGE_LENGTH,
// since it needs 40960. The 7 x 8 case brings its matching 224 bytes, so that only the width can
// be at fault.
TEST(MakerInput, RequestCasesAreRefusedWithTheirMessages) {
    const std::string good64 = common::base64_encode(pixels(256));
    // 256 bytes end on a full group plus one byte: "...A==" with the unused bits zero. The same
    // text with the last data character moved up by one sets an unused bit.
    std::string loose64 = good64;
    // The last byte is 255 * 7 + 3 = 1788, or 252 modulo 256, binary 11111100. Its top six bits
    // give '/', and the other two with four zero bits give 'A'; moving to 'B' sets the lowest
    // unused bit.
    loose64[loose64.size() - 3] = static_cast<char>(loose64[loose64.size() - 3] + 1);
    // Limits are inclusive: 250 passes for size where 300 fails. Resolution lets smooth 2.5 and k
    // 4.0 through as numbers, and the settings step then insists on integer tokens, so 4.0 is
    // refused though it is whole. When two values are bad, the key first in byte order is named:
    // baseH before size, Zz before zz.
    const std::vector<Case> cases = {
        // reading
        {"only mode and image", "{\"mode\":\"keychain\",\"image\":" + kImage + "}", Stage::None, ""},
        {"missing mode", "{\"image\":" + kImage + "}", Stage::Read, "missing field `mode`"},
        {"missing image", "{\"mode\":\"keychain\"}", Stage::Read, "missing field `image`"},
        {"unknown request key", "{\"mode\":\"keychain\",\"image\":" + kImage + ",\"colour\":1}", Stage::Read,
         "unknown field `colour`, expected one of `mode`, `values`, `image`, `edits`, `layers`, `mesh`, `text`, "
         "`assembly`, `machine`"},
        {"unknown image key", "{\"mode\":\"keychain\",\"image\":{\"width\":8,\"height\":8,\"rgba\":\"\",\"depth\":1}}",
         Stage::Read, "unknown field `depth`, expected one of `width`, `height`, `rgba`"},
        {"duplicate request key", "{\"mode\":\"keychain\",\"mode\":\"lego\",\"image\":" + kImage + "}", Stage::Read,
         "duplicate key \"mode\""},
        {"duplicate value key", with_values("{\"size\":40,\"size\":300}"), Stage::Read, "duplicate key \"size\""},
        {"values null", with_values("null"), Stage::Read, "invalid type: null, expected a map"},
        {"edits null", "{\"mode\":\"keychain\",\"image\":" + kImage + ",\"edits\":null}", Stage::Read,
         "invalid type: null, expected a sequence"},
        {"mode a number", "{\"mode\":3,\"image\":" + kImage + "}", Stage::Read,
         "invalid type: integer, expected a string"},
        {"machine a number", "{\"mode\":\"keychain\",\"image\":" + kImage + ",\"machine\":5}", Stage::Read,
         "invalid type: integer, expected a string"},
        {"width as a float token", "{\"mode\":\"keychain\",\"image\":" + image_json(8, 8, good64).replace(9, 1, "8.0") + "}",
         Stage::Read, "invalid type: float, expected an unsigned 32-bit integer"},
        {"negative height", "{\"mode\":\"keychain\",\"image\":" + image_json(8, -8, good64) + "}", Stage::Read,
         "invalid value: integer `-8`, expected an unsigned 32-bit integer"},
        {"height beyond 32 bits", "{\"mode\":\"keychain\",\"image\":" + image_json(8, 8, good64).replace(20, 1, "4294967296") + "}",
         Stage::Read, "invalid value: integer `4294967296`, expected an unsigned 32-bit integer"},
        {"null script inputs read as none",
         "{\"mode\":\"keychain\",\"image\":" + kImage + ",\"mesh\":null,\"text\":null,\"assembly\":null,\"machine\":null,\"layers\":null}",
         Stage::None, ""},
        // resolution
        {"unknown mode", "{\"mode\":\"cube\",\"image\":" + kImage + "}", Stage::Resolve, "INVALID_MAKER_MODE"},
        {"charmclick resolves", "{\"mode\":\"charmclick\",\"image\":" + kImage + "}", Stage::None, ""},
        {"size above its max", with_values("{\"size\":300}"), Stage::Resolve, "INVALID_MAKER_FIELD: size"},
        {"size below its min", with_values("{\"size\":11.99}"), Stage::Resolve, "INVALID_MAKER_FIELD: size"},
        {"size at both bounds", with_values("{\"size\":250,\"minFeature\":0.2}"), Stage::None, ""},
        {"size as a string", with_values("{\"size\":\"45\"}"), Stage::Resolve, "INVALID_MAKER_FIELD: size"},
        {"res not an option", with_values("{\"res\":\"600\"}"), Stage::Resolve, "INVALID_MAKER_OPTION: res"},
        {"res as a number", with_values("{\"res\":520}"), Stage::Resolve, "INVALID_MAKER_FIELD: res"},
        {"res an option", with_values("{\"res\":\"1280\"}"), Stage::None, ""},
        {"boolean given as a number", with_values("{\"fillHoles\":1}"), Stage::Resolve, "INVALID_MAKER_FIELD: fillHoles"},
        {"file picker has no default", with_values("{\"impFile\":\"x\"}"), Stage::Resolve,
         "UNKNOWN_MAKER_FIELD: impFile"},
        {"unknown value key", with_values("{\"colour\":1}"), Stage::Resolve, "UNKNOWN_MAKER_FIELD: colour"},
        {"two bad keys: the first in byte order", with_values("{\"size\":300,\"baseH\":100}"), Stage::Resolve,
         "INVALID_MAKER_FIELD: baseH"},
        {"capitals sort before small letters", with_values("{\"zz\":1,\"Zz\":1}"), Stage::Resolve,
         "UNKNOWN_MAKER_FIELD: Zz"},
        {"text control max is not enforced", with_values("{\"ccChu\":\"ABCDEFGHIJ\"}"), Stage::None, ""},
        // 100 three-byte characters are 300 bytes but 100 scalar values.
        {"100 characters", with_values("{\"ccChu\":\"" + repeat("ữ", 100) + "\"}"), Stage::None, ""},
        {"101 characters", with_values("{\"ccChu\":\"" + repeat("ữ", 101) + "\"}"), Stage::Resolve,
         "INVALID_MAKER_FIELD: ccChu"},
        // settings
        {"fractional smooth", with_values("{\"smooth\":2.5}"), Stage::Settings, "INVALID_MAKER_FIELD: smooth"},
        {"whole k as a float token", with_values("{\"k\":4.0}"), Stage::Settings, "INVALID_MAKER_FIELD: k"},
        // picture
        {"7 x 8 picture", "{\"mode\":\"keychain\",\"image\":" + image_json(7, 8, common::base64_encode(pixels(224))) + "}",
         Stage::Pixels, "INVALID_MAKER_IMAGE"},
        {"1281 wide picture", "{\"mode\":\"keychain\",\"image\":" + image_json(1281, 8, good64) + "}", Stage::Pixels,
         "INVALID_MAKER_IMAGE"},
        {"1280 x 8 picture, wrong length", "{\"mode\":\"keychain\",\"image\":" + image_json(1280, 8, good64) + "}",
         Stage::Pixels, "INVALID_IMAGE_LENGTH"},
        {"8 x 8 with 252 bytes", "{\"mode\":\"keychain\",\"image\":" + image_json(8, 8, common::base64_encode(pixels(252))) + "}",
         Stage::Pixels, "INVALID_IMAGE_LENGTH"},
        {"unused bits set", "{\"mode\":\"keychain\",\"image\":" + image_json(8, 8, loose64) + "}", Stage::Pixels,
         "INVALID_MAKER_IMAGE"},
        {"padding left out", "{\"mode\":\"keychain\",\"image\":" + image_json(8, 8, good64.substr(0, good64.size() - 2)) + "}",
         Stage::Pixels, "INVALID_MAKER_IMAGE"},
        {"line break inside", "{\"mode\":\"keychain\",\"image\":" + image_json(8, 8, good64.substr(0, 76) + "\\n" + good64.substr(76)) + "}",
         Stage::Pixels, "INVALID_MAKER_IMAGE"},
        {"URL alphabet", "{\"mode\":\"keychain\",\"image\":" + image_json(8, 8, common::base64_encode(std::string(256, '\xfb'))) + "}",
         Stage::None, ""},
    };
    for (const Case& c : cases) {
        std::string message;
        const Stage stage = first_refusal(c.text, message);
        EXPECT_EQ(stage, c.stage) << c.name << ": " << message;
        EXPECT_EQ(message, c.message) << c.name;
    }
    std::string message;
    // Bytes of 0xfb encode to groups of "+/v7", so both characters that differ in the URL-safe
    // alphabet occur. The table accepts the standard spelling; after the swap the same bytes must
    // be refused.
    std::string url = common::base64_encode(std::string(256, '\xfb'));
    for (char& ch : url) ch = ch == '+' ? '-' : ch == '/' ? '_' : ch;
    EXPECT_EQ(first_refusal("{\"mode\":\"keychain\",\"image\":" + image_json(8, 8, url) + "}", message), Stage::Pixels);
}

TEST(MakerInput, DefaultsThenModePresetThenValues) {
    auto request = maker::input::read_request_text(with_values("{\"size\":60,\"k\":6}"));
    ASSERT_TRUE(request);
    auto resolved = request->resolved_values();
    ASSERT_TRUE(resolved) << resolved.error();
    // A copy, so the overlay below works on its own object. The layers are written in the order
    // under test, the later one winning.
    Json expected = maker::input::catalog().at("V");
    for (const auto& [key, value] : maker::input::catalog().at("MODEPRESET").at("keychain").items()) expected[key] = value;
    expected["size"] = 60;
    expected["k"] = 6;
    EXPECT_EQ(*resolved, expected);
    // The 179 controls counted in DefaultsMatchTheControls, less the three without a default; a
    // preset or request value replaces a key and must not add one.
    EXPECT_EQ(resolved->size(), 176u);
    // The keychain preset sets baseH 2.4 over the same default and size 45 under the value 60.
    EXPECT_EQ(resolved->at("outline"), "silhouette");
}

TEST(MakerInput, SettingsDivideBeforeMultiplying) {
    auto request = maker::input::read_request_text(with_values("{\"eps\":35,\"tension\":65,\"minA\":7.5,\"k\":9}"));
    ASSERT_TRUE(request);
    auto s = request->settings();
    ASSERT_TRUE(s) << s.error();
    // The comparison is exact because the order of operations shows only in the last digits: in
    // doubles 0.35 * 3 is 1.0499999999999998, while 105 / 100 is 1.05.
    EXPECT_EQ(s->eps, 1.0499999999999998);
    EXPECT_EQ(s->tension, 0.9099999999999999);
    EXPECT_NE(s->eps, 1.05);
    EXPECT_EQ(s->k, 9u);
    // The request names neither denoise nor smooth, so these two show catalog values passing
    // through.
    EXPECT_EQ(s->denoise, 1u);
    EXPECT_EQ(s->smooth, 3u);
    EXPECT_EQ(s->minA, 7.5);
}

TEST(MakerInput, PicturePixelsAreTheDecodedBytes) {
    auto request = maker::input::read_request_text(with_values("{}"));
    ASSERT_TRUE(request);
    auto bytes = request->rgba();
    ASSERT_TRUE(bytes) << bytes.error();
    // std::string compares by length, so the zero byte in the pattern does not cut the check
    // short.
    EXPECT_EQ(*bytes, pixels(256));
}

TEST(MakerInput, WrittenBackWithAllNineKeys) {
    auto request = maker::input::read_request_text(
        "{\"mode\":\"lego\",\"image\":" + kImage + ",\"text\":{\"s\":\"A\"},\"mesh\":null,\"layers\":{\"a\":1}}");
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->mesh.has_value());
    ASSERT_TRUE(request->text.has_value());
    const Json out = request->to_json();
    // The request named five keys; the other four are written too, values as an empty object,
    // edits as an empty array, assembly and machine as null. An optional part without content
    // becomes null and is not dropped, and reading accepts that null again.
    EXPECT_EQ(out.size(), 9u);
    EXPECT_EQ(out.at("values"), Json::object());
    EXPECT_EQ(out.at("edits"), Json::array());
    EXPECT_EQ(out.at("layers"), Json::parse("{\"a\":1}"));
    EXPECT_TRUE(out.at("mesh").is_null());
    EXPECT_TRUE(out.at("assembly").is_null());
    EXPECT_TRUE(out.at("machine").is_null());
    EXPECT_EQ(out.at("text"), Json::parse("{\"s\":\"A\"}"));
    // Read back, it is the same request.
    auto again = maker::input::read_request(out);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->to_json(), out);
}

TEST(MakerCatalog, DefaultsMatchTheControls) {
    const Json& catalog = maker::input::catalog();
    std::vector<std::string> keys;
    for (const auto& [key, value] : catalog.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"MODENAME", "MODEPRESET", "PARTNICE", "PRESETS", "SPEC", "V"}));
    const Json& defaults = catalog.at("V");
    std::size_t controls = 0, with_default = 0;
    for (const Json& entry : catalog.at("SPEC")) {
        if (!entry.contains("id")) continue;
        ++controls;
        const std::string id = entry.at("id");
        // These three are the exceptions: they must be missing from V, and a request that sets
        // impFile is refused as an unknown field.
        if (id == "impFile" || id == "impApply" || id == "impApply2") {
            EXPECT_FALSE(defaults.contains(id)) << id;
            continue;
        }
        ++with_default;
        ASSERT_TRUE(defaults.contains(id)) << id;
        // Same value and the same JSON type: 1 and 1.0 are not the same default.
        EXPECT_EQ(defaults.at(id), entry.at("v")) << id;
        EXPECT_EQ(defaults.at(id).type(), entry.at("v").type()) << id;
    }
    EXPECT_EQ(controls, 179u);
    // Together with the lookups above, equal counts mean that V holds no key without a control,
    // provided the ids are distinct.
    EXPECT_EQ(with_default, defaults.size());
}

TEST(MakerCatalog, EveryModePresetAndEveryPresetResolvesInItsMode) {
    const Json& catalog = maker::input::catalog();
    EXPECT_EQ(catalog.at("MODENAME").size(), 7u);
    for (const auto& [mode, preset] : catalog.at("MODEPRESET").items()) {
        EXPECT_TRUE(catalog.at("MODENAME").contains(mode)) << mode;
        // Filled in directly, without the reader or a picture, as resolving needs only the mode
        // and the values.
        Request r;
        r.mode = mode;
        r.values = preset;
        auto resolved = r.resolved_values();
        // error() belongs to a failed result; gtest evaluates the streamed text only when the
        // check fails, so a passing preset does not reach it.
        EXPECT_TRUE(resolved) << mode << ": " << resolved.error();
    }
    for (const Json& preset : catalog.at("PRESETS")) {
        Request r;
        r.mode = preset.at("m");
        r.values = preset.at("v");
        auto resolved = r.resolved_values();
        EXPECT_TRUE(resolved) << preset.at("nm") << ": " << resolved.error();
        // Settings are taken as well because resolving alone accepts fractions, such as smooth
        // 2.5, that this step refuses.
        auto settings = r.settings();
        EXPECT_TRUE(settings) << preset.at("nm") << ": " << settings.error();
    }
}

TEST(MakerCatalog, PartNames) {
    struct Row {
        const char* id;
        const char* name;
    };
    // An id without a name of its own comes back unchanged, and so does an empty one.
    for (const Row& row : {Row{"Chu-de", "Chữ — đế đỡ"}, Row{"De", "Đế / thân"}, Row{"Keycap-chu", "Keycap — chữ nổi"},
                           Row{"Mau-2-1", "Mau-2-1"}, Row{"", ""}})
        EXPECT_EQ(maker::input::part_name(row.id), row.name) << row.id;
}

TEST(MakerInput, CancelCheck) {
    // A null flag means that nothing can cancel the work, so check reports nothing. With a flag,
    // the answer follows its current value: after store(true) the same pointer yields the message.
    EXPECT_FALSE(maker::input::check(nullptr));
    auto flag = std::make_shared<std::atomic<bool>>(false);
    EXPECT_FALSE(maker::input::check(flag));
    flag->store(true);
    EXPECT_EQ(maker::input::check(flag), std::optional<std::string>("Đã hủy dựng Maker."));
}

}  // namespace
