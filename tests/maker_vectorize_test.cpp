/*
 * Checks the path from an RGBA picture to a vectorised snapshot, and the caches that let a later
 * build skip parts of that path. Pictures are drawn from a seed, so a test can make the same
 * pixels again and compare results by file bytes, digest or snapshot pointer. The session tests
 * follow one cached entry through hits, replacement, cancellation and release. The build test goes
 * through MakerState and holds each answer against that of a fresh state. Steps inside a session
 * test share one cache and run in order, so moving one changes what the next should find.
 */
#include "maker/session.hpp"
#include "maker/vectorize.hpp"

#include "../tools/png_image.hpp"
#include "common/base64.hpp"
#include "common/json.hpp"
#include "native_maker/jobs.hpp"
#include "native_maker/state.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using maker::vectorize::Input;
using maker::vectorize::Snapshot;

// Soft gradients, a disc with a hole, a dark corner, noise and a transparent margin.
Input picture(std::uint32_t w, std::uint32_t h, unsigned seed, bool margin = true) {
    Input in;
    in.picture = {w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
    // The generator is seeded per call and noise is drawn in a fixed order, three values a pixel,
    // so equal arguments give equal bytes. The cache tests rely on this.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-10, 10);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // The multiplication comes before the integer division; x / w alone would be 0
            // everywhere. With w = 120, x = 60 gives red 40 + 9000 / 120 = 115.
            int r = static_cast<int>(40 + 150 * x / w), g = static_cast<int>(60 + 120 * y / h), b = 120;
            const double dx = x - w * 0.45, dy = y - h * 0.5, d2 = dx * dx + dy * dy;
            // Both radii follow the width: for w = 120 the disc reaches 30 pixels from its centre
            // and the hole 9.6.
            if (d2 < (w * 0.25) * (w * 0.25) && d2 > (w * 0.08) * (w * 0.08)) r = 230, g = 200, b = 40;
            if (x > w * 0.75 && y > h * 0.7) r = 20, g = 20, b = 30;
            std::uint8_t* p = &in.picture.rgba[(std::size_t{y} * w + x) * 4];
            // The base colours lie between 20 and 230, so noise gives 10 to 240 and the clamp
            // matters only if those colours are changed.
            auto c = [&](int v) { return static_cast<std::uint8_t>(std::clamp(v + noise(random), 0, 255)); };
            p[0] = c(r), p[1] = c(g), p[2] = c(b);
            // The margin is the left three columns and the top two rows. Only alpha is cleared
            // there; the noisy colour bytes stay underneath.
            p[3] = margin && (x < 3 || y < 2) ? 0 : 255;
        }
    return in;
}

