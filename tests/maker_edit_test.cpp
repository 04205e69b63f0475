/*
 * Replays lists of picture edits on small label images and checks the resulting labels or the
 * failure text. Most tests draw a picture as text, turn it into a snapshot, wrap the edits in a
 * JSON request, apply them, and draw the labels again, so a mismatch shows up as two pictures. The
 * stroke and history tests build their snapshots directly, because they need sizes too large to
 * draw by hand, and compare with labels worked out in the test. Each test makes its own snapshot,
 * and the replay returns a new one, so the tests share no changing state.
 */
#include "maker/edit.hpp"

#include "maker/input.hpp"
#include "maker/vectorize.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace me = maker::edit;
using maker::vectorize::Snapshot;

// Pictures drawn as text: '.' is no colour (-1), a digit the palette index.
using Picture = std::vector<std::string>;

// The width comes from the first row, so the picture needs at least one row and all rows must be
// equally long. Digits are not checked against the number of colours.
Snapshot snapshot_of(const Picture& rows, std::size_t colours, std::int16_t background) {
    Snapshot s;
    s.height = static_cast<std::uint32_t>(rows.size());
    s.width = static_cast<std::uint32_t>(rows[0].size());
    // Labels are stored row by row, so pixel (x, y) is at y * width + x.
    for (const auto& row : rows)
        for (char c : row) s.labels.push_back(c == '.' ? std::int16_t{-1} : static_cast<std::int16_t>(c - '0'));
    // All entries hold the same colour, which does no harm because the tests compare palette
    // indexes and not colours.
    for (std::size_t c = 0; c < colours; ++c) s.palette.push_back({10, 20, 30, 1, "#0a141e"});
    // One empty region list for each colour: regions found after a replay must therefore have been
    // traced by it.
    s.regions.resize(colours);
    s.background = background;
    return s;
}

// Each label becomes one character, so this can show palette indexes 0 to 9 only. A line ends
// after every width labels, the last one included.
std::string drawn(const std::vector<std::int16_t>& labels, std::size_t width) {
    std::string out;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        out += labels[i] < 0 ? '.' : static_cast<char>('0' + labels[i]);
        if ((i + 1) % width == 0) out += '\n';
    }
    return out;
}

// Ends every row with a newline, as the drawing from labels does, so that the two texts can be
// compared directly.
std::string drawn(const Picture& rows) {
    std::string out;
    for (const auto& row : rows) out += row + '\n';
    return out;
}

// The edits go into the request text verbatim, so a case can hold what a JSON object in memory
// could not, such as a key given twice. The image size is copied from the snapshot because a
// replay refuses a request whose size differs.
maker::Result<maker::input::Request> request_of(const Snapshot& s, const std::string& edits) {
    return maker::input::read_request_text(R"({"mode":"keychain","image":{"width":)" + std::to_string(s.width) +
                                           R"(,"height":)" + std::to_string(s.height) + R"(,"rgba":""},"edits":)" +
                                           edits + "}");
}

// The result of replaying the edits: the drawn labels, or the failure text.
std::string replay(const Snapshot& s, const std::string& edits, const common::CancelFlag& cancel = nullptr) {
    // A failure of the reader and a failure of the replay both come back as plain text, so a case
    // need not say which of the two stages refuses its edits.
    auto request = request_of(s, edits);
    if (!request) return request.error();
    auto out = me::apply_edits(s, *request, cancel);
    if (!out) return out.error();
    return drawn(out->labels, out->width);
}

// A comma goes before each copy but the first: three copies of E give [E,E,E], and none gives [].
std::string repeated(const std::string& edit, int times) {
    std::string list = "[";
    for (int i = 0; i < times; ++i) list += (i ? "," : "") + edit;
    return list + "]";
}

// A shape of colours 0 and 1 on a transparent ground, with a hole of no colour inside (column 3,
// rows 2 and 3) bordered by colour 0 only, and a lone pixel of colour 2 at (6, 2) that borders 0
// and 1 twice each.
const Picture kShape = {"..........",
                        ".00000011.",
                        ".00.00211.",
                        ".00.00111.",
                        ".00001111.",
                        ".........."};

