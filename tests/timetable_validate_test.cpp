// The check a timetable request passes before it is built: the walk against the catalog, then
// the conditions the walk cannot see, in their fixed order, each failure with its exact code.
#include "support/timetable_fixtures.hpp"
#include "timetable/input.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using common::Json;
using testing_support::at;
using testing_support::placement;
using testing_support::sticker_mesh;
using timetable::input::Request;

// Sends altered requests through timetable::input::validate and compares the single answer of each
// with the expected code, or with kPass when a board comes back. The helpers return closures that
// edit a Request in place, and a table row pairs one such closure with its answer. Since only one
// code is returned, a row that breaks several rules also fixes which rule is answered first, so
// moving a check inside validate can change the expected code of such rows. Two smaller tests look
// at the board size that validate returns and at the colour check on its own.
const std::string kPass;  // the request may be built

struct Case {
    const char* what;
    // Takes the whole Request and not just its settings, because the machine and the sticker
    // meshes are stored beside the settings and some rows change those.
    std::function<void(Request&)> change;
    std::string expected;
};

// Replaces one value under settings. Messages name the same place with dots and leave out array
// positions: a change at /buoi/2/soTiet is reported as settings.buoi[].soTiet.
std::function<void(Request&)> set(const std::string& pointer, Json value) {
    return [pointer, value](Request& r) { at(r.settings, pointer) = value; };
}

// Parent and key come separately because a key is removed through the object that holds it, so the
// pointer must lead to that object and not to the value.
std::function<void(Request&)> erase(std::string parent, std::string key) {
    return [parent, key](Request& r) { at(r.settings, parent).erase(key); };
}

// The comma operator runs a fully before b, so b sees the request as a left it. Rows use this to
// break two rules at once and see which code wins.
std::function<void(Request&)> both(std::function<void(Request&)> a, std::function<void(Request&)> b) {
    return [a, b](Request& r) { a(r), b(r); };
}

// The card count is a double so that rows can ask for 1.5 cards. Whole counts therefore arrive as
// floating values too, and 50.0 must still pass as whole. Two subjects of 50 reach the total of
// 100 that passes; three of 40 give 120, over the total though each is within 50.
Json subjects(int count, double cards) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i) list.push_back({{"ten", "Môn " + std::to_string(i)}, {"so", cards}});
    return list;
}

// Adds no meshes, so a list from here can never pass the mesh lookup. The rows with 21 and 101
// placements expect a count error instead, which shows that the counts are checked before the
// codes are looked up.
Json placements(int count, const std::string& code = "sao") {
    Json list = Json::array();
    for (int i = 0; i < count; ++i) list.push_back(placement(code));
    return list;
}

// Placements of the given codes, each with a mesh of `triangles` triangles.
std::function<void(Request&)> stickers(std::vector<std::string> codes, std::size_t triangles) {
    // Starts from an empty mesh table but appends to the placements already in the settings, so
    // every mesh afterwards belongs to one of the given codes.
    return [codes, triangles](Request& r) {
        r.stickers = Json::object();
        for (const std::string& code : codes) {
            at(r.settings, "/sticker/ds").push_back(placement(code));
            // Meshes are keyed by code, so a code listed twice would give two placements sharing
            // one mesh.
            r.stickers[code] = sticker_mesh(triangles);
        }
    };
}

std::function<void(Request&)> with_sticker(std::function<void(Json& placement, Json& mesh)> edit) {
    return [edit](Request& r) {
        Json p = placement("sao");
        Json mesh = sticker_mesh(1);
        // The edit works on a valid pair before either half is stored, so a row breaks just the
        // detail it names.
        edit(p, mesh);
        at(r.settings, "/sticker/ds").push_back(p);
        // The mesh stays under "sao" even if the edit renamed the placement. The row with a code
        // of 101 characters thus has no matching mesh either, and its expected code shows that the
        // placement's own fields are checked before the lookup.
        r.stickers = {{"sao", mesh}};
    };
}

// The form accepted for such a font is the prefix and 64 lower-case hex digits; the row with the
// same number of capitals expects INVALID_FONT.
const std::string kSystemFont = "system:" + std::string(64, 'a');

