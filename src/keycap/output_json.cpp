#include "keycap/output.hpp"

#include "common/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <sys/mman.h>

namespace keycap {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::string_view kNull = "null";
constexpr std::string_view kPartEnd = "]}";

// Shortest round-trip text of the value, as std::to_chars gives it (never locale-dependent).
// A value that is not finite has no JSON number; it cannot come out of a checked build, and is
// written as null rather than as broken JSON. Answers where the text ends, or null when it does
// not fit before `end`.
template <typename T>
char* put_number(char* at, char* end, T v) {
    if (!std::isfinite(v)) {
        if (end - at < static_cast<std::ptrdiff_t>(kNull.size())) return nullptr;
        return std::copy(kNull.begin(), kNull.end(), at);
    }
    auto [stop, ec] = std::to_chars(at, end, v);
    return ec == std::errc() ? stop : nullptr;
}

template <typename T>
std::size_t number_size(T v) {
    char buffer[32];
    return static_cast<std::size_t>(put_number(buffer, buffer + sizeof buffer, v) - buffer);
}

template <typename T>
void number(std::string& out, T v) {
    char buffer[32];
    out.append(buffer, static_cast<std::size_t>(put_number(buffer, buffer + sizeof buffer, v) - buffer));
}

std::string text(const std::string& s) { return common::dump_compact(common::Json(s)); }

// The same part to the byte: a float compare would take -0 for 0, which prints differently.
bool same_part(const Part& a, const Part& b) {
    return a.name == b.name && a.color == b.color && a.triangles.size() == b.triangles.size() &&
           (a.triangles.empty() ||
            std::memcmp(a.triangles.data(), b.triangles.data(), a.triangles.size() * sizeof(float)) == 0);
}

// The text of one part, written where the layout puts it and, when an object repeats the part,
// copied to the second place; its triangles are let go once they are written.
struct Piece {
    const Part* part = nullptr;
    std::string head;  // up to the opening bracket of the triangles
    std::size_t size = 0;
    std::size_t at = kNone, again = kNone;
    std::vector<float>* own = nullptr;  // to let go once written, when the result is released
};

std::size_t measure(const Piece& piece) {
    const std::vector<float>& t = piece.part->triangles;
    std::size_t size = piece.head.size() + kPartEnd.size() + (t.empty() ? 0 : t.size() - 1);
    for (float v : t) size += number_size(v);
    return size;
}

// The sizes were measured by the same calls on the same numbers: a text that does not end where
// its size says is a fault in this file, never something the input can cause.
void write(const Piece& piece, char* base) {
    char* at = base + piece.at;
    char* const end = at + piece.size;
    at = std::copy(piece.head.begin(), piece.head.end(), at);
    const std::vector<float>& t = piece.part->triangles;
    for (std::size_t i = 0; i < t.size() && at; ++i) {
        if (i) *at++ = ',';
        at = put_number(at, end, t[i]);
    }
    if (!at || end - at != static_cast<std::ptrdiff_t>(kPartEnd.size()))
        throw std::logic_error("keycap JSON: a part's text does not fill its place");
    std::copy(kPartEnd.begin(), kPartEnd.end(), at);
    if (piece.again != kNone) std::memcpy(base + piece.again, base + piece.at, piece.size);
    if (piece.own) std::vector<float>().swap(*piece.own);
}

// The text around the parts, each stretch with the place it starts at.
class Layout {
public:
    explicit Layout(std::vector<Piece>& pieces) : pieces_(pieces) {}
    void literal(std::string_view s) {
        if (!literals_.empty() && literals_.back().first + literals_.back().second.size() == size_) {
            literals_.back().second += s;
        } else {
            literals_.push_back({size_, std::string(s)});
        }
        size_ += s.size();
    }
    void place(std::size_t k) {
        Piece& piece = pieces_[k];
        (piece.at == kNone ? piece.at : piece.again) = size_;
        size_ += piece.size;
    }
    std::size_t size() const { return size_; }
    void write_literals(char* base) const {
        for (const auto& [at, s] : literals_) std::memcpy(base + at, s.data(), s.size());
    }

private:
    std::vector<Piece>& pieces_;
    std::vector<std::pair<std::size_t, std::string>> literals_;
    std::size_t size_ = 0;
};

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

void each(std::size_t count, const ForEach& for_each, const std::function<void(std::size_t)>& task) {
    if (for_each && count > 1) {
        for_each(count, task);
    } else {
        for (std::size_t i = 0; i < count; ++i) task(i);
    }
}

// Writes the result; with `release`, the same result is let go part by part as its text is
// written, so that the triangles and their text are not held in full at once. Every part's size
// is measured first, so that each has its own place in the text and the parts can be written in
// any order, side by side.
std::string write(const Output& output, Output* release, const ForEach& for_each) {
    std::vector<Piece> pieces;
    pieces.reserve(output.parts.size());
    auto piece_of = [&](const Part& p, std::vector<float>* own) {
        Piece piece;
        piece.part = &p;
        piece.head = "{\"name\":" + text(p.name) + ",\"color\":" + text(p.color) + ",\"triangles\":[";
        piece.own = own;
        pieces.push_back(std::move(piece));
        return pieces.size() - 1;
    };
    for (std::size_t i = 0; i < output.parts.size(); ++i)
        piece_of(output.parts[i], release ? &release->parts[i].triangles : nullptr);
    // The objects hold the same parts again, in the same order: the text of such a part is
    // copied, not formatted a second time. `copy_of` names the piece an object's part repeats or
    // that writes it.
    std::vector<std::vector<std::size_t>> copy_of(output.objects.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < output.objects.size(); ++i) {
        for (std::size_t j = 0; j < output.objects[i].parts.size(); ++j) {
            const Part& p = output.objects[i].parts[j];
            std::vector<float>* mine = release ? &release->objects[i].parts[j].triangles : nullptr;
            if (next < output.parts.size() && same_part(p, output.parts[next])) {
                if (mine) std::vector<float>().swap(*mine);  // written from the list's part
                copy_of[i].push_back(next++);
            } else {
                copy_of[i].push_back(piece_of(p, mine));
            }
        }
    }
    each(pieces.size(), for_each, [&](std::size_t k) { pieces[k].size = measure(pieces[k]); });

    Layout layout(pieces);
    layout.literal("{\"parts\":[");
    for (std::size_t i = 0; i < output.parts.size(); ++i) {
        if (i) layout.literal(",");
        layout.place(i);
    }
    layout.literal("],\"objects\":[");
    for (std::size_t i = 0; i < output.objects.size(); ++i) {
        const Object& o = output.objects[i];
        std::string head = i ? "," : "";
        head += "{\"name\":" + text(o.name) + ",\"plate\":";
        number(head, o.plate);
        head += ",\"parts\":[";
        layout.literal(head);
        for (std::size_t j = 0; j < o.parts.size(); ++j) {
            if (j) layout.literal(",");
            layout.place(copy_of[i][j]);
        }
        layout.literal("]}");
    }
    std::string tail = "],\"measurements\":{\"rong\":";
    number(tail, output.measurements.rong);
    tail += ",\"cao\":";
    number(tail, output.measurements.cao);
    tail += ",\"day\":";
    number(tail, output.measurements.day);
    tail += "},\"warnings\":[";
    for (std::size_t i = 0; i < output.warnings.size(); ++i) {
        if (i) tail += ',';
        tail += text(output.warnings[i]);
    }
    tail += "]}";
    layout.literal(tail);

    // The triangles let go so far, and what the build left behind, are many small blocks that the
    // allocator would keep for itself; the text is one block it takes anew from the system, and is
    // touched in full before the first part is written. Handing the freed blocks back first keeps
    // the two from adding up in the process's memory.
    if (release) malloc_trim(0);
    std::string out;
    out.reserve(layout.size());
    ask_for_large_pages(out);
    out.resize(layout.size());
    char* const base = out.data();
    layout.write_literals(base);
    each(pieces.size(), for_each, [&](std::size_t k) { write(pieces[k], base); });
    return out;
}

}  // namespace

std::string to_json(const Output& output, const ForEach& for_each) { return write(output, nullptr, for_each); }

std::string to_json(Output&& output, const ForEach& for_each) { return write(output, &output, for_each); }

}  // namespace keycap
