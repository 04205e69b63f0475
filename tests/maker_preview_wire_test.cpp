// The Maker preview message, written natively and read back by an independent reader
// (tests/support/kvrm_reader.py) that checks the layout, the padding, the floats and the hash.
#include "common/json.hpp"
#include "maker/preview_wire.hpp"
#include "native_maker/preview.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using common::Json;
using maker::products::Output;
using maker::products::Part;

// Built from the source directory, so the tests find the reader whatever directory they run in.
const std::string kReader = std::string(VARNOK_SOURCE_DIR) + "/tests/support/kvrm_reader.py";

std::vector<float> floats(std::size_t n, float start = 0.5f) {
    std::vector<float> xs(n);
    for (std::size_t i = 0; i < n; ++i) xs[i] = start + static_cast<float>(i) * 0.25f;
    return xs;
}

// Here n counts floats, not triangles: a triangle takes nine, so 9 makes one triangle and 10 a
// broken part. A part without a role shows "role":null in the header.
Part part(const char* name, std::size_t n, std::optional<std::string> role = std::nullopt) {
    return Part{name, "#a0b1c2", floats(n), std::move(role)};
}

// Wraps a product in the answer the writer takes, with a fixed picture and palette. The check and
// assembly values are left unset and come out as null. The palette's keys are out of order here,
// and the header test expects them sorted.
native_maker::Output result(Output product) {
    native_maker::Output r;
    r.output = std::move(product);
    r.preview = {2, 8, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+Pw=="};
    r.palette = Json::parse(R"([{"r":1,"g":2,"b":3,"n":5,"hex":"#010203"}])");
    return r;
}

// The reader's verdict on a message: its JSON summary, or nothing when it refused the message.
std::optional<Json> read_back(const std::string& message) {
    // Each call has its own directory, so messages read within one test cannot overwrite one
    // another.
    testing_support::TempDir dir;
    const auto file = dir.path() / "message.kvrm";
    testing_support::write_file(file, message);
    auto out = test_support::run_capture({"/usr/bin/python3", kReader, file.string()});
    if (!out) return std::nullopt;
    return Json::parse(*out);
}

// Reads the little-endian length in bytes 4 to 7, highest byte first: 2d 01 00 00 gives 0x12d, or
// 301. The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended into the
// higher bits. The message must hold at least eight bytes.
std::uint32_t header_length(const std::string& message) {
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(message[4 + i]);
    return n;
}

// The header text starts right after the four magic bytes and the four length bytes.
std::string header_of(const std::string& message) { return message.substr(8, header_length(message)); }

TEST(MakerPreviewWire, HeaderIsCompactSortedAndFloatsFollowAligned) {
    Output product{{part("De", 9, "base"), part("Mau-1", 18)}, {1.5, 2, 0.25}, {"Cảnh báo"}};
    const native_maker::Output r = result(product);
    // Passing the picture's own hash as the known one makes the writer omit the picture, so the
    // whole header can be compared with a literal.
    const std::string hash = maker::preview_wire::preview_hash(2, 8, r.preview.rgba);
    auto message = native_maker::preview_response(r, hash);
    ASSERT_TRUE(message) << message.error();
    EXPECT_EQ(header_of(*message),
              R"({"assembly":null,"check":null,"measurements":{"cao":2.0,"day":0.25,"rong":1.5},)"
              R"("palette":[{"b":3,"g":2,"hex":"#010203","n":5,"r":1}],)"
              R"("parts":[{"color":"#a0b1c2","name":"De","role":"base"},{"color":"#a0b1c2","name":"Mau-1","role":null}],)"
              R"("previewHash":")" + hash + R"(","triangleCounts":[9,18],"warnings":["Cảnh báo"]})");
    // Rounds the end of the header up to a multiple of four: a header of 301 bytes ends at 309 and
    // the floats start at 312.
    const std::size_t data = (8 + header_length(*message) + 3) / 4 * 4;
    // 9 + 18 floats of four bytes each make 108, with nothing after them.
    ASSERT_EQ(message->size(), data + 108);
    // The floats, part after part, as little-endian IEEE 754 single precision.
    std::vector<float> expected = floats(9);
    // The second part starts again at 0.5, so a writer that mixed up the parts or their order
    // would be noticed.
    for (float x : floats(18)) expected.push_back(x);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::uint32_t bits = 0;
        // Shifting the bytes together reads them as little-endian on any host; copying them
        // straight into a float would follow the host's own order.
        for (int b = 3; b >= 0; --b) bits = (bits << 8) | static_cast<unsigned char>((*message)[data + 4 * i + b]);
        float x;
        std::memcpy(&x, &bits, 4);
        EXPECT_EQ(x, expected[i]) << i;
    }
    auto verdict = read_back(*message);
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->at("triangleCounts"), Json::parse("[9,18]"));
    EXPECT_FALSE(verdict->at("hasPreview").get<bool>());
}

