#pragma once
// The result of a keycap or charm build: coloured parts, the objects with the plate each stands
// on, the measurements and the warnings; and the step that lays the objects out on plates.
#include "common/job_slot.hpp"
#include "fonts/result.hpp"
#include "keycap/input.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace keycap {

// Runs task(i) once for every i below `count`, perhaps several at a time on other threads, and
// returns when every one has run. The builders take one from their caller rather than starting
// threads of their own; without one, everything runs one by one on the calling thread.
using ForEach = std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)>;

struct Part {
    std::string name;              // "Thân " or "Chữ " and the character
    std::string color;             // "#" and six hex digits
    std::vector<float> triangles;  // nine per triangle
};

struct Object {
    std::string name;  // the character
    std::uint32_t plate = 0;
    std::vector<Part> parts;  // the body first, then the legend when there is one
};

struct Measurements {
    double rong = 0;  // plate side along x: the bed
    double cao = 0;   // plate side along y: the bed
    double day = 0;   // height of the tallest object
};

struct Output {
    std::vector<Part> parts;  // every object's parts, object after object
    std::vector<Object> objects;
    Measurements measurements;
    std::vector<std::string> warnings;
};

// Smallest and largest x, y, z over an object's coordinates, taken as doubles; NaNs are passed over.
struct Bounds {
    double min_x, min_y, min_z, max_x, max_y, max_z;
};

Bounds bounds_of(const std::vector<Part>& parts);

inline constexpr const char* kTooLargeForBed = "Ký tự vượt khổ bàn in.";
inline constexpr const char* kCancelled = "Đã huỷ dựng Keycap.";
// The free border the layout keeps, in all: half of it on each side of the bed.
inline constexpr double kBedMargin = 10;
inline constexpr double kPlatePitch = 1.2;  // plates stand 1.2 bed sizes apart

// Sets the objects (standing around the origin, bounds in the same order) side by side on square
// plates of the bed's size, row by row from the top left, as many plates as they need, the plates
// themselves in a square grid; then assembles the result. Only `bed` and `gap` are read.
fonts::Result<Output> finish(std::vector<Object> objects, const std::vector<Bounds>& bounds,
                             const Parameters& parameters, const common::CancelFlag& cancel,
                             std::vector<std::string> warnings);

// The compact JSON text of the result, keys in declared order, every coordinate as the shortest
// decimal that reads back as the same 32-bit float. With `for_each` the parts are written side by
// side, each into its own place in the text; the text is the same to the byte.
std::string to_json(const Output& output, const ForEach& for_each = {});
// The same text; the result's triangles are let go as they are written.
std::string to_json(Output&& output, const ForEach& for_each = {});

}  // namespace keycap