// The rows on the 400 mm limit follow the layout's sums: seven columns of 52 and six gaps of 3
// make 382, and margins of 9.5 and 8.5 bring that to exactly 400, which passes. A left margin of
// 10 gives 400.5 and is refused. Changing a default width, gap or margin means working these rows
// out again.
const Case kCases[] = {
    {"the catalog defaults", [](Request&) {}, kPass},
    {"the other machine", [](Request& r) { r.machine = "u1"; }, kPass},

    // Bounds from the rules, and the step that means whole numbers.
    {"bang.day below its range", set("/bang/day", 3), "INVALID_TIMETABLE: settings.bang.day"},
    {"bang.day at its minimum", set("/bang/day", 3.5), kPass},
    {"bang.day at its maximum", set("/bang/day", 10), kPass},
    {"bang.day off its step of 0.5", set("/bang/day", 9.75), kPass},
    {"bang.day above its range", set("/bang/day", 10.5), "INVALID_TIMETABLE: settings.bang.day"},
    {"bang.boGoc not whole", set("/bang/boGoc", 16.5), "INVALID_TIMETABLE: settings.bang.boGoc"},
    {"bang.boGoc whole, written with a fraction", set("/bang/boGoc", 17.0), kPass},
    {"bang.day as text", set("/bang/day", "4"), "INVALID_TIMETABLE: settings.bang.day"},
    // Keys without a range: 0 to 400, the default always admitted.
    {"bang.vien at 0", set("/bang/vien", 0), kPass},
    {"bang.vien at 400", set("/bang/vien", 400), kPass},
    {"bang.vien below 0", set("/bang/vien", -1), "INVALID_TIMETABLE: settings.bang.vien"},
    {"bang.vien above 400", set("/bang/vien", 401), "INVALID_TIMETABLE: settings.bang.vien"},
    {"tieuDe.lechX at its minimum", set("/tieuDe/lechX", -200), kPass},
    {"tieuDe.lechX below its minimum", set("/tieuDe/lechX", -201), "INVALID_TIMETABLE: settings.tieuDe.lechX"},
    {"dau.cao at its maximum", set("/dau/cao", 80), kPass},
    {"dau.cao above its maximum", set("/dau/cao", 81), "INVALID_TIMETABLE: settings.dau.cao"},
    {"phienBan below 1", set("/phienBan", 0), "INVALID_TIMETABLE: settings.phienBan"},
    {"phienBan not whole", set("/phienBan", 1.5), "INVALID_TIMETABLE: settings.phienBan"},
    {"ngam.lego.soNut not whole", set("/ngam/lego/soNut", 1.5), "INVALID_TIMETABLE: settings.ngam.lego.soNut"},
    {"ngam.lego.soNut as one of its words", set("/ngam/lego/soNut", "2"),
     "INVALID_TIMETABLE: settings.ngam.lego.soNut"},
    {"a flag given as a number", set("/tieuDe/bat", 1), "INVALID_TIMETABLE: settings.tieuDe.bat"},
    {"settings that are no object", [](Request& r) { r.settings = Json::array(); }, "INVALID_TIMETABLE: settings"},
    {"settings left null", [](Request& r) { r.settings = nullptr; }, "INVALID_TIMETABLE: settings"},

    // Keys: unknown ones first, then missing ones, each in byte order.
    {"an extra top-level key", set("/zzz", 1), "UNKNOWN_TIMETABLE_FIELD: settings.zzz"},
    {"no treo", erase("", "treo"), "MISSING_TIMETABLE_FIELD: settings.treo"},
    {"an extra key and no treo", both(set("/zzz", 1), erase("", "treo")), "UNKNOWN_TIMETABLE_FIELD: settings.zzz"},
    {"neither bang nor treo", both(erase("", "treo"), erase("", "bang")), "MISSING_TIMETABLE_FIELD: settings.bang"},
    {"an extra nested key", set("/o/khoa/mau", "#ffffff"), "UNKNOWN_TIMETABLE_FIELD: settings.o.khoa.mau"},
    {"a session without its name", erase("/buoi/1", "ten"), "MISSING_TIMETABLE_FIELD: settings.buoi[].ten"},
    {"a session's periods as text", set("/buoi/2/soTiet", "3"), "INVALID_TIMETABLE: settings.buoi[].soTiet"},

    // Strings: word lists, colours, control characters and length.
    {"tieuDe.kieu in capitals", set("/tieuDe/kieu", "AM"), "INVALID_TIMETABLE: settings.tieuDe.kieu"},
    {"ngan.kieu among its words", set("/ngan/kieu", "hai-mau"), kPass},
    {"mau.nen in capitals", set("/mau/nen", "#F4EFE6"), kPass},
    {"mau.nen without #", set("/mau/nen", "f4efe6"), "INVALID_TIMETABLE: settings.mau.nen"},
    {"mau.nen with five digits", set("/mau/nen", "#f4efe"), "INVALID_TIMETABLE: settings.mau.nen"},
    {"a session colour that is none", set("/mau/buoi/2", "#b9a7eg"), "INVALID_TIMETABLE: settings.mau.buoi[]"},
    {"tieuDe.chu with a tab and line breaks", set("/tieuDe/chu", "A\tB\nC\r"), kPass},
    {"tieuDe.chu with DEL", set("/tieuDe/chu", "A\x7f"), kPass},
    {"tieuDe.chu with a form feed", set("/tieuDe/chu", "A\fB"), "INVALID_TIMETABLE: settings.tieuDe.chu"},
    {"tieuDe.chu of 400 characters", set("/tieuDe/chu", [] {
         std::string s;
         // Each of these letters takes three bytes in UTF-8, so the text is 1,200 bytes long and
         // still passes: the limit of 400 counts characters, not bytes. A string built from a
         // count and a single char could not repeat such a letter.
         for (int i = 0; i < 400; ++i) s += "ệ";
         return s;
     }()),
     kPass},
    {"tieuDe.chu of 401 characters", set("/tieuDe/chu", std::string(401, 'a')),
     "INVALID_TIMETABLE: settings.tieuDe.chu"},
    {"a typed day name that is no string", set("/ngay/tuGo/6", 7), "INVALID_TIMETABLE: settings.ngay.tuGo[]"},

    // Arrays: at most 100 elements; the walk compares shapes, step 4 the counts.
    {"two sessions", [](Request& r) { at(r.settings, "/buoi").erase(2); }, "INVALID_TIMETABLE_DIMENSIONS"},
    {"no session on",
     both(set("/buoi/0/bat", false), set("/buoi/1/bat", false)), "INVALID_TIMETABLE_DIMENSIONS"},
    {"periods not whole", set("/buoi/0/soTiet", 12.5), "INVALID_TIMETABLE_DIMENSIONS"},
    {"periods over 12", set("/buoi/0/soTiet", 13), "INVALID_TIMETABLE_DIMENSIONS"},
    {"periods of a session off", set("/buoi/2/soTiet", 0), "INVALID_TIMETABLE_DIMENSIONS"},
    {"ngay.so is whole by its rule", set("/ngay/so", 6.5), "INVALID_TIMETABLE: settings.ngay.so"},
    {"cards of a subject over 50", set("/monHoc/ds", subjects(2, 51)), "INVALID_TIMETABLE_DIMENSIONS"},
    {"cards of a subject not whole", set("/monHoc/ds", subjects(1, 1.5)), "INVALID_TIMETABLE_DIMENSIONS"},
    {"101 subjects", set("/monHoc/ds", subjects(101, 1)), "INVALID_TIMETABLE: settings.monHoc.ds"},
    {"no subjects", set("/monHoc/ds", Json::array()), kPass},
    {"120 cards", set("/monHoc/ds", subjects(3, 40)), "TOO_MANY_SUBJECT_CARDS"},
    {"100 cards", set("/monHoc/ds", subjects(2, 50)), kPass},
    {"21 placements", set("/sticker/ds", placements(21)), "INVALID_TIMETABLE_DIMENSIONS"},
    {"101 placements", set("/sticker/ds", placements(101)), "INVALID_TIMETABLE: settings.sticker.ds"},

    // Machine and fonts.
    {"the machine with a capital", [](Request& r) { r.machine = "Bambu"; }, "INVALID_TIMETABLE_MACHINE"},
    {"a title font that is no catalog font", set("/tieuDe/font", "arial"), "INVALID_FONT"},
    {"another catalog font", set("/khungTen/the/font", "yeseva"), kPass},
    {"an installed font", set("/nhanBuoi/font", kSystemFont), kPass},
    {"an installed font in upper-case hex", set("/ngay/font", "system:" + std::string(64, 'A')), "INVALID_FONT"},
    {"a font code in capitals", set("/monHoc/font", "Baloo2"), "INVALID_FONT"},

    // Stickers.
    {"one placement with its mesh", stickers({"sao"}, 1), kPass},
    {"scale 0", with_sticker([](Json& p, Json&) { p["tyLe"] = 0; }), "INVALID_STICKER_PLACEMENT"},
    {"a shift over 400", with_sticker([](Json& p, Json&) { p["x"] = 400.5; }), "INVALID_STICKER_PLACEMENT"},
    {"a turn as text", with_sticker([](Json& p, Json&) { p["xoay"] = "90"; }), "INVALID_STICKER_PLACEMENT"},
    {"no scale", with_sticker([](Json& p, Json&) { p.erase("tyLe"); }), "INVALID_STICKER_PLACEMENT"},
    {"a code of 101 characters",
     with_sticker([](Json& p, Json&) { p["ma"] = std::string(101, 'x'); }), "INVALID_STICKER_PLACEMENT"},
    {"a placement that is no object", set("/sticker/ds", Json::array({"sao"})), "INVALID_STICKER_PLACEMENT"},
    {"a code no mesh has", set("/sticker/ds", placements(1)), "MISSING_STICKER"},
    {"a mesh of 33 parts", with_sticker([](Json&, Json& mesh) {
         while (mesh.size() < 33) mesh.push_back(mesh[0]);
     }),
     "MISSING_STICKER"},
    {"a mesh of 32 parts", with_sticker([](Json&, Json& mesh) {
         while (mesh.size() < 32) mesh.push_back(mesh[0]);
     }),
     kPass},
    {"a mesh of no parts", with_sticker([](Json&, Json& mesh) { mesh = Json::array(); }), "MISSING_STICKER"},
    {"a part of 10 numbers",
     with_sticker([](Json&, Json& mesh) { mesh[0]["triangles"].push_back(0); }), "INVALID_STICKER_MESH"},
    {"a part without colour", with_sticker([](Json&, Json& mesh) { mesh[0].erase("color"); }),
     "INVALID_STICKER_MESH"},
    {"a corner beyond 1000",
     with_sticker([](Json&, Json& mesh) { mesh[0]["triangles"][4] = -1000.5; }), "INVALID_STICKER_MESH"},
    {"two placements of one code of 15,000 triangles",
     [](Request& r) {
         // The helper only returns a closure, so it is called at once on this request.
         stickers({"sao"}, 15'000)(r);
         // Now two placements share one mesh. Counted per placement this would be 30,000
         // triangles, the sum that is refused for two codes, so passing shows that a mesh counts
         // once however often it is placed.
         at(r.settings, "/sticker/ds").push_back(placement("sao"));
     },
     kPass},
    {"two codes of 15,000 triangles", stickers({"sao", "tim"}, 15'000), "STICKER_TRIANGLE_LIMIT"},
    {"two codes of 10,000 triangles", stickers({"sao", "tim"}, 10'000), kPass},
    {"a mesh no placement names",
     [](Request& r) { r.stickers = {{"sao", sticker_mesh(1)}, {"hong", "no mesh at all"}}; }, kPass},

    // The laid-out board.
    {"o.dai 56: 427 mm wide", set("/o/dai", 56), "TIMETABLE_EXCEEDS_400_MM"},
    {"a board of exactly 400 mm", both(set("/o/dai", 52), set("/bang/leTrai", 9.5)), kPass},
    {"a board of 400.5 mm", both(set("/o/dai", 52), set("/bang/leTrai", 10)), "TIMETABLE_EXCEEDS_400_MM"},
    {"a board too tall",
     [](Request& r) {
         // Twelve periods is the most a session may have, so the count check lets this through and
         // the size decides. Each session is 12 × 11 + 11 × 3 = 165 high, and three of them
         // already make 495.
         for (Json& session : at(r.settings, "/buoi")) session["bat"] = true, session["soTiet"] = 12;
     },
     "TIMETABLE_EXCEEDS_400_MM"},
    {"a corner radius the cell cannot hold", set("/o/boGoc", 6), "Ô thẻ 31 × 11 mm không chứa được bo góc R6."},
};

TEST(TimetableValidate, EveryRuleAnswersItsCode) {
    for (const Case& c : kCases) {
        // Each row starts from a newly made request, since the closures append to lists and remove
        // keys, and such edits would otherwise pile up.
        Request request = testing_support::timetable_request();
        c.change(request);
        auto result = timetable::input::validate(request);
        // Success is mapped to kPass so that one comparison covers both outcomes, and an
        // unexpected refusal prints its code.
        EXPECT_EQ(result ? kPass : result.error(), c.expected) << c.what;
    }
}

TEST(TimetableValidate, TheDefaultsGiveTheBoardSize) {
    auto result = timetable::input::validate(testing_support::timetable_request());
    // Stops the test on a refusal, because the lines below read the board through the result.
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->W, 252);
    EXPECT_EQ(result->H, 210);
}

TEST(TimetableValidate, ColoursAreSevenBytesOfHash) {
    // The refused texts each miss a different condition: "000000#" has seven bytes but its hash
    // comes last, and "#00000g" ends in a letter that is no hex digit. The last one looks like
    // seven characters, but its full-width letter takes three bytes, which makes nine.
    for (auto [text, ok] : std::initializer_list<std::pair<const char*, bool>>{
             {"#a0B9fF", true}, {"#000000", true}, {"#00000", false}, {"#0000000", false}, {"000000#", false},
             {"#00000g", false}, {"", false}, {"#ｆ00000", false}})
        EXPECT_EQ(timetable::input::color(text), ok) << text;
}

}  // namespace
