// Replaying the user's edit list on the label image: strokes, frames, area recolouring, hole
// patches, the gap closing of patchall, undo, and the regions traced again at the end.
#include "maker/edit.hpp"

#include "common/saturate.hpp"
#include "maker/cancel.hpp"
#include "maker/numeric.hpp"
#include "maker/span_fill.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <utility>

namespace maker::edit {
namespace {

using Labels = std::vector<std::int16_t>;

// The working labels with a log of what the running edit changed, so that an edit costs the
// pixels it touches and not a copy and a comparison of the whole image.
class Canvas {
public:
    Canvas(Labels labels, std::size_t width, std::size_t height)
        : labels_(std::move(labels)), width_(width), height_(height) {}

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::int16_t at(std::size_t i) const { return labels_[i]; }
    const Labels& labels() const { return labels_; }
    Labels take() { return std::move(labels_); }

    void set(std::size_t i, std::int16_t value) {
        if (labels_[i] == value) return;
        index_.push_back(static_cast<std::uint32_t>(i));
        before_.push_back(labels_[i]);
        labels_[i] = value;
    }

    // How the labels were before the running edit: a full copy when the edit changed so much
    // that the log would be larger, else the log itself. Empty when nothing changed.
    struct Undo {
        Labels full;
        std::vector<std::uint32_t> index;
        std::vector<std::int16_t> before;
    };
    bool changed() const { return !index_.empty(); }
    Undo finish() {
        Undo u;
        if (index_.size() * (sizeof(std::uint32_t) + sizeof(std::int16_t)) > labels_.size() * sizeof(std::int16_t)) {
            u.full = labels_;
            for (std::size_t k = index_.size(); k-- > 0;) u.full[index_[k]] = before_[k];
            index_.clear();
            before_.clear();
        } else {
            u.index = std::move(index_);
            u.before = std::move(before_);
            index_ = {};
            before_ = {};
        }
        return u;
    }
    void restore(Undo& u) {
        if (!u.full.empty()) labels_ = std::move(u.full);
        else
            for (std::size_t k = u.index.size(); k-- > 0;) labels_[u.index[k]] = u.before[k];
    }

private:
    Labels labels_;
    std::size_t width_, height_;
    std::vector<std::uint32_t> index_;
    std::vector<std::int16_t> before_;
};

std::int16_t colourless(std::int16_t label) { return label < 0 ? std::int16_t{-1} : label; }

std::int64_t clamp_index(double v, std::int64_t lo, std::int64_t hi) {
    return std::clamp(common::saturating_cast<std::int64_t>(v), lo, hi);
}

// Spans of one row whose pixels lie within r of a segment by far more than the rounding of the
// exact test: the discs around the ends and the band along the segment, each taken inside by a
// ten-thousandth of a pixel. Their pixels are painted untested; the test decides only the few
// pixels near the ends of the row's part of the stroke, so the painted pixels stay the same.
struct Sure {
    double a[3] = {1, 1, 1}, b[3] = {0, 0, 0};  // empty while a > b
    bool holds(double px) const {
        return (a[0] <= px && px <= b[0]) || (a[1] <= px && px <= b[1]) || (a[2] <= px && px <= b[2]);
    }
    // The union of the spans when it is one interval (and not empty).
    std::optional<std::pair<double, double>> joined() const {
        std::pair<double, double> spans[3];
        int n = 0;
        for (int k = 0; k < 3; ++k)
            if (a[k] <= b[k]) spans[n++] = {a[k], b[k]};
        if (n == 0) return std::nullopt;
        std::sort(spans, spans + n);
        std::pair<double, double> u = spans[0];
        for (int k = 1; k < n; ++k) {
            if (spans[k].first > u.second) return std::nullopt;
            u.second = std::max(u.second, spans[k].second);
        }
        return u;
    }
};

Sure surely_inside(double x0, double y0, double x1, double y1, double len, double py, double r) {
    Sure s;
    const double rs = r - 1e-4;  // r is at least half a pixel
    const double ends[2][2] = {{x0, y0}, {x1, y1}};
    for (int k = 0; k < 2; ++k) {
        const double ey = py - ends[k][1];
        const double q = rs * rs - ey * ey;
        if (q <= 0) continue;
        const double half = std::sqrt(q);
        s.a[k] = ends[k][0] - half;
        s.b[k] = ends[k][0] + half;
    }
    if (len <= 1e-9) return s;
    // Along the segment: 0 <= (p - p0) . d <= |d|^2 and |(p - p0) x d| <= rs |d|, both linear in px.
    const double dx = x1 - x0, dy = y1 - y0, reach = rs * std::sqrt(len);
    double a = -std::numeric_limits<double>::infinity(), b = std::numeric_limits<double>::infinity();
    const auto within = [&](double slope, double at_zero, double lo, double hi) {
        if (slope == 0) {
            if (!(lo <= at_zero && at_zero <= hi)) a = 1, b = 0;
            return;
        }
        double p = (lo - at_zero) / slope, q = (hi - at_zero) / slope;
        if (p > q) std::swap(p, q);
        a = std::max(a, p);
        b = std::min(b, q);
    };
    within(dx, (py - y0) * dy - x0 * dx, 0, len);
    within(-dy, dx * (py - y0) + dy * x0, -reach, reach);
    if (a <= b) s.a[2] = a, s.b[2] = b;
    return s;
}

Result<Done> stroke(Canvas& canvas, const Edit& e, std::int16_t value, const common::CancelFlag& cancel) {
    const double r = std::max(*e.wpx / 2, 0.5);
    const double r2 = r * r;
    std::vector<double> p(e.pts->size());
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<double>(static_cast<float>((*e.pts)[i]));
    const auto w = static_cast<std::int64_t>(canvas.width()), h = static_cast<std::int64_t>(canvas.height());
    for (std::size_t k = 0; k + 3 < p.size(); k += 2) {
        const double x0 = p[k], y0 = p[k + 1], x1 = p[k + 2], y1 = p[k + 3];
        const std::int64_t ra = clamp_index(std::floor(std::min(y0, y1) - r - 1), 0, h - 1);
        const std::int64_t rb = clamp_index(std::ceil(std::max(y0, y1) + r + 1), 0, h - 1);
        const std::int64_t ca = clamp_index(std::floor(std::min(x0, x1) - r - 1), 0, w - 1);
        const std::int64_t cb = clamp_index(std::ceil(std::max(x0, x1) + r + 1), 0, w - 1);
        if (ra > rb) continue;
        const double dx = x1 - x0, dy = y1 - y0;
        const double len = dx * dx + dy * dy;
        for (std::int64_t row = ra; row <= rb; ++row) {
            if (cancelled(cancel)) return fail(kCancelled);
            const double py = static_cast<double>(row);
            // Only the part of the segment within r + 1 of the row can come within r of one of its
            // pixels; columns farther than r + 2 from that part's x range are skipped untested,
            // which keeps a long slanted stroke from testing its whole bounding box.
            double s0 = 0, s1 = 1;
            if (dy != 0) {
                s0 = (py - r - 1 - y0) / dy;
                s1 = (py + r + 1 - y0) / dy;
                if (s0 > s1) std::swap(s0, s1);
                s0 = std::max(s0, 0.0);
                s1 = std::min(s1, 1.0);
                if (s0 > s1) continue;
            }
            const double xa = x0 + s0 * dx, xb = x0 + s1 * dx;
            const std::int64_t from = std::max(ca, clamp_index(std::floor(std::min(xa, xb) - r - 2), 0, w - 1));
            const std::int64_t to = std::min(cb, clamp_index(std::ceil(std::max(xa, xb) + r + 2), 0, w - 1));
            const Sure sure = surely_inside(x0, y0, x1, y1, len, py, r);
            // The columns of the sure spans when they join into one: painted in a run.
            std::int64_t run_a = to + 1, run_b = to;
            if (const auto joined = sure.joined()) {
                run_a = std::max(from, clamp_index(std::ceil(joined->first), from, to + 1));
                run_b = std::min(to, clamp_index(std::floor(joined->second), from - 1, to));
                for (std::int64_t col = run_a; col <= run_b; ++col)
                    canvas.set(static_cast<std::size_t>(row * w + col), value);
            }
            for (std::int64_t col = from; col <= to; ++col) {
                if (col == run_a && run_a <= run_b) {
                    col = run_b;
                    continue;
                }
                const double px = static_cast<double>(col);
                if (sure.holds(px)) {
                    canvas.set(static_cast<std::size_t>(row * w + col), value);
                    continue;
                }
                double d2;
                if (len > 1e-9) {
                    const double t = std::clamp(((px - x0) * dx + (py - y0) * dy) / len, 0.0, 1.0);
                    const double ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
                    d2 = ex * ex + ey * ey;
                } else {
                    d2 = (px - x0) * (px - x0) + (py - y0) * (py - y0);
                }
                if (d2 <= r2) canvas.set(static_cast<std::size_t>(row * w + col), value);
            }
        }
    }
    return Done{};
}

Result<Done> frame(Canvas& canvas, const Edit& e, std::int16_t value, const common::CancelFlag& cancel) {
    const std::vector<double>& b = *e.box;
    const double x0 = std::min(b[0], b[2]), x1 = std::max(b[0], b[2]);
    const double y0 = std::min(b[1], b[3]), y1 = std::max(b[1], b[3]);
    if (x1 - x0 < 1 || y1 - y0 < 1) return Done{};
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, rx = (x1 - x0) / 2, ry = (y1 - y0) / 2;
    const bool ellipse = *e.shape == "ellipse", keep = *e.mode == "keep";
    const std::size_t w = canvas.width();
    for (std::size_t row = 0; row < canvas.height(); ++row) {
        if (auto stop = input::check(cancel)) return fail(*stop);
        const double py = static_cast<double>(row) + 0.5;
        for (std::size_t col = 0; col < w; ++col) {
            const double px = static_cast<double>(col) + 0.5;
            bool inside = x0 <= px && px <= x1 && y0 <= py && py <= y1;
            if (inside && ellipse) {
                const double u = (px - cx) / rx, v = (py - cy) / ry;
                inside = u * u + v * v <= 1;
            }
            if (inside != keep) canvas.set(row * w + col, value);
        }
    }
    return Done{};
}

// paint, erase and patch: the 4-connected area of the clicked pixel's label takes a new label.
Result<Done> area(Canvas& canvas, const Edit& e, std::int16_t background, const common::CancelFlag& cancel) {
    if (!e.x || !e.y) return fail(kInvalidEdit);
    const double col = numeric::round_half_away(*e.x), row = numeric::round_half_away(*e.y);
    const std::size_t w = canvas.width(), h = canvas.height();
    if (!(col < static_cast<double>(w)) || !(row < static_cast<double>(h))) return Done{};
    const std::size_t start = static_cast<std::size_t>(row) * w + static_cast<std::size_t>(col);
    const std::int16_t clicked = canvas.at(start);

    struct Span {
        std::size_t y, first, last;
    };
    std::vector<Span> spans;
    std::vector<std::uint8_t> in_area(w * h, 0);
    std::vector<span_fill::Seed> stack;
    span_fill::Taken taken(cancel);
    bool border = false;
    const auto open = [&](std::size_t i) { return !in_area[i] && canvas.at(i) == clicked; };
    const auto take = [&](std::size_t y, std::size_t first, std::size_t last) {
        span_fill::set_span(in_area, w, y, first, last);
        spans.push_back({y, first, last});
        border = border || y == 0 || y + 1 == h || first == 0 || last + 1 == w;
    };
    if (!span_fill::flood(w, h, start % w, start / w, open, take, stack, taken)) return fail(kCancelled);

    const auto tally = [&] {
        Tally t;
        const auto count = [&](std::size_t j) {
            if (in_area[j]) return;  // every neighbour of the clicked label is in the area
            const std::int16_t l = canvas.at(j);
            for (auto& entry : t)
                if (entry.first == l) {
                    ++entry.second;
                    return;
                }
            t.push_back({l, 1});
        };
        for (const Span& s : spans)
            for (std::size_t x = s.first; x <= s.last; ++x) {
                const std::size_t i = s.y * w + x;
                if (x > 0) count(i - 1);
                if (x + 1 < w) count(i + 1);
                if (s.y > 0) count(i - w);
                if (s.y + 1 < h) count(i + w);
            }
        return t;
    };

    std::int16_t next;
    if (e.cmd == "paint") {
        next = *e.ci;
    } else if (e.cmd == "erase") {
        next = e.cut ? std::int16_t{-1} : most(tally()).value_or(background);
    } else {
        if (border) return fail(kPatchOnBorder);
        std::optional<std::int16_t> chosen = e.ci ? e.ci : most(tally());
        if (!chosen) return fail(kPatchNoColour);
        if (*chosen == clicked) return fail(kPatchSameColour);
        next = *chosen;
    }
    for (const Span& s : spans)
        for (std::size_t x = s.first; x <= s.last; ++x) canvas.set(s.y * w + x, next);
    return Done{};
}

// Closes every gap and hole narrower than about twice the radius; the new pixels take the colour
// of the nearest coloured pixel, found breadth first.
Result<Done> patch_all(Canvas& canvas, const Edit& e, const common::CancelFlag& cancel) {
    const double radius = !e.rad || *e.rad == 0 ? 3.0 : std::max(numeric::round_half_away(*e.rad), 1.0);
    const std::size_t w = canvas.width(), h = canvas.height(), n = w * h;
    contours::Mask filled(n);
    for (std::size_t i = 0; i < n; ++i) filled[i] = canvas.at(i) >= 0;
    const auto ww = static_cast<std::uint32_t>(w), hh = static_cast<std::uint32_t>(h);
    auto grown = offset(filled, ww, hh, cancel, radius);
    if (!grown) return fail(grown.error());
    auto closed = offset(*grown, ww, hh, cancel, -radius);
    if (!closed) return fail(closed.error());

    // Every pixel that has a source carries its source's label; filled pixels are their own
    // source and keep their labels throughout.
    std::vector<std::uint8_t> sourced = filled;
    Labels label(canvas.labels());
    const auto wanted = [&](std::size_t j) { return !sourced[j] && (*closed)[j]; };
    // The queue starts with the filled pixels in label-image order. One with no neighbour to
    // take would leave the queue without an effect, then as later, so only the others join:
    // the order of the rest, and so the result, stays the same.
    std::vector<std::uint32_t> queue;
    for (std::size_t i = 0; i < n; ++i) {
        if (!filled[i]) continue;
        const std::size_t x = i % w, y = i / w;
        if ((x > 0 && wanted(i - 1)) || (x + 1 < w && wanted(i + 1)) || (y > 0 && wanted(i - w)) ||
            (y + 1 < h && wanted(i + w)))
            queue.push_back(static_cast<std::uint32_t>(i));
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        if ((head + 1) % 4096 == 0)
            if (auto stop = input::check(cancel)) return fail(*stop);
        const std::size_t i = queue[head];
        const std::size_t x = i % w, y = i / w;
        const auto visit = [&](std::size_t j) {
            if (!wanted(j)) return;
            sourced[j] = 1;
            label[j] = label[i];
            queue.push_back(static_cast<std::uint32_t>(j));
        };
        if (x > 0) visit(i - 1);
        if (x + 1 < w) visit(i + 1);
        if (y > 0) visit(i - w);
        if (y + 1 < h) visit(i + w);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!filled[i] && sourced[i]) canvas.set(i, label[i]);
    return Done{};
}

}  // namespace

Result<vectorize::Snapshot> apply_edits(const vectorize::Snapshot& snapshot, const input::Request& request,
                                        const common::CancelFlag& cancel) {
    if (cancelled(cancel)) return fail(kCancelled);
    const common::Json& edits = request.edits;
    if (!edits.is_array()) return fail(kInvalidEdit);
    if (edits.size() > kMaxEdits) return fail(kTooManyEdits);
    const std::size_t w = snapshot.width, h = snapshot.height;
    if (request.image.width != snapshot.width || request.image.height != snapshot.height ||
        snapshot.labels.size() != w * h)
        return fail(kStaleSnapshot);
    Canvas canvas(snapshot.labels, w, h);
    const std::int16_t background = colourless(snapshot.background);
    const std::size_t state_bytes = w * h * sizeof(std::int16_t);
    std::deque<Canvas::Undo> history;

    for (const common::Json& value : edits) {
        if (cancelled(cancel)) return fail(kCancelled);
        std::optional<Edit> e = read_edit(value);
        if (!e || !validate(*e, snapshot)) return fail(kInvalidEdit);
        if (e->cmd == "undo") {
            if (!history.empty()) {
                canvas.restore(history.back());
                history.pop_back();
            }
            continue;
        }
        const std::int16_t fill_label = e->cut ? std::int16_t{-1} : background;
        Result<Done> done = Done{};
        if (e->cmd == "brush") done = stroke(canvas, *e, *e->ci, cancel);
        else if (e->cmd == "cutline") done = stroke(canvas, *e, fill_label, cancel);
        else if (e->cmd == "frame") done = frame(canvas, *e, fill_label, cancel);
        else if (e->cmd == "patchall") done = patch_all(canvas, *e, cancel);
        else done = area(canvas, *e, background, cancel);
        if (!done) return fail(done.error());
        if (!canvas.changed()) continue;
        history.push_back(canvas.finish());
        while (history.size() > 1 && (history.size() > kMaxHistory || history.size() * state_bytes > kMaxHistoryBytes))
            history.pop_front();
    }

    auto settings = request.settings();
    if (!settings) return fail(settings.error());
    vectorize::Snapshot out;
    out.labels = canvas.take();
    out.palette = snapshot.palette;
    out.width = snapshot.width;
    out.height = snapshot.height;
    out.background = snapshot.background;
    out.transparent = snapshot.transparent;
    out.regions.reserve(snapshot.palette.size());
    // One mask and one tracing buffer for every colour.
    contours::Mask mask(w * h);
    std::vector<std::uint8_t> work;
    for (std::size_t c = 0; c < snapshot.palette.size(); ++c) {
        if (cancelled(cancel)) return fail(kCancelled);
        const auto label = static_cast<std::int16_t>(c);
        for (std::size_t i = 0; i < w * h; ++i) mask[i] = out.labels[i] == label;
        auto regions = contours::polygons(mask, snapshot.width, snapshot.height, settings->eps, settings->tension,
                                          cancel, work);
        if (!regions) return fail(regions.error());
        out.regions.push_back(std::move(*regions));
    }
    return out;
}

}  // namespace maker::edit
