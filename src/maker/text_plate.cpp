// The text moved beside the product body, and its backing plate: the text rasterised, grown by
// the plate's width and traced back into outlines.
#include "maker/text.hpp"

#include "common/saturate.hpp"
#include "maker/cancel.hpp"
#include "maker/edit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace maker::text {
namespace {

using contours::Point;
using contours::Region;
using contours::Ring;

constexpr double kMaxPlatePixels = 4'200'000;

struct Edge {
    Point a, b;
    double low, high;  // the edge crosses the lines low <= y < high
};

std::vector<Edge> edges_of(const std::vector<Region>& regions) {
    std::vector<Edge> edges;
    auto add = [&](const Ring& ring) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Point a = ring[i], b = ring[(i + 1) % ring.size()];
            if (a.y != b.y) edges.push_back({a, b, std::min(a.y, b.y), std::max(a.y, b.y)});
        }
    };
    for (const Region& r : regions) {
        add(r.outer);
        for (const Ring& h : r.holes) add(h);
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.low < y.low; });
    return edges;
}

// Even-odd scan lines through pixel centres; the rows are swept bottom to top so that each edge
// enters and leaves the active list once.
Result<contours::Mask> rasterised(const std::vector<Region>& regions, double x0, double y0, double u,
                                  std::uint32_t width, std::uint32_t height, const common::CancelFlag& cancel) {
    contours::Mask mask(static_cast<std::size_t>(width) * height, 0);
    const std::vector<Edge> edges = edges_of(regions);
    std::vector<const Edge*> active;
    std::vector<double> xs;
    std::size_t next = 0;
    for (std::uint32_t k = 0; k < height; ++k) {
        if (cancelled(cancel)) return fail(kCancelled);
        const std::uint32_t r = height - 1 - k;
        const double y = y0 + (static_cast<double>(height - 1 - r) + 0.5) / u;
        while (next < edges.size() && edges[next].low <= y) active.push_back(&edges[next++]);
        std::erase_if(active, [y](const Edge* e) { return !(y < e->high); });
        xs.clear();
        for (const Edge* e : active) {
            const Point a = e->a, b = e->b;
            if ((y < a.y) != (y < b.y)) xs.push_back(b.x + (a.x - b.x) * ((y - b.y) / (a.y - b.y)));
        }
        std::sort(xs.begin(), xs.end());
        std::uint8_t* row = mask.data() + static_cast<std::size_t>(r) * width;
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            const double from = std::max(std::ceil((xs[i] - x0) * u - 0.5), 0.0);
            const double to = std::min(std::floor((xs[i + 1] - x0) * u - 0.5), static_cast<double>(width) - 1);
            for (double p = from; p <= to; ++p) row[static_cast<std::size_t>(p)] = 1;
        }
    }
    return mask;
}

std::uint32_t pixels(double length_mm, double u) { return common::saturating_cast<std::uint32_t>(std::ceil(length_mm * u)); }

}  // namespace

Result<Placed> placed(const Text& outline, const common::Json& text, const std::vector<Region>& product,
                      const common::CancelFlag& cancel, double tension) {
    const double inf = std::numeric_limits<double>::infinity();
    double min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
    for (const Region& r : product)
        for (const Point& p : r.outer) {
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y);
            max_y = std::max(max_y, p.y);
        }
    // A product without outline points has no box to stand beside: the text goes beside the origin
    // instead of at infinity.
    if (!(min_x <= max_x)) min_x = max_x = min_y = max_y = 0;

    const double gap = number(text, "gap", 0);
    const double w = outline.width, h = outline.height;
    const common::Json* side_value = text.is_object() && text.contains("side") ? &text["side"] : nullptr;
    const std::string side =
        side_value != nullptr && side_value->is_string() ? side_value->get<std::string>() : std::string("right");
    double cx = 0, cy = 0;
    if (side == "right") {
        cx = max_x + gap + w / 2;
        cy = (min_y + max_y) / 2;
    } else if (side == "left") {
        cx = min_x - gap - w / 2;
        cy = (min_y + max_y) / 2;
    } else if (side == "top") {
        cx = (min_x + max_x) / 2;
        cy = max_y + gap + h / 2;
    } else {
        cx = (min_x + max_x) / 2;
        cy = min_y - gap - h / 2;
    }

    Placed out;
    out.text = outline.regions;
    auto move = [](Ring& ring, double dx, double dy) {
        for (Point& p : ring) p = {p.x + dx, p.y + dy};
    };
    for (Region& r : out.text) {
        move(r.outer, cx, cy);
        for (Ring& hole : r.holes) move(hole, cx, cy);
    }
    const common::Json* plate_on = text.is_object() && text.contains("plateOn") ? &text["plateOn"] : nullptr;
    if (plate_on != nullptr && plate_on->is_boolean() && !plate_on->get<bool>()) return out;

    const double plate_w = number(text, "plateW", 1.2);
    const double m = plate_w + 1.5;
    double u = std::clamp(1200 / std::max({w, h, 1.0}), 12.0, 40.0);
    std::uint32_t W = pixels(w + 2 * m, u), H = pixels(h + 2 * m, u);
    auto area = [&] { return static_cast<double>(W) * static_cast<double>(H); };
    while (u > 6 && area() > kMaxPlatePixels) {
        u *= 0.75;
        W = pixels(w + 2 * m, u);
        H = pixels(h + 2 * m, u);
    }
    const double x0 = cx - w / 2 - m, y0 = cy - h / 2 - m;
    auto mask = rasterised(out.text, x0, y0, u, W, H, cancel);
    if (!mask) return fail(mask.error());
    auto grown = edit::offset(*mask, W, H, cancel, plate_w * u);
    if (!grown) return fail(grown.error());
    auto plate = contours::shapes_mm(*grown, W, H, cancel, 1 / u, std::max(0.05 * u, 0.35), tension, 3.0);
    if (!plate) return fail(plate.error());
    const double dx = x0 + W / (2 * u), dy = y0 + H / (2 * u);
    for (Region& r : *plate) {
        move(r.outer, dx, dy);
        for (Ring& hole : r.holes) move(hole, dx, dy);
    }
    out.plate = std::move(*plate);
    return out;
}

}  // namespace maker::text