// The dev tool's preview must equal a picture painted by numpy from its own label and palette
// files (ImageMagick's absolute-error count 0); a request file gives what the PNG gives.
TEST(MakerVectorize, PreviewEqualsThePictureOfItsLabelsAndPalette) {
    testing_support::TempDir dir;
    const Input in = picture(120, 90, 4);
    testing_support::write_file(dir / "in.png", tools_png::encode(in.picture.width, in.picture.height, in.picture.rgba));
    // The k of 5 must match the one in the request below, or the files of the two runs could not
    // be compared.
    ASSERT_TRUE(test_support::run_capture({VARNOK_MAKER_VECTORIZE, "--k", "5", (dir / "in.png").string(), (dir / "png").string()}));
    auto ae = test_support::run_capture({"/usr/bin/python3", VARNOK_SOURCE_DIR "/tests/support/maker_oracle.py", "paint",
                                         (dir / "png/labels.pgm").string(), (dir / "png/palette.json").string(),
                                         (dir / "png/preview.png").string()});
    ASSERT_TRUE(ae) << "the painting oracle did not run";
    EXPECT_EQ(*ae, "0\n");

    // The request repeats the pixels, the size and k of the PNG run and leaves other settings at
    // their defaults, so palette and labels must agree byte for byte.
    const std::string bytes(in.picture.rgba.begin(), in.picture.rgba.end());
    const common::Json request = {{"mode", "keychain"},
                                  {"values", {{"k", 5}}},
                                  {"image", {{"width", 120}, {"height", 90}, {"rgba", common::base64_encode(bytes)}}}};
    testing_support::write_file(dir / "request.json", request.dump());
    ASSERT_TRUE(test_support::run_capture({VARNOK_MAKER_VECTORIZE, (dir / "request.json").string(), (dir / "req").string()}));
    EXPECT_EQ(test_support::read_file((dir / "req/palette.json").string()), test_support::read_file((dir / "png/palette.json").string()));
    EXPECT_EQ(test_support::read_file((dir / "req/labels.pgm").string()), test_support::read_file((dir / "png/labels.pgm").string()));
    // A request's edits are replayed on the vectorised labels: a frame keeping a rectangle clears
    // everything around it and leaves the rest as it was.
    common::Json framed = request;
    framed["edits"] = common::Json::parse(R"([{"cmd":"frame","box":[10,10,50,40],"shape":"rect","mode":"keep","cut":1}])");
    testing_support::write_file(dir / "framed.json", framed.dump());
    ASSERT_TRUE(test_support::run_capture({VARNOK_MAKER_VECTORIZE, (dir / "framed.json").string(), (dir / "framed").string()}));
    const auto plain = test_support::read_file((dir / "png/labels.pgm").string());
    const auto cut = test_support::read_file((dir / "framed/labels.pgm").string());
    ASSERT_EQ(cut.size(), plain.size());
    // The label file ends in one byte per pixel, so what precedes the last 120 * 90 = 10800 bytes
    // is the header. The size check above makes this offset fit both files.
    const std::size_t header = plain.size() - 120 * 90;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < 120 * 90; ++i) {
        const std::size_t x = i % 120, y = i / 120;
        // The box reads as left, top, right, bottom with the right and bottom edges left out: x =
        // 49 is kept and x = 50 is cleared.
        const bool inside = x >= 10 && x < 50 && y >= 10 && y < 40;
        EXPECT_EQ(cut[header + i], inside ? plain[header + i] : 0) << x << ", " << y;
        kept += inside && cut[header + i] != 0;
    }
    // The box covers 40 * 30 = 1200 pixels. Asking for more than 1000 with a label other than 0
    // keeps the comparison above from passing on a file of zeros.
    EXPECT_GT(kept, 1000u);

    const auto palette = common::Json::parse(test_support::read_file((dir / "png/palette.json").string()));
    EXPECT_EQ(palette["transparent"], true);
    // The picture has its transparent margin here, so no palette colour is the background and -1
    // is written. The opaque picture in the next test must give an index of 0 or more.
    EXPECT_EQ(palette["background"], -1);
    const auto svg = test_support::read_file((dir / "png/regions.svg").string());
    // The even-odd rule lets an inner outline of a path cut a hole, as the disc in the picture
    // needs.
    EXPECT_NE(std::string(svg.begin(), svg.end()).find("fill-rule=\"evenodd\""), std::string::npos);
}

TEST(MakerVectorize, SnapshotHoldsRegionsPerPaletteColour) {
    // The margin is switched off, so the snapshot must be opaque and name a palette colour as its
    // background.
    auto s = maker::vectorize::vectorize(picture(96, 72, 2, false), nullptr);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->width, 96u);
    EXPECT_EQ(s->height, 72u);
    EXPECT_FALSE(s->transparent);
    EXPECT_GE(s->background, 0);
    // This has to stop the test on failure, because the loop uses one index for both the palette
    // and the regions.
    ASSERT_EQ(s->regions.size(), s->palette.size());
    // Each colour's regions cover about its pixel count (the outlines cut pixel corners).
    for (std::size_t c = 0; c < s->palette.size(); ++c) {
        double area = 0;
        // Hole areas are added, not subtracted: the sum counts on signed areas, where a hole has
        // the opposite sign to its outer ring.
        for (const auto& r : s->regions[c]) {
            area += maker::contours::area(r.outer);
            for (const auto& h : r.holes) area += maker::contours::area(h);
        }
        // The tolerance is a tenth of the pixel count plus 30, so a colour of 1000 pixels may be
        // off by 130. The fixed part keeps colours with few pixels from failing on cut corners
        // alone.
        EXPECT_NEAR(area, static_cast<double>(s->palette[c].n), 0.1 * static_cast<double>(s->palette[c].n) + 30) << "colour " << c;
    }
    // The flag is set before the call, so the cancel does not depend on timing. A null flag, as in
    // the first call, means the run can't be cancelled.
    auto flag = std::make_shared<std::atomic<bool>>(true);
    auto cancelled = maker::vectorize::vectorize(picture(96, 72, 2), flag);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "Đã hủy dựng Maker.");
}

