// The text moved beside the product body, and its backing plate: the text rasterised, grown by
// the plate's width and traced back into outlines.
#include "maker/text.hpp"

#include "common/saturate.hpp"
#include "maker/cancel.hpp"
#include "maker/edit.hpp"
#include "maker/keychain_masks.hpp"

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

// Each step of `plateSmooth` rounds the plate's corners by this many millimetres more.
constexpr double kSmoothStep = 1.0;

// The plate with its corners rounded by r pixels: closed (grown, then shrunk) to fill the inner
// corners, opened (shrunk, then grown) to round the outer ones, and united again with the text
// grown by a share of the plate's width that narrows as the rounding grows, so that the opening
// never bares a stroke.
Result<contours::Mask> rounded_plate(const contours::Mask& text, const contours::Mask& plate, std::uint32_t W,
                                     std::uint32_t H, double r, double keep_px, const common::CancelFlag& cancel) {
    auto step = [&](const contours::Mask& m, double by) { return edit::offset(m, W, H, cancel, by); };
    auto closed = step(plate, r);
    if (!closed) return closed;
    closed = step(*closed, -r);
    if (!closed) return closed;
    auto opened = step(*closed, -r);
    if (!opened) return opened;
    opened = step(*opened, r);
    if (!opened) return opened;
    auto kept = step(text, keep_px);
    if (!kept) return kept;
    for (std::size_t i = 0; i < opened->size(); ++i) (*opened)[i] = (*opened)[i] || (*kept)[i];
    return opened;
}

std::uint32_t pixels(double length_mm, double u) { return common::saturating_cast<std::uint32_t>(std::ceil(length_mm * u)); }

}  // namespace

Result<Placed> placed(const Text& outline, const common::Json& text, const std::vector<Region>& product,
                      const common::CancelFlag& cancel, double tension, const std::optional<PlateRing>& ring) {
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
    } else if (side == "on") {
        // Standing on the picture itself: the gap has no side to keep.
        cx = (min_x + max_x) / 2;
        cy = (min_y + max_y) / 2;
    } else {
        cx = (min_x + max_x) / 2;
        cy = min_y - gap - h / 2;
    }
    // Only a real offset touches the centre: the native build's bits stay as they were.
    if (const double off = number(text, "offX", 0); off != 0) cx += off;
    if (const double off = number(text, "offY", 0); off != 0) cy += off;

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
    const double smooth = std::max(number(text, "plateSmooth", 0), 0.0) * kSmoothStep;
    const double m = plate_w + 1.5 + smooth + (ring ? ring->outer_diameter + ring->overlap : 0);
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
    if (smooth > 0) {
        const double keep = plate_w / (1 + number(text, "plateSmooth", 0));
        auto rounded = rounded_plate(*mask, *grown, W, H, smooth * u, keep * u, cancel);
        if (!rounded) return fail(rounded.error());
        grown = std::move(rounded);
    }
    std::optional<contours::Mask> own_ring;
    if (ring) {
        const double plate_h = number(text, "plateH", 2);
        auto hung = keychain_masks::ring(std::move(*grown), W, H, cancel, 1 / u, ring->outer_diameter, ring->inner_diameter,
                                         ring->angle_degrees, ring->overlap, ring->height, plate_h);
        if (!hung) return fail(hung.error());
        grown = std::move(hung->main);
        own_ring = std::move(hung->ring);
    }
    const double dx = x0 + W / (2 * u), dy = y0 + H / (2 * u);
    auto trace = [&](const contours::Mask& m) -> Result<std::vector<Region>> {
        auto traced = contours::shapes_mm(m, W, H, cancel, 1 / u, std::max(0.05 * u, 0.35), tension, 3.0);
        if (!traced) return traced;
        for (Region& r : *traced) {
            move(r.outer, dx, dy);
            for (Ring& hole : r.holes) move(hole, dx, dy);
        }
        return traced;
    };
    auto plate = trace(*grown);
    if (!plate) return fail(plate.error());
    out.plate = std::move(*plate);
    if (own_ring) {
        auto traced = trace(*own_ring);
        if (!traced) return fail(traced.error());
        out.ring = std::move(*traced);
    }
    return out;
}

}  // namespace maker::text
