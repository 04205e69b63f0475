// The layer-banded print of the raised art: tiers planned on whole layers, then the band parts.
#include "maker/layer_band.hpp"

#include "maker/assembly_values.hpp"
#include "maker/input.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace maker::products::layer_band {
namespace {

// The layer height is a catalog choice written as text ("0.20"); a number is taken as well.
double layer_height(const common::Json& values) {
    // Zero stands for "nothing usable read"; it lies under the accepted range, so the last line
    // turns it into the default.
    double h = 0;
    const auto it = values.find("layerH");
    if (it != values.end() && it->is_number()) {
        h = it->get<double>();
    } else if (it != values.end() && it->is_string()) {
        // Digits, a point and digits: the form the choices take (read by hand, the same on both
        // builds of the core).
        const std::string& s = it->get_ref<const std::string&>();
        // Zero until the point is met, then the weight of the latest decimal. For "0.20" it goes
        // 1, 0.1, 0.01, and `h` goes 0, 0.2, 0.2.
        double scale = 0;
        bool digits = false;
        for (char c : s) {
            if (c == '.' && scale == 0) {
                // A second point finds `scale` already set and ends in the refusing branch, as
                // does any other character or a text longer than 8.
                scale = 1;
            } else if (c >= '0' && c <= '9' && s.size() <= 8) {
                digits = true;
                if (scale == 0) {
                    h = h * 10 + (c - '0');
                } else {
                    scale /= 10;
                    h += (c - '0') * scale;
                }
            } else {
                digits = false;
                break;
            }
        }
        if (!digits) h = 0;
    }
    // Outside 0.04 to 1 mm the height becomes 0.2 mm, so the divisions by the layer in `plan`
    // never meet zero.
    return std::isfinite(h) && h >= 0.04 && h <= 1 ? h : 0.2;
}

// Whole layers of `h` nearest `x`, at least one.
double snapped(double x, double h) { return std::max(std::round(x / h), 1.0) * h; }

}  // namespace

std::vector<Tier> plan(const std::vector<Colour>& colours, const common::Json& values,
                       std::vector<std::string>& warnings) {
    const double layer = layer_height(values);
    const bool core = assembly::is_true(values, "bandCore");
    const double cap = snapped(assembly::number(values, "bandCap"), layer);
    double rise = std::max(std::round(assembly::number(values, "layerStep")), 1.0) * layer;
    // The step is widened before any tier is placed, as both tops and cap bottoms follow from it.
    // Both values are whole layers, so the larger is too.
    if (core) rise = std::max(rise, cap);

    std::vector<std::size_t> order(colours.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so that colours equal in height and area keep their list order and the plan is
    // repeatable.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (colours[a].height != colours[b].height) return colours[a].height < colours[b].height;
        return colours[a].area > colours[b].area;
    });

    std::vector<Tier> tiers;
    bool raised = false;
    double below = 0;
    for (std::size_t c : order) {
        const double asked = snapped(colours[c].height, layer);
        // With 0.2 mm layers and a step of 2, heights asked 0.4, 0.4 and 2.0 give tops 0.4, 0.8
        // and 2.0: the first tier keeps its own height, the second is lifted, the third is already
        // high enough.
        const double top = tiers.empty() ? asked : std::max(asked, below + rise);
        // Half a layer of slack keeps floating-point noise in the sums from counting as a lift.
        raised = raised || top > asked + layer / 2;
        // The clamp serves a cap thicker than its tier: a top of 0.4 with a cap of 0.6 starts at
        // 0, leaving no core beneath. Without the core, the colour starts at its band's bottom.
        tiers.push_back({c, below, top, core ? std::max(top - cap, 0.0) : below});
        below = top;
    }
    // After the loop `below` is the last tier's top, the highest of all since the step is at least
    // one layer.
    if (raised)
        warnings.push_back("Tách tầng cao: " + std::to_string(tiers.size()) +
                           " màu được xếp thành từng tầng, mỗi tầng cao hơn tầng dưới ít nhất " + assembly::two_decimals(rise) +
                           " mm (bội số lớp in " + assembly::two_decimals(layer) + " mm), nên hoạ tiết cao nhất lên " + assembly::two_decimals(below) +
                           " mm.");
    return tiers;
}

Result<Done> push_bands(std::vector<Part>& parts, const std::vector<Colour>& colours, const std::vector<Tier>& tiers,
                        const Build& build, const common::CancelFlag& cancel) {
    // Parts already in the list keep their places; only those from this index on are reversed at
    // the end.
    const std::size_t first = parts.size();
    const auto pieces_of = [&](const contours::Mask& mask) -> Result<std::vector<contours::Mask>> {
        if (build.split) return build.split(mask);
        return std::vector<contours::Mask>{mask};
    };
    const std::optional<std::string> base_role = std::string("base");
    // From the top tier down, so that each band's outline (its colour and every colour above it)
    // grows by one mask at a time.
    contours::Mask above;
    // Counting down inside the test lets the unsigned index end at tier 0 without wrapping, and an
    // empty plan runs no pass.
    for (std::size_t n = tiers.size(); n-- > 0;) {
        if (auto c = input::check(cancel)) return fail(*c);
        const Tier& tier = tiers[n];
        const Colour& colour = colours[tier.colour];
        const contours::Mask* source = &colour.mask;
        if (!build.core) {
            if (above.empty()) above.assign(colour.mask.size(), 0);
            for (std::size_t p = 0; p < above.size(); ++p) above[p] = above[p] | colour.mask[p];
            // With the core the colour's own mask stays the source, as the base colour fills the
            // column under each cap.
            source = &above;
        }
        Result<std::vector<contours::Mask>> pieces = pieces_of(*source);
        if (!pieces) return fail(pieces.error());
        // A mask split into no pieces adds no parts, but without the core its pixels still count
        // in the outlines of the tiers below.
        for (std::size_t k = 0; k < pieces->size(); ++k) {
            Result<std::vector<contours::Region>> regions = build.trace((*pieces)[k]);
            if (!regions) return fail(regions.error());
            // Named by palette index, not by tier, so a colour keeps its id when the heights
            // reorder the tiers.
            std::string id = "Mau-" + std::to_string(colour.index + 1);
            if (pieces->size() > 1) id += "-" + std::to_string(k + 1);
            const double z0 = build.z_art + (build.core ? tier.cap_bottom : tier.bottom);
            if (auto r = push(parts, id, colour.hex, *regions, z0, build.z_art + tier.top, std::nullopt, cancel); !r)
                return r;
            // A cap that reaches the art's foot has no core. Otherwise the core is built from the
            // same regions and ends at the height where the cap starts, so the two meet exactly.
            if (build.core && tier.cap_bottom > 0.005)
                if (auto r = push(parts, id + "-loi", build.base_color, *regions, build.z_art,
                                  build.z_art + tier.cap_bottom, base_role, cancel);
                    !r)
                    return r;
        }
    }
    // Bottom tier first, as the product lists its parts upwards.
    std::vector<Part> added(std::make_move_iterator(parts.begin() + std::ptrdiff_t(first)),
                            std::make_move_iterator(parts.end()));
    // What is left past `first` has been moved from and must go before the parts are added again.
    parts.resize(first);
    // The reversal also puts each core before its cap: Mau-2, Mau-2-loi, Mau-1, Mau-1-loi becomes
    // Mau-1-loi, Mau-1, Mau-2-loi, Mau-2. Pieces of one colour end up with the highest number
    // first.
    std::reverse(added.begin(), added.end());
    for (Part& p : added) parts.push_back(std::move(p));
    return Done{};
}

}  // namespace maker::products::layer_band