TEST(MakerPreviewWire, PaddingOfEveryLengthIsZeroBytes) {
    std::set<std::size_t> seen;
    // Each extra letter in the warning makes the header one byte longer, so four lengths in a row
    // meet all four paddings, whichever comes first.
    for (int extra = 0; extra < 4; ++extra) {
        Output product{{part("De", 9)}, {}, {std::string(static_cast<std::size_t>(extra), 'x')}};
        auto message = native_maker::preview_response(result(product), std::nullopt);
        ASSERT_TRUE(message) << message.error();
        // The outer remainder turns 4 into 0 for a header that already ends on a boundary. A
        // header of 301 bytes gives 309 % 4 = 1 and so three bytes of padding.
        const std::size_t padding = (4 - (8 + header_length(*message)) % 4) % 4;
        seen.insert(padding);
        auto verdict = read_back(*message);
        ASSERT_TRUE(verdict) << "padding " << padding;
        EXPECT_EQ(verdict->at("padding"), padding);
        EXPECT_EQ(verdict->at("dataOffset").get<std::size_t>() % 4, 0u);
        EXPECT_TRUE(verdict->at("hasPreview").get<bool>());
    }
    EXPECT_EQ(seen, (std::set<std::size_t>{0, 1, 2, 3}));
}

TEST(MakerPreviewWire, KnownPreviewLeavesThePictureOut) {
    const native_maker::Output r = result(Output{{part("De", 9)}, {}, {}});
    const std::string hash = maker::preview_wire::preview_hash(r.preview.width, r.preview.height, r.preview.rgba);
    std::string one_digit = hash;
    // The altered text is still a hash of the right length and alphabet, so only a full comparison
    // tells it apart.
    one_digit[10] = one_digit[10] == '0' ? '1' : '0';
    std::string upper = hash;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A hash made of decimal digits alone would have no upper-case form, and that row would then
    // test nothing new.
    ASSERT_NE(upper, hash);
    struct Row {
        const char* name;
        std::optional<std::string> known;
        bool has_preview;
    };
    // Only the exact hash drops the picture. An empty or differently cased hash counts as unknown
    // and costs a resend, not an error.
    for (const Row& row : {Row{"absent", std::nullopt, true}, Row{"equal", hash, false},
                           Row{"one digit changed", one_digit, true}, Row{"upper case", upper, true},
                           Row{"empty", std::string(), true}}) {
        auto message = native_maker::preview_response(r, row.known);
        ASSERT_TRUE(message) << row.name;
        const Json header = Json::parse(header_of(*message));
        EXPECT_EQ(header.contains("preview"), row.has_preview) << row.name;
        // The hash is sent whether or not the picture is.
        EXPECT_EQ(header.at("previewHash"), hash) << row.name;
        if (row.has_preview) {
            EXPECT_EQ(header.at("preview"), Json::parse(R"({"width":2,"height":8,"rgba":")" + r.preview.rgba + "\"}"));
        }
        auto verdict = read_back(*message);  // checks the hash against the picture when it is there
        ASSERT_TRUE(verdict) << row.name;
    }
}

