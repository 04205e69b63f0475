#include "keycap/output.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>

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
    if (ec == std::errc()) out.append(buffer, static_cast<std::size_t>(end - buffer));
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

// Where a part's text stands in the output.
struct Span {
    std::size_t begin, size;
};

// The same part to the byte: a float compare would take -0 for 0, which prints differently.
bool same_part(const Part& a, const Part& b) {
    return a.name == b.name && a.color == b.color && a.triangles.size() == b.triangles.size() &&
           (a.triangles.empty() ||
            std::memcmp(a.triangles.data(), b.triangles.data(), a.triangles.size() * sizeof(float)) == 0);
}

}  // namespace

namespace {

// The triangles are many small blocks that the allocator would keep for itself after they are
// freed; the text that replaces them is one block it takes anew from the system. Handing the freed
// blocks back keeps the two from adding up in the process's memory.
void give_back_freed_memory() { malloc_trim(0); }

// The text of a large build is tens of megabytes in one fresh block, first touched page by page
// as it is written; a fault per small page cost as much as writing the numbers. Asking for large
// pages (where the system grants them on request) brings the block in 2 MiB at a time. Only whole
// large pages inside the block are asked for; a refusal changes nothing.
void ask_for_large_pages(std::string& out) {
    constexpr std::uintptr_t kLarge = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(out.data());
    const std::uintptr_t first = (begin + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t last = (begin + out.capacity()) & ~(kLarge - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Writes the result; with `release`, the same result is let go part by part as its text is
// written, so that the triangles and their text are not held in full at once.
std::string write(const Output& output, Output* release) {
    // The objects hold the same parts again, in the same order: the text of such a part is
    // copied, not formatted a second time. `copy_of` names the part of the list an object's part
    // repeats, or none when it differs.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::vector<std::size_t>> copy_of(output.objects.size());
    std::size_t next = 0;
    std::size_t numbers = 0;
    for (const Part& p : output.parts) numbers += p.triangles.size();
    for (std::size_t i = 0; i < output.objects.size(); ++i) {
        for (const Part& p : output.objects[i].parts) {
            copy_of[i].push_back(next < output.parts.size() && same_part(p, output.parts[next]) ? next++ : kNone);
            numbers += p.triangles.size();
        }
    }
    auto let_go = [](std::vector<float>& triangles) { std::vector<float>().swap(triangles); };
    if (release)
        for (std::size_t i = 0; i < output.objects.size(); ++i)
            for (std::size_t j = 0; j < copy_of[i].size(); ++j)
                if (copy_of[i][j] != kNone) let_go(release->objects[i].parts[j].triangles);
    if (release) give_back_freed_memory();

    std::string out;
    // A number takes eleven characters with its comma at most in a usual mesh: a short guess
    // would copy the whole text as it grows, a long one costs only address space.
    out.reserve(numbers * 12 + 256 * (output.parts.size() + output.objects.size() + output.warnings.size() + 1));
    ask_for_large_pages(out);
    std::vector<Span> written;
    written.reserve(output.parts.size());
    out += "{\"parts\":[";
    for (std::size_t i = 0; i < output.parts.size(); ++i) {
        if (i) out += ',';
        const std::size_t begin = out.size();
        part(out, output.parts[i]);
        written.push_back({begin, out.size() - begin});
        if (release) let_go(release->parts[i].triangles);
    }
    if (release) give_back_freed_memory();
    out += "],\"objects\":[";
    for (std::size_t i = 0; i < output.objects.size(); ++i) {
        const Object& o = output.objects[i];
        if (i) out += ',';
        out += "{\"name\":";
        text(out, o.name);
        out += ",\"plate\":";
        number(out, o.plate);
        out += ",\"parts\":[";
        for (std::size_t j = 0; j < o.parts.size(); ++j) {
            if (j) out += ',';
            if (const std::size_t k = copy_of[i][j]; k != kNone) {
                out.append(out, written[k].begin, written[k].size);
            } else {
                part(out, o.parts[j]);
                if (release) let_go(release->objects[i].parts[j].triangles);
            }
        }
        out += "]}";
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

}  // namespace

std::string to_json(const Output& output) { return write(output, nullptr); }

std::string to_json(Output&& output) { return write(output, &output); }

}  // namespace keycap