// The cases all start from one constant snapshot, so none depends on another and their order is
// free. Its background is colour 1 while its ground has no colour, which tells the two ways of
// removing pixels apart: with cut they become '.', without it '1'.
TEST(MakerEdits, ReplayTable) {
    struct Case {
        std::string name;
        std::string edits;
        Picture expected;       // empty when the replay must fail
        std::string error = {};
    };
    // Malformed edits share this one text, whether a key, a command or a number is wrong. Refused
    // patches have texts of their own.
    const std::string kInvalid = "INVALID_MAKER_EDIT";
    // Worked rows: a click may go up to the larger side, 10, so x 10.5 fails, while 9.6 is
    // accepted, rounds to 10 and hits no pixel. The frame from x 3 to 3.9 holds the centres of
    // column 3, yet changes nothing, being narrower than 1. The kept ellipse has centre (5, 3) and
    // half axes 4 and 2: pixel (1, 1), with centre (1.5, 1.5), gives 0.77 + 0.56 > 1 and goes;
    // pixel (2, 1) gives 0.39 + 0.56 < 1 and stays.
    const std::vector<Case> cases = {
        {"no edits", "[]", kShape},
        {"undo first changes nothing", R"([{"cmd":"undo"}])", kShape},
        {"100 edits are accepted", repeated(R"({"cmd":"undo"})", 100), kShape},
        {"the 101st edit fails before any edit is read", repeated(R"({"bad":1})", 101), {}, "TOO_MANY_MAKER_EDITS"},
        {"a key given twice", R"([{"cmd":"paint","x":1,"x":2,"y":1,"ci":1}])", {}, "duplicate key \"x\""},
        {"an extra key", R"([{"cmd":"undo","z":1}])", {}, kInvalid},
        {"no cmd", R"([{"x":1}])", {}, kInvalid},
        {"an unknown command", R"([{"cmd":"smudge"}])", {}, kInvalid},
        {"not an object", R"([["undo"]])", {}, kInvalid},
        {"ci equal to the palette length", R"([{"cmd":"paint","x":1,"y":1,"ci":3}])", {}, kInvalid},
        {"ci as a fraction", R"([{"cmd":"paint","x":1,"y":1,"ci":1.0}])", {}, kInvalid},
        {"x above the larger side", R"([{"cmd":"erase","x":10.5,"y":1}])", {}, kInvalid},
        {"paint without y", R"([{"cmd":"paint","x":1,"ci":1}])", {}, kInvalid},
        {"pts with 3 numbers", R"([{"cmd":"brush","pts":[1,1,2],"wpx":1,"ci":1}])", {}, kInvalid},
        {"pts with an odd count", R"([{"cmd":"cutline","pts":[1,1,2,2,3],"wpx":1}])", {}, kInvalid},
        {"pts y beyond the height", R"([{"cmd":"cutline","pts":[1,1,2,6.5],"wpx":1}])", {}, kInvalid},
        {"brush of width 0", R"([{"cmd":"brush","pts":[1,1,2,2],"wpx":0,"ci":1}])", {}, kInvalid},
        {"frame without mode", R"([{"cmd":"frame","box":[1,1,5,5],"shape":"rect"}])", {}, kInvalid},
        {"frame box of three", R"([{"cmd":"frame","box":[1,1,5],"shape":"rect","mode":"keep"}])", {}, kInvalid},
        {"a bad edit after a good one fails the list",
         R"([{"cmd":"paint","x":1,"y":1,"ci":1},{"cmd":"paint","x":1,"y":1}])", {}, kInvalid},

        // Paint recolours the 4-connected area only: colour 0 is one area, the 1s at the right
        // are not reached from it.
        {"paint", R"([{"cmd":"paint","x":1.4,"y":1,"ci":2}])",
         {"..........", ".22222211.", ".22.22211.", ".22.22111.", ".22221111.", ".........."}},
        {"a click at width - 0.4 rounds off the image",
         R"([{"cmd":"paint","x":9.6,"y":1,"ci":2},{"cmd":"paint","x":1,"y":5.5,"ci":2}])", kShape},
        {"erase takes the colour bordering most: the hole becomes 0", R"([{"cmd":"erase","x":3,"y":2}])",
         {"..........", ".00000011.", ".00000211.", ".00000111.", ".00001111.", ".........."}},
        {"erase tie between two colours goes to the smaller", R"([{"cmd":"erase","x":6,"y":2}])",
         {"..........", ".00000011.", ".00.00011.", ".00.00111.", ".00001111.", ".........."}},
        {"erase with cut 1 clears", R"([{"cmd":"erase","x":6,"y":2,"cut":1}])",
         {"..........", ".00000011.", ".00.00.11.", ".00.00111.", ".00001111.", ".........."}},
        {"cut true is cut 1", R"([{"cmd":"erase","x":6,"y":2,"cut":true}])",
         {"..........", ".00000011.", ".00.00.11.", ".00.00111.", ".00001111.", ".........."}},
        {"cut 0 and false are no cut", R"([{"cmd":"erase","x":6,"y":2,"cut":0},{"cmd":"undo"},{"cmd":"erase","x":6,"y":2,"cut":false}])",
         {"..........", ".00000011.", ".00.00011.", ".00.00111.", ".00001111.", ".........."}},
        // patch, like paint, needs its colour; only a hole inside the shape may be patched.
        {"patch without ci", R"([{"cmd":"patch","x":3,"y":3}])", {}, kInvalid},
        {"patch with ci", R"([{"cmd":"patch","x":3,"y":3,"ci":1}])",
         {"..........", ".00000011.", ".00100211.", ".00100111.", ".00001111.", ".........."}},
        {"patch on the ground around the shape", R"([{"cmd":"patch","x":0,"y":0,"ci":1}])", {},
         me::kPatchOnBorder},
        {"patch with the colour it already has", R"([{"cmd":"patch","x":6,"y":2,"ci":2}])", {},
         me::kPatchSameColour},

        // Brush and cut line test integer pixel positions against the segment.
        {"a brush dot of width 0.2 is one pixel", R"([{"cmd":"brush","pts":[5,4,5,4],"wpx":0.2,"ci":2}])",
         {"..........", ".00000011.", ".00.00211.", ".00.00111.", ".00002111.", ".........."}},
        {"a brush dot of width 2 takes the four neighbours",
         R"([{"cmd":"brush","pts":[5,3,5,3],"wpx":2,"ci":2}])",
         {"..........", ".00000011.", ".00.02211.", ".00.22211.", ".00002111.", ".........."}},
        {"a brush segment", R"([{"cmd":"brush","pts":[0,5,9,5],"wpx":1,"ci":1}])",
         {"..........", ".00000011.", ".00.00211.", ".00.00111.", ".00001111.", "1111111111"}},
        {"a cut line clears to no colour", R"([{"cmd":"cutline","pts":[4,0,4,5],"wpx":1,"cut":1}])",
         {"..........", ".000.0011.", ".00..0211.", ".00..0111.", ".000.1111.", ".........."}},
        {"a cut line without cut paints the background",
         R"([{"cmd":"cutline","pts":[1,1,2,1,2,4],"wpx":0.5}])",
         {"..........", ".11000011.", ".01.00211.", ".01.00111.", ".01001111.", ".........."}},

        // Frames test pixel centres.
        {"a frame narrower than a pixel changes nothing",
         R"([{"cmd":"frame","box":[3,0,3.9,6],"shape":"rect","mode":"remove"}])", kShape},
        {"frame remove", R"([{"cmd":"frame","box":[4,6,2,0],"shape":"rect","mode":"remove"}])",
         {"..11......", ".01100011.", ".01100211.", ".01100111.", ".01101111.", "..11......"}},
        {"frame keep", R"([{"cmd":"frame","box":[1,1,9,5],"shape":"rect","mode":"keep","cut":1}])",
         {"..........", ".00000011.", ".00.00211.", ".00.00111.", ".00001111.", ".........."}},
        {"ellipse keep", R"([{"cmd":"frame","box":[1,1,9,5],"shape":"ellipse","mode":"keep","cut":1}])",
         {"..........", "..000001..", ".00.00211.", ".00.00111.", "..000111..", ".........."}},

        // History: an edit that changes nothing leaves no entry, so its undo reverts the one before.
        {"a paint that changes nothing leaves no entry",
         R"([{"cmd":"paint","x":6,"y":2,"ci":1},{"cmd":"paint","x":1,"y":1,"ci":0},{"cmd":"undo"}])",
         kShape},
        {"two changes and two undos", R"([{"cmd":"paint","x":6,"y":2,"ci":1},{"cmd":"erase","x":3,"y":2},
                                          {"cmd":"undo"},{"cmd":"undo"}])",
         kShape},
        {"undo reverts the latest change only", R"([{"cmd":"paint","x":6,"y":2,"ci":1},{"cmd":"erase","x":3,"y":2},
                                                    {"cmd":"undo"}])",
         {"..........", ".00000011.", ".00.00111.", ".00.00111.", ".00001111.", ".........."}},
        {"undo of a frame that changed most pixels",
         R"([{"cmd":"paint","x":6,"y":2,"ci":1},{"cmd":"frame","box":[0,0,1,1],"shape":"rect","mode":"keep","cut":1},
             {"cmd":"undo"}])",
         {"..........", ".00000011.", ".00.00111.", ".00.00111.", ".00001111.", ".........."}},
    };
    // Background 1 and three colours; the shape's ground is transparent.
    const Snapshot s = snapshot_of(kShape, 3, 1);
    // An expected picture without rows selects the comparison with the error text. A case that
    // sets neither can't pass by accident, since a drawn picture is never empty.
    for (const Case& c : cases) {
        const std::string got = replay(s, c.edits);
        if (c.expected.empty()) EXPECT_EQ(got, c.error) << c.name;
        else EXPECT_EQ(got, drawn(c.expected)) << c.name;
    }
}