TEST(MakerPreviewWire, HashCoversTheSizeAndTheTextAsItStands) {
    const std::string rgba(128, 'A');
    EXPECT_EQ(maker::preview_wire::preview_hash(4, 4, rgba), maker::preview_wire::preview_hash(4, 4, rgba));
    // Both sizes cover 16 pixels and share the same text, so only the width and height can make
    // the hashes differ.
    EXPECT_NE(maker::preview_wire::preview_hash(2, 8, rgba), maker::preview_wire::preview_hash(4, 4, rgba));
    // One trailing newline changes the hash: the text is hashed as it stands, not decoded or
    // trimmed first.
    EXPECT_NE(maker::preview_wire::preview_hash(4, 4, rgba), maker::preview_wire::preview_hash(4, 4, rgba + "\n"));
}

TEST(MakerPreviewWire, EmptyProductEndsAfterThePadding) {
    auto message = native_maker::preview_response(result(Output{}), std::nullopt);
    ASSERT_TRUE(message) << message.error();
    // With no parts there are no floats, yet the padding after the header is still written.
    EXPECT_EQ(message->size(), (8 + header_length(*message) + 3) / 4 * 4);
    const Json header = Json::parse(header_of(*message));
    EXPECT_EQ(header.at("parts"), Json::array());
    EXPECT_EQ(header.at("triangleCounts"), Json::array());
    EXPECT_EQ(header.at("measurements"), Json::parse(R"({"rong":0,"cao":0,"day":0})"));
    EXPECT_TRUE(read_back(*message));
}

TEST(MakerPreviewWire, ScriptValuesPassThrough) {
    native_maker::Output r = result(Output{{part("De", 9)}, {}, {}});
    // The keys are out of order at both levels, because sorting has to reach objects nested inside
    // arrays too.
    r.check = Json::parse(R"({"z":1,"a":[{"y":2,"b":3}]})");
    r.assembly = Json::parse("[1,2]");
    auto message = native_maker::preview_response(r, std::nullopt);
    ASSERT_TRUE(message);
    const std::string header = header_of(*message);
    EXPECT_NE(header.find(R"("assembly":[1,2],"check":{"a":[{"b":3,"y":2}],"z":1})"), std::string::npos) << header;
    EXPECT_TRUE(read_back(*message));
}

TEST(MakerPreviewWire, RefusalsOfTheWriter) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto with = [](std::vector<Part> parts) { return Output{std::move(parts), {}, {}}; };
    Part bad_nan = part("De", 9);
    bad_nan.triangles[4] = nan;
    Part bad_inf = part("De", 18);
    // The bad value is the last float of the second triangle, so a scan that stopped early would
    // miss it.
    bad_inf.triangles[17] = -inf;
    Part bad_text = part("De", 9);
    // The bytes ff and fe occur nowhere in valid UTF-8, so this name cannot be written as JSON
    // text.
    bad_text.name = "\xff\xfe";
    Output nan_size = with({part("De", 9)});
    nan_size.measurements.day = std::nan("");
    struct Row {
        const char* name;
        Output output;
        Json header;
        std::string error;  // empty: accepted
    };
    // The triangle limit applies to the sum over all parts: 4,499,991 + 9 floats are 500,000
    // triangles and pass, while 4,500,000 + 9 are one too many although neither part exceeds the
    // limit by itself.
    const std::vector<Row> rows = {
        {"header not an object", with({part("De", 9)}), Json::array(), "INVALID_MAKER_PREVIEW"},
        {"part without floats", with({part("De", 9), part("Vay", 0)}), Json::object(), "INVALID_MAKER_PREVIEW"},
        {"ten floats", with({part("De", 10)}), Json::object(), "INVALID_MAKER_PREVIEW"},
        {"a NaN coordinate", with({bad_nan}), Json::object(), "INVALID_MAKER_PREVIEW"},
        {"an infinite coordinate", with({bad_inf}), Json::object(), "INVALID_MAKER_PREVIEW"},
        {"text that is not UTF-8", with({bad_text}), Json::object(), "INVALID_MAKER_PREVIEW"},
        {"a size that is not a number", nan_size, Json::object(), "INVALID_MAKER_PREVIEW"},
        {"500,000 triangles", with({part("De", 4'499'991), part("Vay", 9)}), Json::object(), ""},
        {"500,001 triangles", with({part("De", 4'500'000), part("Vay", 9)}), Json::object(), "INVALID_MAKER_PREVIEW"},
    };
    for (const Row& row : rows) {
        // Calls the encoder directly, since a row has to supply its own header, even one that is
        // not an object.
        auto message = maker::preview_wire::encode_preview(row.output, row.header);
        if (row.error.empty()) {
            ASSERT_TRUE(message) << row.name << ": " << message.error();
            EXPECT_LE(header_length(*message), 16'777'216u) << row.name;
        } else {
            ASSERT_FALSE(message) << row.name;
            EXPECT_EQ(message.error(), row.error) << row.name;
        }
    }
    // The header may be 16 MiB long exactly, not one byte more.
    // A build's header (the reader wants every key), its length made up by one long key.
    const auto header = [](std::size_t filler) {
        return Json{{"assembly", nullptr}, {"check", nullptr}, {"palette", Json::array()},
                    {"previewHash", std::string(64, '0')}, {"x", std::string(filler, 'a')}};
    };
    auto bare = maker::preview_wire::encode_preview(Output{}, header(0));
    ASSERT_TRUE(bare);
    // Each filler letter adds exactly one byte to the header, so the space left over by the bare
    // header is the filler that reaches the limit. If the bare header took 200 bytes, the filler
    // would be 16,777,016.
    const std::size_t room = 16'777'216 - header_length(*bare);
    auto full = maker::preview_wire::encode_preview(Output{}, header(room));
    ASSERT_TRUE(full);
    EXPECT_EQ(header_length(*full), 16'777'216u);
    EXPECT_TRUE(read_back(*full));
    auto over = maker::preview_wire::encode_preview(Output{}, header(room + 1));
    ASSERT_FALSE(over);
    // Too long a header has its own error code, apart from the one for invalid content.
    EXPECT_EQ(over.error(), "MAKER_PREVIEW_LIMIT");
}

