#include "maker/product_base.hpp"

#include <algorithm>

namespace maker::products {
namespace {

// A region takes the socket ring as a hole when the ring lies within its outer ring and clear of
// its holes both ways: no ring point in a hole, and no hole point in the ring. A hole of the
// picture lying wholly inside the socket circle would otherwise sit inside the socket hole and
// leave the slab with a hole in a hole, walls standing in the open.
bool takes_socket(const contours::Region& region, const contours::Ring& ring) {
    for (const contours::Point& p : ring)
        if (!contours::contains(region.outer, p)) return false;
    for (const contours::Ring& hole : region.holes) {
        for (const contours::Point& p : ring)
            if (contours::contains(hole, p)) return false;
        for (const contours::Point& p : hole)
            if (contours::contains(ring, p)) return false;
    }
    return true;
}

}  // namespace

contours::Mask difference(const contours::Mask& a, const contours::Mask& b) {
    contours::Mask out(std::min(a.size(), b.size()));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = a[i] && !b[i];
    return out;
}

Result<Done> Base::operator()(std::vector<Part>& parts, double z0, double z1) const {
    const std::optional<std::string> role = std::string("base");
    if (button && button->socket) {
        const charm::Socket& socket = *button->socket;
        const double d = std::min(button->depth, z1 - z0 - 0.2);
        if (d > 0.05) {
            std::vector<contours::Region> copied = regions;
            const auto taker = std::find_if(copied.begin(), copied.end(),
                                            [&](const contours::Region& r) { return takes_socket(r, socket.ring); });
            if (taker != copied.end()) taker->holes.push_back(socket.ring);
            Result<std::vector<contours::Region>> traced = contours::shapes_mm(
                difference(mask, socket.mask), width, height, cancel, pixel_size, eps, tension, min_area);
            if (!traced) return fail(traced.error());
            const std::vector<contours::Region>& layer = taker != copied.end() ? copied : *traced;
            if (auto r = push(parts, "De-o", color, layer, z0, z0 + d, role, cancel); !r) return r;
            return push(parts, "De", color, regions, z0 + d, z1, role, cancel);
        }
    }
    if (mode == "lego" && lego) return lego(parts, z0, z1);
    return push(parts, "De", color, regions, z0, z1, role, cancel);
}

}  // namespace maker::products