// Closing gaps: the radius decides which gap closes, and the new pixels take the colour of the
// nearest coloured pixel, the left one winning where the queue of label-image order reaches first.
TEST(MakerEdits, PatchAllClosesGapsNarrowerThanTheRadius) {
    // Two colours face each other across empty columns 5 to 7. The five empty rows above and below
    // the band give it room to grow by 3 without reaching the top or bottom of the picture.
    Picture band(15, "..............");
    for (int y = 5; y <= 9; ++y) band[y] = "00000...111111";
    const Snapshot s = snapshot_of(band, 2, -1);
    // Grown by 1 from both sides, the band covers columns 5 and 7 but not 6, so the gap stays
    // open. A small positive radius is not taken for the default: 0.4 leaves the gap, while 0
    // further down closes it.
    EXPECT_EQ(replay(s, R"([{"cmd":"patchall","rad":0.4}])"), drawn(band)) << "radius 1 leaves a 3-pixel gap";
    EXPECT_EQ(replay(s, R"([{"cmd":"patchall","rad":1.4}])"), drawn(band)) << "radius 1 leaves a 3-pixel gap";
    // Radius 3 closes the gap but for its first and last rows, which lie within 3 of the notches the
    // grown band leaves above and below the gap.
    Picture closed = band;
    // Column 5 is nearest to the 0 in column 4, and column 7 to the 1 in column 8. Column 6 is two
    // pixels from both, and the left colour wins, which makes seven of each.
    for (int y = 6; y <= 8; ++y) closed[y] = "00000001111111";
    EXPECT_EQ(replay(s, R"([{"cmd":"patchall"}])"), drawn(closed)) << "radius 3 by default";
    EXPECT_EQ(replay(s, R"([{"cmd":"patchall","rad":0}])"), drawn(closed)) << "radius 0 is the default";
}