// The reader must refuse what a faulty writer could produce, or the tests above would prove little.
TEST(MakerPreviewWire, ReaderRefusesDamagedMessages) {
    std::string good;
    // The padding row needs a padding byte to damage, so this looks for a message that has one. If
    // the first header ends on a boundary, one more letter moves the second off it.
    for (int extra = 0; extra < 4 && good.empty(); ++extra) {
        auto message = native_maker::preview_response(
            result(Output{{part("De", 9)}, {}, {std::string(static_cast<std::size_t>(extra), 'x')}}), std::nullopt);
        ASSERT_TRUE(message);
        if ((8 + header_length(*message)) % 4 != 0) good = *message;
    }
    ASSERT_FALSE(good.empty());
    // The undamaged message must be accepted first; otherwise the refusals below could have some
    // other cause.
    ASSERT_TRUE(read_back(good));
    const std::size_t length = header_length(good);
    const std::size_t data = (8 + length + 3) / 4 * 4;
    // The searched text is 15 characters long, so this is the position of the first digit of the
    // hash.
    const std::size_t hash_at = good.find("\"previewHash\":\"") + 15;
    struct Row {
        const char* name;
        std::function<void(std::string&)> damage;
    };
    // Each row breaks one rule and leaves the rest of the message as it was. The bytes 00 00 c0 7f
    // are a little-endian NaN, put in place of the third float. The hash row works because the
    // message carries its picture, from which the reader can compute the hash again.
    const std::vector<Row> rows = {
        {"magic", [](std::string& m) { m[3] = 'N'; }},
        {"header length", [](std::string& m) { m[4] = static_cast<char>(m[4] + 4); }},
        {"padding not zero", [&](std::string& m) { m[8 + length] = 1; }},
        {"a byte too many", [](std::string& m) { m.push_back(0); }},
        {"a byte too few", [](std::string& m) { m.pop_back(); }},
        {"a NaN float", [&](std::string& m) { std::memcpy(&m[data + 8], "\x00\x00\xc0\x7f", 4); }},
        {"hash not the picture's", [&](std::string& m) { m[hash_at] = m[hash_at] == 'a' ? 'b' : 'a'; }},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row keeps one kind of damage from hiding the next.
        std::string damaged = good;
        row.damage(damaged);
        EXPECT_FALSE(read_back(damaged)) << row.name;
    }
}

}  // namespace
