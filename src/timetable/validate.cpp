/*
 * Checks a timetable request against the catalog's defaults and the rules, and returns the size of
 * its board or the message of the first check that failed. The settings are walked beside the
 * defaults, which give the expected shape and types, while the rules narrow number ranges and
 * enumerated texts. Counts, fonts and stickers follow in a fixed order, because the later steps
 * read members that the earlier ones have proved to be there. The board is computed last and its
 * sides are held to the same limit as the numbers.
 */
#include "installed_fonts/installed_fonts.hpp"
#include "timetable/input.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace timetable::input {
namespace {

using common::Json;
using layout::n;

constexpr double kLimit = 400;  // every number and string of the settings, and the board's sides
constexpr std::size_t kMaxArray = 100;

std::optional<std::string> invalid(const std::string& path) { return "INVALID_TIMETABLE: " + path; }

// The settings path without its root and without array markers: "buoi.soTiet".
std::string rule_key(const std::string& path) {
    // Turns settings.buoi[].soTiet into buoi.soTiet, so that all elements of an array share one
    // entry in the rules. The search restarts after each erase, which also clears markers that
    // follow one another.
    std::string key = path;
    for (std::size_t pos; (pos = key.find("[]")) != std::string::npos;) key.erase(pos, 2);
    while (key.rfind("settings.", 0) == 0) key.erase(0, 9);
    if (key == "settings") key.clear();
    return key;
}

// Stands for a missing member in the lookups below. They return references, so it has to outlive
// each call; being null, it fails the type tests without a separate check for absence.
const Json kAbsent;

// The value at a dotted path, or null.
const Json& at(const Json& root, std::string_view dotted) {
    const Json* found = find(root, dotted);
    return found ? *found : kAbsent;
}

// A rule key holds dots of its own, so it is one member of its table, not a path.
const Json& rule(const Json& rules, std::string_view table, const std::string& key) {
    const Json& entries = at(rules, table);
    if (!entries.is_object()) return kAbsent;
    auto it = entries.find(key);
    return it == entries.end() ? kAbsent : *it;
}

const Json& field(const Json& object, std::string_view key) {
    if (!object.is_object()) return kAbsent;
    auto it = object.find(key);
    return it == object.end() ? kAbsent : *it;
}

bool ends_with(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool whole(double v) { return std::floor(v) == v; }

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx: chữ takes 5
// bytes but counts as 3.
std::size_t scalars(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

bool number_ok(double v, double d, const std::string& key, const Json& rules) {
    const Json& range = rule(rules, "ranges", key);
    const Json& min = field(range, "min");
    const Json& max = field(range, "max");
    const Json& step = field(range, "step");
    // Without a min in the rules the lower bound is 0, except 1 for phienBan and -20 for keys with
    // one of the four endings below. A key ending in lechX with no rule accepts -20 to 400.
    double lo = 0;
    if (min.is_number()) lo = min.get<double>();
    else if (key == "phienBan") lo = 1;
    else if (ends_with(key, "lechX") || ends_with(key, "lechY") || ends_with(key, "khit") || ends_with(key, "kheDay"))
        lo = -20;
    double hi = max.is_number() ? max.get<double>() : kLimit;
    // A default is always admissible, whatever the rules say.
    lo = std::min(lo, d);
    // This widens the range for other values too: with a max of 10 in the rules and a default of
    // 12, the value 11 also passes.
    hi = std::max(hi, d);
    if (!std::isfinite(v) || std::fabs(v) > kLimit || v < lo || v > hi) return false;
    const bool integer_step = step.is_number() && step.get<double>() == 1;
    // A step of exactly 1 asks for whole numbers, while another numeric step adds no test here.
    // The two named keys ask for them only when the rules give no numeric step.
    if (integer_step || (!step.is_number() && (key == "phienBan" || key == "ngam.lego.soNut"))) return whole(v);
    return true;
}

bool text_ok(const std::string& v, const std::string& d, const std::string& key, const Json& rules) {
    if (scalars(v) > kLimit) return false;
    for (char c : v) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
    }
    if (!d.empty() && d[0] == '#' && !color(v)) return false;
    const Json& words = rule(rules, "enums", key);
    if (words.is_array() && !words.empty()) {
        for (const Json& word : words)
            if (word.is_string() && word.get_ref<const std::string&>() == v) return true;
        return false;
    }
    return true;
}

bool finite_within(const Json& v, double limit) {
    return v.is_number() && std::isfinite(v.get<double>()) && std::fabs(v.get<double>()) <= limit;
}

// Step 4 of the check: what the walk cannot see, because it compares shapes and not counts.
bool dimensions_ok(const Json& settings) {
    const Json& sessions = at(settings, "buoi");
    const Json& subjects = at(settings, "monHoc.ds");
    const Json& placements = at(settings, "sticker.ds");
    if (!sessions.is_array() || !subjects.is_array() || !placements.is_array()) return false;
    // n gives 0 for a missing or non-numeric member, which falls below the lower bound, so absence
    // needs no check of its own. The thickness and cell sizes below rely on this too.
    const double days = n(at(settings, "ngay"), "so");
    if (!whole(days) || days < 1 || days > 7) return false;
    if (sessions.size() != 3) return false;
    bool any_on = false;
    for (const Json& s : sessions) any_on = any_on || field(s, "bat") == Json(true);
    if (!any_on) return false;
    auto counted = [](const Json& entry, std::string_view key, double hi) {
        const Json& v = field(entry, key);
        if (!v.is_number()) return false;
        const double x = v.get<double>();
        return whole(x) && x >= 1 && x <= hi;
    };
    for (const Json& s : sessions)
        if (!counted(s, "soTiet", 12)) return false;
    for (const Json& s : subjects)
        if (!counted(s, "so", 50)) return false;
    const double thickness = n(at(settings, "bang"), "day");
    if (!(thickness >= 1 && thickness <= 20)) return false;
    const Json& o = at(settings, "o");
    if (!(n(o, "dai") >= 5) || !(n(o, "rong") >= 5)) return false;
    return placements.size() <= kMaxPlacements;
}

bool font_ok(const Json* value, const Json& catalog) {
    if (!value || !value->is_string()) return false;
    const std::string& name = value->get_ref<const std::string&>();
    if (installed_fonts::is_system_font_id(name)) return true;
    const Json& list = at(catalog, "fonts");
    if (!list.is_array()) return false;
    for (const Json& font : list)
        if (field(font, "ma") == *value) return true;
    return false;
}

bool placement_ok(const Json& p) {
    const Json& code = field(p, "ma");
    if (!code.is_string() || scalars(code.get_ref<const std::string&>()) > kMaxStickerCode) return false;
    for (const char* key : {"x", "y", "xoay", "tyLe"})
        if (!finite_within(field(p, key), kMaxPlacementValue)) return false;
    return field(p, "tyLe").get<double>() > 0;
}

bool part_ok(const Json& part) {
    const Json& c = field(part, "color");
    if (!c.is_string() || !color(c.get_ref<const std::string&>())) return false;
    const Json& t = field(part, "triangles");
    // The list is flat, nine numbers to a triangle: 18 numbers are two triangles, and 20 are
    // refused.
    if (!t.is_array() || t.empty() || t.size() % 9 != 0) return false;
    for (const Json& x : t)
        if (!finite_within(x, kMaxStickerCoordinate)) return false;
    return true;
}

std::optional<std::string> stickers_error(const Json& placements, const Json& meshes) {
    std::set<std::string> seen;
    std::size_t triangles = 0;
    for (const Json& p : placements) {
        // Comes before the search for repeats, so a second placement of a known mesh still has its
        // own numbers checked. It also guarantees that ma is a string, which get_ref below needs.
        if (!placement_ok(p)) return "INVALID_STICKER_PLACEMENT";
        const std::string& code = field(p, "ma").get_ref<const std::string&>();
        // A mesh shared by several placements is printed once per placement but sent once.
        if (!seen.insert(code).second) continue;
        const Json& mesh = field(meshes, code);
        if (!mesh.is_array() || mesh.empty() || mesh.size() > kMaxStickerParts) return "MISSING_STICKER";
        for (const Json& part : mesh) {
            if (!part_ok(part)) return "INVALID_STICKER_MESH";
            triangles += field(part, "triangles").size() / 9;
            // The total runs over all distinct meshes, so two that fit alone can exceed the limit
            // together.
            if (triangles > kMaxStickerTriangles) return "STICKER_TRIANGLE_LIMIT";
        }
    }
    return std::nullopt;
}

}  // namespace

// Walks value and def side by side and returns the first error, or nothing. The default's type
// decides what is allowed. The path grows by .key for members and [] for elements, and serves both
// the message and, through rule_key, the rule lookup.
std::optional<std::string> recurse(const Json& value, const Json& def, const std::string& path, const Json& rules) {
    switch (def.type()) {
        case Json::value_t::boolean:
            if (!value.is_boolean()) return invalid(path);
            return std::nullopt;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            if (!value.is_number() || !number_ok(value.get<double>(), def.get<double>(), rule_key(path), rules))
                return invalid(path);
            return std::nullopt;
        case Json::value_t::string:
            if (!value.is_string() || !text_ok(value.get_ref<const std::string&>(), def.get_ref<const std::string&>(),
                                               rule_key(path), rules))
                return invalid(path);
            return std::nullopt;
        case Json::value_t::array:
            if (!value.is_array() || value.size() > kMaxArray) return invalid(path);
            // The first default element is the pattern for every element of value. An empty
            // default array gives no pattern, so its elements are accepted here without being
            // walked.
            if (def.empty() || value.empty()) return std::nullopt;
            for (const Json& element : value)
                if (auto error = recurse(element, def[0], path + "[]", rules)) return error;
            return std::nullopt;
        case Json::value_t::object:
            if (!value.is_object()) return invalid(path);
            // Both maps iterate their keys in ascending byte order.
            for (const auto& [key, member] : value.items())
                if (!def.contains(key)) return "UNKNOWN_TIMETABLE_FIELD: " + path + "." + key;
            // Runs only when no extra key was found, so at this level an unknown field is reported
            // ahead of a missing or bad one: with defaults a and b, a value holding b and z
            // reports z, not the missing a.
            for (const auto& [key, member] : def.items()) {
                auto it = value.find(key);
                if (it == value.end()) return "MISSING_TIMETABLE_FIELD: " + path + "." + key;
                if (auto error = recurse(*it, member, path + "." + key, rules)) return error;
            }
            return std::nullopt;
        default:  // null, and anything else a default cannot sensibly be
            return invalid(path);
    }
}

fonts::Result<layout::Layout> validate(const Request& request) {
    const common::JsonParseResult catalog = common::parse_json_strict(catalog_text());
    if (!catalog.value) return fonts::fail("INVALID_TIMETABLE_CATALOG");
    const common::JsonParseResult rules = common::parse_json_strict(rules_text());
    if (!rules.value) return fonts::fail("INVALID_TIMETABLE_RULES");

    // If the catalog has no defaults member, the walk compares with null and the request fails
    // with INVALID_TIMETABLE: settings.
    if (auto error = recurse(request.settings, at(*catalog.value, "defaults"), "settings", *rules.value))
        return fonts::fail(*error);
    const Json& settings = request.settings;

    if (!dimensions_ok(settings)) return fonts::fail("INVALID_TIMETABLE_DIMENSIONS");
    double cards = 0;
    for (const Json& subject : at(settings, "monHoc.ds")) cards += n(subject, "so");
    // Three subjects of 40 each pass the limit of 50 but make 120 cards and are refused; a total
    // of exactly 100 passes.
    if (cards > 100) return fonts::fail("TOO_MANY_SUBJECT_CARDS");
    if (request.machine != "u1" && request.machine != "bambu") return fonts::fail("INVALID_TIMETABLE_MACHINE");
    for (std::string_view setting : kFontSettings)
        if (!font_ok(find(settings, setting), *catalog.value)) return fonts::fail("INVALID_FONT");
    if (auto error = stickers_error(at(settings, "sticker.ds"), request.stickers)) return fonts::fail(*error);

    fonts::Result<layout::Layout> board = layout::build(settings);
    if (!board) return board;
    // Settings that are each in range can still add up to a larger board; a side of exactly 400
    // passes.
    if (board->W > kLimit || board->H > kLimit) return fonts::fail("TIMETABLE_EXCEEDS_400_MM");
    return board;
}

}  // namespace timetable::input