// Strokes at every slant and width against the rule written out: every pixel of the image whose
// integer position lies within the radius of a segment of the float-rounded points.
TEST(MakerEdits, StrokesPaintEveryPixelWithinTheRadius) {
    const std::uint32_t w = 97, h = 61;
    Snapshot s;
    s.width = w, s.height = h;
    // The ground is colour 0 and the strokes are colour 1, so each painted pixel shows.
    s.labels.assign(std::size_t{w} * h, 0);
    s.palette = {{0, 0, 0, 1, "#000000"}, {1, 1, 1, 1, "#010101"}};
    std::mt19937 random(32);
    // Points stay inside the picture because the replay rejects coordinates beyond it. Widths
    // start at 0.1, so strokes thinner than a pixel can be drawn too.
    std::uniform_real_distribution<double> px(0, w), py(0, h), width(0.1, 30);
    for (int k = 0; k < 40; ++k) {
        std::vector<double> pts;
        // Two to five points, which make one to four joined segments.
        for (int p = 0; p < 2 + k % 4; ++p) pts.insert(pts.end(), {px(random), py(random)});
        if (k % 7 == 0) pts[2] = pts[0];  // a vertical segment
        if (k % 7 == 1) pts[3] = pts[1];  // a horizontal one
        const double wpx = width(random);
        common::Json edit = {{"cmd", "brush"}, {"ci", 1}, {"wpx", wpx}, {"pts", pts}};
        auto request = request_of(s, common::Json::array({edit}).dump());
        ASSERT_TRUE(request);
        auto out = me::apply_edits(s, *request, nullptr);
        ASSERT_TRUE(out) << out.error();
        std::vector<std::int16_t> expected = s.labels;
        // The radius never falls below half a pixel: a width of 0.1 paints like a width of 1.
        const double r = std::max(wpx / 2, 0.5);
        // Steps from point to point, so each inner point ends one segment and starts the next:
        // three points are six numbers, and i takes the values 0 and 2.
        for (std::size_t i = 0; i + 3 < pts.size(); i += 2) {
            // The points are rounded to float as in the replay. With the unrounded values, a pixel
            // lying almost exactly at the radius could fall on the other side and the labels would
            // differ.
            const double x0 = static_cast<float>(pts[i]), y0 = static_cast<float>(pts[i + 1]);
            const double x1 = static_cast<float>(pts[i + 2]), y1 = static_cast<float>(pts[i + 3]);
            const double dx = x1 - x0, dy = y1 - y0, len = dx * dx + dy * dy;
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    // t is the place on the segment nearest to the pixel, clamped so that the
                    // stroke ends in round caps. For a segment from (0, 0) to (10, 0) and pixel
                    // (13, 4), t is 1.3, clamped to 1, and the distance is 5. A segment of almost
                    // no length counts as its first point, which also avoids a division by zero.
                    double t = len > 1e-9 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len, 0.0, 1.0) : 0.0;
                    const double ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
                    // A pixel exactly at the radius is painted. Labels are only ever set here, so
                    // overlapping segments add up to their union.
                    if (ex * ex + ey * ey <= r * r) expected[std::size_t{y} * w + x] = 1;
                }
        }
        // The edit is printed with a mismatch, so that a failing random stroke can be replayed
        // alone.
        EXPECT_EQ(drawn(out->labels, w), drawn(expected, w)) << edit.dump();
    }
}