TEST(MakerVectorize, PreviewColoursAndRefusals) {
    Snapshot s;
    s.width = 8, s.height = 8;
    s.labels.assign(64, 1);
    // Label -1 marks a transparent pixel. The preview must turn it into four zero bytes, and the
    // label 1 after it into the second palette colour with alpha 255.
    s.labels[0] = -1;
    s.palette = {{1, 2, 3, 1, "#010203"}, {250, 128, 0, 63, "#fa8000"}};
    auto rgba = Snapshot::preview(s, nullptr);
    ASSERT_TRUE(rgba);
    ASSERT_EQ(rgba->size(), 256u);
    EXPECT_EQ(std::vector<std::uint8_t>(rgba->begin(), rgba->begin() + 8), (std::vector<std::uint8_t>{0, 0, 0, 0, 250, 128, 0, 255}));

    struct Case {
        const char* name;
        std::uint32_t width, height;
        std::size_t labels;
        std::int16_t bad_label;
    };
    // Each row breaks one rule and keeps the others. Width 7 still comes with 7 * 8 = 56 labels,
    // so only the side length can be the cause. The palette has two colours, so labels run from -1
    // to 1, and both 2 and -2 fall just outside.
    for (const Case& c : std::vector<Case>{{"width 7", 7, 8, 56, 0},
                                           {"height 1281", 8, 1281, 8 * 1281, 0},
                                           {"label count", 8, 8, 63, 0},
                                           {"label equal to the palette length", 8, 8, 64, 2},
                                           {"label below -1", 8, 8, 64, -2}}) {
        Snapshot bad = s;
        bad.width = c.width, bad.height = c.height;
        bad.labels.assign(c.labels, 0);
        // The bad label goes in the last place, so a check that stops early would miss it.
        bad.labels.back() = c.bad_label;
        auto r = Snapshot::preview(bad, nullptr);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), "INVALID_MAKER_SNAPSHOT") << c.name;
    }
    Snapshot large;
    // 1280 is the longest side accepted, as 1281 is refused above. The result is 1280 * 1280 * 4 =
    // 6,553,600 bytes.
    large.width = large.height = 1280;
    large.labels.assign(1280 * 1280, 0);
    large.palette = {{9, 9, 9, 1280 * 1280, "#090909"}};
    auto big = Snapshot::preview(large, nullptr);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), 6'553'600u);
}

const std::string kKeyA(64, 'a'), kKeyB(64, 'b');

TEST(MakerSession, DigestCoversKeySizeSettingsAndPixels) {
    const Input base = picture(16, 12, 1);
    const auto reference = maker::session::digest_of(kKeyA, base);
    EXPECT_EQ(maker::session::digest_of(kKeyA, base), reference);
    // The scope key is passed beside the input because it is not part of it. Lambdas without
    // captures convert to this plain function pointer.
    struct Change {
        const char* name;
        void (*apply)(Input&, std::string&);
    };
    // Each change must differ from the default it replaces, or the digest would rightly stay
    // equal. Byte 100 belongs to pixel 25, at x = 9, y = 1 of a 16 pixel wide picture. That lies
    // in the transparent margin, so even colour bytes under alpha 0 count. Swapping the sides
    // leaves the bytes alone, so only the recorded size can change the digest.
    const std::vector<Change> changes = {
        {"scope key", [](Input&, std::string& key) { key = kKeyB; }},
        {"k", [](Input& in, std::string&) { in.settings.k = 5; }},
        {"denoise", [](Input& in, std::string&) { in.settings.denoise = 2; }},
        {"smooth", [](Input& in, std::string&) { in.settings.smooth = 2; }},
        {"minA", [](Input& in, std::string&) { in.settings.min_area = 5.5; }},
        // The division comes first: 35 / 100 * 3 and 35 * 3 / 100 differ in their last bit.
        {"eps", [](Input& in, std::string&) { in.settings.eps = 35.0 * 3 / 100; }},
        {"tension", [](Input& in, std::string&) { in.settings.tension = 65.0 * 1.4 / 100; }},
        {"one pixel byte", [](Input& in, std::string&) { in.picture.rgba[100] ^= 1; }},
        {"width and height swapped", [](Input& in, std::string&) { std::swap(in.picture.width, in.picture.height); }},
    };
    for (const Change& c : changes) {
        Input in = base;
        std::string key = kKeyA;
        c.apply(in, key);
        EXPECT_NE(maker::session::digest_of(key, in), reference) << c.name;
    }
}

