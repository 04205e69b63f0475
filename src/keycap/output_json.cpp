#include "keycap/output.hpp"

#include <charconv>
#include <cmath>

namespace keycap {
namespace {

// Shortest round-trip text of the value, as std::to_chars gives it (never locale-dependent).
// A value that is not finite has no JSON number; it cannot come out of a checked build, and is
// written as null rather than as broken JSON.
template <typename T>
void number(std::string& out, T v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

void text(std::string& out, const std::string& s) { out += common::dump_compact(common::Json(s)); }

void part(std::string& out, const Part& p) {
    out += "{\"name\":";
    text(out, p.name);
    out += ",\"color\":";
    text(out, p.color);
    out += ",\"triangles\":[";
    for (std::size_t i = 0; i < p.triangles.size(); ++i) {
        if (i) out += ',';
        number(out, p.triangles[i]);
    }
    out += "]}";
}

void parts(std::string& out, const std::vector<Part>& list) {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        part(out, list[i]);
    }
    out += ']';
}

}  // namespace

std::string to_json(const Output& output) {
    std::size_t floats = 0;
    for (const Part& p : output.parts) floats += p.triangles.size();
    std::string out;
    out.reserve(floats * 2 * 10 + 256);  // every list twice, about ten characters a number
    out += "{\"parts\":";
    parts(out, output.parts);
    out += ",\"objects\":[";
    for (std::size_t i = 0; i < output.objects.size(); ++i) {
        const Object& o = output.objects[i];
        if (i) out += ',';
        out += "{\"name\":";
        text(out, o.name);
        out += ",\"plate\":";
        number(out, o.plate);
        out += ",\"parts\":";
        parts(out, o.parts);
        out += '}';
    }
    out += "],\"measurements\":{\"rong\":";
    number(out, output.measurements.rong);
    out += ",\"cao\":";
    number(out, output.measurements.cao);
    out += ",\"day\":";
    number(out, output.measurements.day);
    out += "},\"warnings\":[";
    for (std::size_t i = 0; i < output.warnings.size(); ++i) {
        if (i) out += ',';
        text(out, output.warnings[i]);
    }
    out += "]}";
    return out;
}

}  // namespace keycap
