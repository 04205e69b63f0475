// Reading one edit of the request's list and checking it against the picture.
#include "maker/edit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace maker::edit {
namespace {

using common::Json;

// Integers and fractions alike are stored as double. On any other type `out` keeps its state, and
// the range is left to validate.
bool number(const Json& v, std::optional<double>& out) {
    if (!v.is_number()) return false;
    out = v.get<double>();
    return true;
}

// The list is built aside and moved in only once each item has proved a number, so a bad item
// halfway leaves `out` unset. An empty array is accepted here; points_ok later refuses it for its
// count.
bool numbers(const Json& v, std::optional<std::vector<double>>& out) {
    if (!v.is_array()) return false;
    std::vector<double> list;
    list.reserve(v.size());
    for (const Json& item : v) {
        if (!item.is_number()) return false;
        list.push_back(item.get<double>());
    }
    out = std::move(list);
    return true;
}

bool text(const Json& v, std::optional<std::string>& out) {
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
}

// A JSON integer token in the signed 16-bit range: 3.0 and 70000 are refused.
bool label(const Json& v, std::optional<std::int16_t>& out) {
    // Unsigned values are compared as unsigned first: read as int64_t, 18446744073709551615 would
    // turn into -1 and pass the range test below.
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int16_t>::max())) return false;
        out = static_cast<std::int16_t>(n);
        return true;
    }
    if (!v.is_number_integer()) return false;
    const auto n = v.get<std::int64_t>();
    if (n < std::numeric_limits<std::int16_t>::min() || n > std::numeric_limits<std::int16_t>::max()) return false;
    out = static_cast<std::int16_t>(n);
    return true;
}

// The studio sends the number 1; true and every other non-zero number set it as well.
bool flag(const Json& v, bool& out) {
    if (v.is_boolean()) out = v.get<bool>();
    else if (v.is_number()) out = v.get<double>() != 0;
    else return false;
    return true;
}

// An absent value passes, so a command that needs the field must test for its presence itself.
// Both ends are allowed.
bool within(const std::optional<double>& v, double top) {
    return !v || (std::isfinite(*v) && *v >= 0 && *v <= top);
}

// 4 to 2,000 numbers (or exactly `exact`), even in count, x values up to the width and y values
// up to the height.
bool points_ok(const std::optional<std::vector<double>>& pts, const vectorize::Snapshot& s, std::size_t exact = 0) {
    if (!pts) return false;
    const std::size_t n = pts->size();
    // A non-zero `exact` replaces the range and parity tests altogether.
    if (exact ? n != exact : (n < 4 || n > 2000 || n % 2 != 0)) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = (*pts)[i];
        // Even indexes hold x, odd ones y. The far edge counts as inside: at width 100, x = 100
        // passes.
        const double top = i % 2 == 0 ? s.width : s.height;
        if (!std::isfinite(v) || v < 0 || v > top) return false;
    }
    return true;
}

}  // namespace

// Checks only the keys and the JSON types; whether the values suit the command and the picture is
// decided by validate.
std::optional<Edit> read_edit(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    Edit e;
    bool has_cmd = false;
    for (const auto& [key, v] : value.items()) {
        bool ok = true;
        if (key != "cmd" && key != "x" && key != "y" && key != "ci" && key != "cut" && key != "rad" && key != "pts" &&
            key != "wpx" && key != "box" && key != "shape" && key != "mode")
            return std::nullopt;
        // A null counts as an absent field, but only after the key test above, so an unknown key
        // is refused even when null. A null cmd leaves has_cmd false and the edit is refused at
        // the end.
        if (v.is_null()) continue;
        if (key == "cmd") {
            if (!v.is_string()) return std::nullopt;
            e.cmd = v.get<std::string>();
            has_cmd = true;
        } else if (key == "x") ok = number(v, e.x);
        else if (key == "y") ok = number(v, e.y);
        else if (key == "ci") ok = label(v, e.ci);
        else if (key == "cut") ok = flag(v, e.cut);
        else if (key == "rad") ok = number(v, e.rad);
        else if (key == "pts") ok = numbers(v, e.pts);
        else if (key == "wpx") ok = number(v, e.wpx);
        else if (key == "box") ok = numbers(v, e.box);
        else if (key == "shape") ok = text(v, e.shape);
        else ok = text(v, e.mode);
        if (!ok) return std::nullopt;
    }
    if (!has_cmd) return std::nullopt;
    return e;
}

bool validate(const Edit& e, const vectorize::Snapshot& s) {
    const std::string& c = e.cmd;
    if (c != "brush" && c != "paint" && c != "patch" && c != "patchall" && c != "erase" && c != "frame" &&
        c != "cutline" && c != "undo")
        return false;
    // One bound, the longer side, serves coordinates and lengths alike: in a 300 by 200 picture
    // each of the four may be up to 300.
    const double side = std::max(s.width, s.height);
    if (!within(e.x, side) || !within(e.y, side) || !within(e.rad, side) || !within(e.wpx, side)) return false;
    // These commands need a palette index: with 8 colours 0 to 7 pass, and with an empty palette
    // none does.
    if ((c == "brush" || c == "paint" || c == "patch") &&
        (!e.ci || *e.ci < 0 || static_cast<std::size_t>(*e.ci) >= s.palette.size()))
        return false;
    // within lets a wpx of 0 or an absent one through, so both are refused here.
    if ((c == "brush" || c == "cutline") && (!points_ok(e.pts, s) || !e.wpx || !(*e.wpx > 0))) return false;
    // The box is checked as x, y, x, y, with no order required between the two points.
    if (c == "frame" && (!points_ok(e.box, s, 4) || !e.shape || (*e.shape != "ellipse" && *e.shape != "rect") ||
                         !e.mode || (*e.mode != "remove" && *e.mode != "keep")))
        return false;
    return true;
}

}  // namespace maker::edit
