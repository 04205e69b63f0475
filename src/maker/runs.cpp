#include "maker/runs.hpp"

#include "maker/cancel.hpp"
#include "maker/span_fill.hpp"

#include <algorithm>
#include <numeric>

namespace maker::runs {
namespace {

// Rows between two reads of the cancel flag.
constexpr std::size_t kPollRows = 64;

// Union of run sets with the smaller index as the root, so that the numbering depends on the
// canvas alone.
std::uint32_t root_of(std::vector<std::uint32_t>& parent, std::uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

void join(std::vector<std::uint32_t>& parent, std::uint32_t a, std::uint32_t b) {
    a = root_of(parent, a);
    b = root_of(parent, b);
    if (a == b) return;
    if (a < b) parent[b] = a;
    else parent[a] = b;
}

// The runs of a row whose bytes are 0 or not: of the set pixels, or of both kinds in turn.
void row_runs(const std::uint8_t* row, std::size_t w, bool both, Components& c) {
    std::size_t x = 0;
    while (x < w) {
        const bool set = row[x] != 0;
        if (!set && !both) {
            x = span_fill::run_end(row, x, w, false);
            continue;
        }
        const std::size_t end = span_fill::run_end(row, x, w, set);
        c.first.push_back(static_cast<std::uint16_t>(x));
        c.last.push_back(static_cast<std::uint16_t>(end - 1));
        c.value.push_back(set ? 1 : 0);
        x = end;
    }
}

// Joins the runs of neighbouring rows that share a column and hold the same class, then numbers
// the components and measures them.
void label(Components& c, std::size_t w, std::size_t h) {
    const auto n = static_cast<std::uint32_t>(c.first.size());
    std::vector<std::uint32_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0u);
    for (std::size_t y = 1; y < h; ++y) {
        std::uint32_t i = c.row_start[y - 1], j = c.row_start[y];
        const std::uint32_t i_end = c.row_start[y], j_end = c.row_start[y + 1];
        while (i < i_end && j < j_end) {
            if (c.first[i] <= c.last[j] && c.first[j] <= c.last[i] && c.value[i] == c.value[j]) join(parent, i, j);
            if (c.last[i] < c.last[j]) ++i;
            else ++j;
        }
    }
    c.component.assign(n, 0);
    c.count = 0;
    for (std::uint32_t r = 0; r < n; ++r) {
        const std::uint32_t root = root_of(parent, r);
        // A root is its set's smallest run, so it is numbered before any run that joins it.
        c.component[r] = root == r ? c.count++ : c.component[root];
    }
    c.size.assign(c.count, 0);
    c.border.assign(c.count, 0);
    for (std::size_t y = 0; y < h; ++y)
        for (std::uint32_t r = c.row_start[y]; r < c.row_start[y + 1]; ++r) {
            const std::uint32_t k = c.component[r];
            c.size[k] += std::uint64_t{c.last[r]} - c.first[r] + 1;
            if (y == 0 || y + 1 == h || c.first[r] == 0 || c.last[r] + std::size_t{1} == w) c.border[k] = 1;
        }
}

// The runs of every row, each row's bytes handed by `row_of(y)`; nothing past `most` runs or on a
// cancel.
template <typename RowOf>
std::optional<Components> gather(std::size_t w, std::size_t h, bool both, std::size_t most,
                                 const common::CancelFlag& cancel, bool& stopped, const RowOf& row_of) {
    stopped = false;
    Components c;
    c.row_start.reserve(h + 1);
    for (std::size_t y = 0; y < h; ++y) {
        if (y % kPollRows == 0 && cancelled(cancel)) {
            stopped = true;
            return std::nullopt;
        }
        c.row_start.push_back(static_cast<std::uint32_t>(c.first.size()));
        row_runs(row_of(y), w, both, c);
        if (c.first.size() > most) return std::nullopt;
    }
    c.row_start.push_back(static_cast<std::uint32_t>(c.first.size()));
    label(c, w, h);
    return c;
}

}  // namespace

std::optional<Components> of_mask(const std::vector<std::uint8_t>& mask, std::size_t width, std::size_t height,
                                  bool both, std::size_t most, const common::CancelFlag& cancel, bool& stopped) {
    return gather(width, height, both, most, cancel, stopped,
                  [&](std::size_t y) { return mask.data() + y * width; });
}

std::optional<Components> of_labels(const std::vector<std::int16_t>& labels, std::size_t width, std::size_t height,
                                    std::int16_t value, std::size_t most, const common::CancelFlag& cancel,
                                    bool& stopped) {
    std::vector<std::uint8_t> open(width);
    return gather(width, height, false, most, cancel, stopped, [&](std::size_t y) {
        const std::int16_t* row = labels.data() + y * width;
        for (std::size_t x = 0; x < width; ++x) open[x] = (row[x] < 0) | (row[x] == value);
        return open.data();
    });
}

}  // namespace maker::runs