TEST(MakerSession, HitsMissesBudgetCancelAndRelease) {
    // The session keeps at most one entry. Each step below starts from the entry that the step
    // before left.
    maker::session::Session session(native_maker::kVectoriseBudget);
    const Input in = picture(40, 30, 9);
    auto first = session.snapshot(kKeyA, in, nullptr);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(session.has_entry());
    EXPECT_EQ(session.entry()->scope_key, kKeyA);

    // The same scope, settings and pixels: the very same snapshot.
    auto again = session.snapshot(kKeyA, in, nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get(), first->get());

    // Another setting: a new snapshot replaces the entry.
    Input other = in;
    other.settings.tension = 0;
    auto changed = session.snapshot(kKeyA, other, nullptr);
    ASSERT_TRUE(changed);
    // Comparing addresses is sound because first still holds the old snapshot, so a new one can't
    // be placed in its memory.
    EXPECT_NE(changed->get(), first->get());
    EXPECT_EQ(session.entry()->snapshot.get(), changed->get());

    // Another scope with the same picture misses, and the first entry is gone.
    auto scoped = session.snapshot(kKeyB, other, nullptr);
    ASSERT_TRUE(scoped);
    EXPECT_NE(scoped->get(), changed->get());
    EXPECT_EQ(session.entry()->scope_key, kKeyB);

    // Cancelled before the look-up: the entry stays as it was.
    auto flag = std::make_shared<std::atomic<bool>>(true);
    // This request would miss, since the entry belongs to the other scope. That the entry survives
    // shows the flag is looked at before anything is dropped.
    auto cancelled = session.snapshot(kKeyA, in, flag);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "Đã hủy dựng Maker.");
    EXPECT_EQ(session.entry()->snapshot.get(), scoped->get());

    // Releasing another scope keeps the entry; releasing its own scope empties the cache.
    session.release(kKeyA);
    EXPECT_TRUE(session.has_entry());
    session.release(kKeyB);
    EXPECT_FALSE(session.has_entry());

    // A failed vectorise leaves the cache empty; the previous entry is not restored.
    ASSERT_TRUE(session.snapshot(kKeyA, in, nullptr));
    Input transparent = in;
    // Alpha is every fourth byte, starting at 3. Clearing it changes the digest, so the call
    // misses the entry just made, and then fails because no visible pixel is left.
    for (std::size_t i = 3; i < transparent.picture.rgba.size(); i += 4) transparent.picture.rgba[i] = 0;
    auto empty = session.snapshot(kKeyA, transparent, nullptr);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "EMPTY_IMAGE");
    EXPECT_FALSE(session.has_entry());
    // The snapshot outlives the cache entry in the hands of its holders.
    EXPECT_EQ((*first)->width, 40u);
}

