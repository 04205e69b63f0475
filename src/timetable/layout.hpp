#pragma once
// The outer size of a timetable board, computed from its settings: the columns of the weekdays
// between the side margins, and the rows of the sessions in use with their gaps between the top
// and bottom margins. It decides whether a board can be built and how large it is; the mesh is
// made elsewhere.
#include "common/json.hpp"
#include "fonts/result.hpp"

#include <string>
#include <string_view>

namespace timetable::layout {

struct Layout {
    double W = 0;  // outer width, millimetres
    double H = 0;  // outer height, millimetres

    common::Json to_json() const;  // {"H", "W"}
};

// The member `key` of `value` as a double: a JSON number of any kind as it reads, and 0 when
// `value` is not an object, the member is absent or it is not a number. Lenient on purpose: the
// layout is also asked about settings no check has seen.
double n(const common::Json& value, std::string_view key);

// The board size, or the message of a cell that cannot hold its corner radius, of `buoi` that is
// not an array ("INVALID_TIMETABLE: buoi") or of no session in use.
fonts::Result<Layout> build(const common::Json& settings);

// The shortest decimal text that reads back as the same double, never with an exponent and
// without a fractional part when whole ("31", "5.5"); no locale is consulted.
std::string decimal(double value);

}  // namespace timetable::layout