// At 1,280 x 1,280 a state is 3,276,800 bytes: the history keeps the 7 newest (7 x 3,276,800 <=
// 25,165,824 < 8 x 3,276,800), so nine dots and nine undos leave the first two dots.
TEST(MakerEdits, HistoryAtTheLargestPictureKeepsSevenStates) {
    Snapshot s;
    s.width = s.height = 1280;
    // Two bytes a label over 1,638,400 pixels give the 3,276,800 bytes of one state.
    s.labels.assign(1280 * 1280, 0);
    s.palette = {{0, 0, 0, 1, "#000000"}, {255, 255, 255, 1, "#ffffff"}};
    s.background = 0;
    std::string edits = "[";
    // Each dot has radius 0.5 and so paints a single pixel, at x = 100 k in row 10. The dots don't
    // meet, so every one changes the picture and leaves its own history entry.
    for (int k = 1; k <= 9; ++k)
        edits += R"({"cmd":"brush","wpx":0.2,"ci":1,"pts":[)" + std::to_string(100 * k) + ",10," +
                 std::to_string(100 * k) + ",10]},";
    // The first seven undos revert dots 9 down to 3. The last two find the history empty and must
    // change nothing, without failing the list.
    for (int k = 1; k <= 9; ++k) edits += std::string(R"({"cmd":"undo"})") + (k < 9 ? "," : "]");
    auto request = request_of(s, edits);
    ASSERT_TRUE(request) << request.error();
    auto out = me::apply_edits(s, *request, nullptr);
    ASSERT_TRUE(out) << out.error();
    std::vector<std::int16_t> expected = s.labels;
    // The pixels of dots 1 and 2, whose earlier states were dropped to make room for newer ones.
    expected[10 * 1280 + 100] = expected[10 * 1280 + 200] = 1;
    EXPECT_TRUE(out->labels == expected);
    EXPECT_EQ(std::count(out->labels.begin(), out->labels.end(), 1), 2);
}