// A build through the native road keeps the picture it decoded and the preview it drew: a rebuild
// that sends the same Base64 text takes the pixels and their digest from there, and one that draws
// the same preview its text and hash. Neither may change a byte of any answer: each is compared
// with the same call's answer from a fresh state, which keeps nothing yet.
TEST(MakerSession, ARebuildReusesTheKeptPictureOnlyForTheSameText) {
    const Input source = picture(48, 40, 9);
    const auto text_of = [](std::vector<std::uint8_t> rgba) {
        return common::base64_encode(std::string(rgba.begin(), rgba.end()));
    };
    const std::string text = text_of(source.picture.rgba);
    std::vector<std::uint8_t> one_byte = source.picture.rgba;
    // This is the red byte of the pixel at x = 30, y = 20, which lies in the disc. Red there is
    // 220 to 240, so flipping this bit lowers it by 64.
    one_byte[4 * (20 * 48 + 30)] ^= 0x40;
    const std::string changed = text_of(one_byte);
    constexpr const char* kDesign = "11111111-2222-4333-8444-555555555555";
    constexpr const char* kOtherDesign = "11111111-2222-4333-8444-666666666666";
    const native_image::Connection connection{"https://h", "t"};

    struct Step {
        const char* name;
        std::string rgba;
        std::uint32_t width = 48, height = 40;
        common::Json values = {{"size", 32}};
        const char* design = kDesign;
        bool known = false;    // the call names the last answer's preview as the page's
        bool release = false;  // the design is released first
        bool decoded;          // the picture is decoded anew
    };
    // The order matters, because decoded is true or false relative to the picture the step before
    // left. The first picture is decoded again after the changed one, as only one is kept. Swapped
    // sides keep the byte count, 48 * 40 = 40 * 48, so the same text is still valid and the size
    // alone forces a new decode.
    const std::vector<Step> steps = {
        {.name = "the first build", .rgba = text, .decoded = true},
        {.name = "the same call again", .rgba = text, .decoded = false},
        {.name = "another product value", .rgba = text, .values = {{"size", 33}}, .decoded = false},
        {.name = "the page holds the preview", .rgba = text, .known = true, .decoded = false},
        {.name = "another vectorise setting", .rgba = text, .values = {{"k", 3}}, .decoded = false},
        {.name = "one byte of one pixel changed", .rgba = changed, .decoded = true},
        {.name = "the first picture again", .rgba = text, .decoded = true},
        {.name = "the same text with its sides swapped", .rgba = text, .width = 40, .height = 48, .decoded = true},
        {.name = "another design", .rgba = text, .design = kOtherDesign, .decoded = true},
        {.name = "after the design's release", .rgba = text, .design = kOtherDesign, .release = true,
         .decoded = true},
    };

    // The request is read afresh for each call because build takes it by move. The same step can
    // thus run on both states.
    const auto build = [&](native_maker::MakerState& state, const Step& step,
                           const std::optional<std::string>& known, int n) -> common::Result<std::string> {
        common::Json value{{"mode", "keychain"},
                           {"values", step.values},
                           {"image", {{"width", step.width}, {"height", step.height}, {"rgba", step.rgba}}}};
        common::Result<maker::input::Request> request = maker::input::read_request(value);
        if (!request) return common::fail(request.error());
        std::string job = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c00";
        // The last two characters become the step number, so step 7 ends in 07. Both states get
        // the same number, so the job id can't make their answers differ.
        job[34] = static_cast<char>('0' + n / 10), job[35] = static_cast<char>('0' + n % 10);
        return native_maker::build(state, connection, std::move(*request), step.design, job, known, {});
    };
    const auto preview_hash_of = [](const std::string& message) {
        std::uint32_t length = 0;
        // Bytes 4 to 7 hold the length of the JSON, lowest byte first, and the JSON starts at byte
        // 8. Bytes 2C 01 00 00 give 44 + 256 = 300. The cast to unsigned char stops bytes of 128
        // and above from being sign-extended.
        for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(static_cast<unsigned char>(message[4 + i])) << (8 * i);
        return common::Json::parse(message.substr(8, length)).at("previewHash").get<std::string>();
    };

    native_maker::MakerState state;
    std::optional<std::string> last_hash;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.name);
        if (step.release) {
            // A release answers with an error or with nothing, so an empty result is success.
            ASSERT_FALSE(native_maker::release(state, connection, step.design).has_value());
        }
        // The result of lock() is a temporary that ends with this statement, so the session is not
        // held while build runs.
        const std::size_t before = state.vector_session->lock()->decoded_pictures();
        const std::optional<std::string> known = step.known ? last_hash : std::nullopt;
        common::Result<std::string> answer = build(state, step, known, static_cast<int>(i));
        ASSERT_TRUE(answer) << answer.error();

        // The fresh state gets the same known hash and job number, so what the caches hold is the
        // only difference between the two calls.
        native_maker::MakerState fresh;
        common::Result<std::string> reference = build(fresh, step, known, static_cast<int>(i));
        ASSERT_TRUE(reference) << reference.error();
        // A plain truth check is used so that a failure does not print two whole binary messages.
        EXPECT_TRUE(*answer == *reference) << "the answer differs from a fresh state's";

        auto session = state.vector_session->lock();
        // The counter only grows, so the difference tells whether this one build decoded the
        // picture: 1 for a decode, 0 for a reuse.
        EXPECT_EQ(session->decoded_pictures() - before, step.decoded ? 1u : 0u);
        ASSERT_TRUE(session->kept_picture());
        EXPECT_EQ(session->kept_picture()->text, step.rgba);
        // The hash is read on every step, so the answer must carry it even when the page already
        // holds the preview.
        last_hash = preview_hash_of(*answer);
        ASSERT_TRUE(session->kept_preview());
        EXPECT_EQ(session->kept_preview()->hash, *last_hash);
    }

    // A picture the reader refuses is answered as before and leaves no picture kept.
    Step refused = steps[0];
    // The asterisk is not in the Base64 alphabet, and replacing a character keeps the text length,
    // so the content alone is refused.
    refused.rgba[10] = '*';
    EXPECT_EQ(build(state, refused, std::nullopt, 90).error(), "INVALID_MAKER_IMAGE");
    EXPECT_FALSE(state.vector_session->lock()->kept_picture());
    EXPECT_FALSE(native_maker::release(state, connection, kOtherDesign).has_value());
    // The lock is kept in a variable only now, after the last build and release, so neither has to
    // wait for it.
    auto session = state.vector_session->lock();
    EXPECT_FALSE(session->kept_picture());
    EXPECT_FALSE(session->kept_preview()) << "the release drops the kept preview with the picture";
}

TEST(MakerSession, SnapshotsAboveTheBudgetAreReturnedButNotKept) {
    const Input in = picture(40, 30, 9);
    auto probe = maker::vectorize::vectorize(in, nullptr);
    ASSERT_TRUE(probe);
    // The budgets below are built from this measured size, which works because the same input
    // vectorises to the same result each time.
    const std::size_t bytes = Snapshot::retained_bytes(*probe);
    // The labels alone take two bytes each, 40 * 30 * 2 = 2400, and the palette and outlines must
    // be counted on top.
    EXPECT_GT(bytes, 40u * 30 * 2);

    // A snapshot exactly as large as the budget is kept; with one byte less, as below, it is still
    // returned but not stored.
    maker::session::Session exact(bytes);
    ASSERT_TRUE(exact.snapshot(kKeyA, in, nullptr));
    EXPECT_TRUE(exact.has_entry());

    maker::session::Session tight(bytes - 1);
    auto a = tight.snapshot(kKeyA, in, nullptr);
    ASSERT_TRUE(a);
    EXPECT_FALSE(tight.has_entry());
    auto b = tight.snapshot(kKeyA, in, nullptr);
    ASSERT_TRUE(b);
    // The first result is still held here, so a different address proves a second vectorise, while
    // equal labels show that it gave the same answer.
    EXPECT_NE(a->get(), b->get()) << "the next identical build vectorises again";
    EXPECT_EQ((*a)->labels, (*b)->labels);

    // The Maker state's cache starts empty with the 32 MiB budget.
    native_maker::MakerState state;
    auto cell = state.vector_session->lock();
    // 32 * 1024 * 1024 = 33,554,432 bytes.
    EXPECT_EQ(cell->budget(), 33'554'432u);
    EXPECT_FALSE(cell->has_entry());
}

}  // namespace