TEST(MakerEdits, SnapshotRegionsAndFailures) {
    const Snapshot s = snapshot_of(kShape, 3, 1);
    auto request = request_of(s, R"([{"cmd":"paint","x":3,"y":2,"ci":2}])");
    ASSERT_TRUE(request);
    auto out = me::apply_edits(s, *request, nullptr);
    ASSERT_TRUE(out) << out.error();
    // Every palette colour is traced again from the edited labels; the input is not changed.
    ASSERT_EQ(out->regions.size(), 3u);
    // The snapshot went in with empty region lists, so these regions can only come from the
    // replay.
    EXPECT_FALSE(out->regions[0].empty());
    EXPECT_FALSE(out->regions[1].empty());
    EXPECT_EQ(out->background, 1);
    EXPECT_EQ(drawn(s.labels, s.width), drawn(kShape));

    auto stale = request_of(s, "[]");
    ASSERT_TRUE(stale);
    // The size is changed after reading, and the edit list is empty: the comparison with the
    // snapshot must refuse the request even when there is nothing to replay.
    stale->image.width = 11;
    EXPECT_EQ(me::apply_edits(s, *stale, nullptr).error(), "STALE_MAKER_SNAPSHOT");
    Snapshot short_labels = s;
    // Width and height still match the request here, but 59 labels do not fill 10 x 6 pixels, so
    // the label count has to be checked as well.
    short_labels.labels.pop_back();
    EXPECT_EQ(me::apply_edits(short_labels, *request, nullptr).error(), "STALE_MAKER_SNAPSHOT");

    auto unknown = request_of(s, "[]");
    ASSERT_TRUE(unknown);
    // The reader accepted the request as a keychain; setting the mode afterwards shows that the
    // replay checks it again for itself.
    unknown->mode = "spaceship";
    EXPECT_EQ(me::apply_edits(s, *unknown, nullptr).error(), "INVALID_MAKER_MODE");

    // The flag is already set when the replay starts, so even an empty list must report the
    // cancellation.
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    EXPECT_EQ(replay(s, "[]", cancel), "Đã hủy dựng Maker.");
    // Without the flag this list fails with TOO_MANY_MAKER_EDITS, so cancelling has to be looked
    // at before the number of edits.
    EXPECT_EQ(replay(s, repeated(R"({"bad":1})", 101), cancel), "Đã hủy dựng Maker.");
}

}  // namespace
