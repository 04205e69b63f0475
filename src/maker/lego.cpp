#include "maker/lego.hpp"

#include "common/saturate.hpp"
#include "maker/cancel.hpp"
#include "maker/edit.hpp"
#include "maker/masks.hpp"
#include "maker/span_fill.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace maker::lego {
namespace {

using common::Json;

// The resolved values always hold every key with its catalog type; a missing or mistyped one
// reads as off, zero or empty so that a partial record cannot crash a build.
double number(const Json& values, const char* key) {
    const auto it = values.find(key);
    return it != values.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool flag(const Json& values, const char* key) {
    const auto it = values.find(key);
    return it != values.end() && it->is_boolean() && it->get<bool>();
}

std::string text(const Json& values, const char* key) {
    const auto it = values.find(key);
    return it != values.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One decimal, independent of the locale the shell runs under.
std::string one_decimal(double v) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::int64_t index(double v) { return common::saturating_cast<std::int64_t>(v); }

// Whether fewer than n pixels are set; it stops at the n-th, which on a base comes early.
bool fewer_than(const Mask& m, std::size_t n) {
    std::size_t seen = 0;
    for (const std::uint8_t v : m)
        if (v != 0 && ++seen >= n) return false;
    return true;
}

bool mask_ok(const Mask& mask, std::uint32_t width, std::uint32_t height) {
    return width >= 1 && height >= 1 && mask.size() == std::size_t{width} * height;
}

struct Origin {
    double cx = 0, cy = 0;
    std::uint64_t pixels = 0;
};

// The lattice origin: the mean of the set pixels' integer indices, shifted by the user's offsets
// (y upwards in millimetres, downwards in rows).
Origin origin(const Mask& mask, std::uint32_t width, const Json& values, double pixel_size) {
    std::uint64_t n = 0, sx = 0, sy = 0;
    const std::size_t rows = width == 0 ? 0 : mask.size() / width;
    for (std::size_t y = 0; y < rows; ++y) {
        const std::uint8_t* line = mask.data() + y * width;
        std::uint64_t in_row = 0, columns = 0;
        std::uint64_t x = 0;
        while (x < width) {
            // Eight unset or eight set pixels at once, the column sum of the latter 8 x + 28.
            if (x + 8 <= width) {
                const std::uint64_t v = span_fill::eight(line + x);
                if (v == 0 || span_fill::all_set(v)) {
                    if (v != 0) {
                        in_row += 8;
                        columns += 8 * x + 28;
                    }
                    x += 8;
                    continue;
                }
            }
            if (line[x] != 0) {
                ++in_row;
                columns += x;
            }
            ++x;
        }
        n += in_row;
        sx += columns;
        sy += in_row * y;
    }
    Origin o;
    o.pixels = n;
    if (n == 0) return o;
    const double dn = static_cast<double>(n);
    o.cx = static_cast<double>(sx) / dn + number(values, "legoOffX") / pixel_size;
    o.cy = static_cast<double>(sy) / dn - number(values, "legoOffY") / pixel_size;
    return o;
}

// Whether some set pixel has its centre within r of (x, y); only the disc's bounding box is read.
bool touches(const Mask& mask, std::uint32_t width, std::uint32_t height, double x, double y, double r) {
    const std::int64_t c0 = std::max<std::int64_t>(index(std::floor(x - r)), 0);
    const std::int64_t c1 = std::min<std::int64_t>(index(std::ceil(x + r)), std::int64_t{width} - 1);
    const std::int64_t r0 = std::max<std::int64_t>(index(std::floor(y - r)), 0);
    const std::int64_t r1 = std::min<std::int64_t>(index(std::ceil(y + r)), std::int64_t{height} - 1);
    const double r2 = r * r;
    for (std::int64_t row = r0; row <= r1; ++row) {
        const double dy = static_cast<double>(row) + 0.5 - y;
        const std::uint8_t* line = mask.data() + row * std::int64_t{width};
        for (std::int64_t col = c0; col <= c1; ++col) {
            if (!line[col]) continue;
            const double dx = static_cast<double>(col) + 0.5 - x;
            if (dx * dx + dy * dy <= r2) return true;
        }
    }
    return false;
}

bool kept(const std::string& thinning, std::int64_t i, std::int64_t j) {
    if (thinning == "nua") return (i + j) % 2 == 0;
    if (thinning == "tu") return i % 2 == 0 && j % 2 == 0;
    return true;
}

std::int64_t lattice_span(double side, double pitch) {
    const double n = std::ceil(side / pitch);
    if (!(n >= 0)) return 0;
    return std::min<std::int64_t>(index(n), std::numeric_limits<std::int32_t>::max());
}

// Try k of the tab search: 0.5, 1.5, -0.5, 2.5, -1.5, ... pitches from the origin.
double tab_line(int k) {
    if (k == 0) return 0.5;
    const double step = static_cast<double>((k + 1) / 2);
    return k % 2 == 1 ? 0.5 + step : 0.5 - step;
}

constexpr int kTabTries = 24;

}  // namespace

Result<std::optional<Lattice>> setup(const Mask& mask, std::uint32_t width, std::uint32_t height,
                                     const Json& values, double pixel_size, const common::CancelFlag& cancel) {
    if (!flag(values, "legoOn")) return std::optional<Lattice>();
    if (!mask_ok(mask, width, height)) return fail(masks::kInvalidMask);
    const Origin o = origin(mask, width, values, pixel_size);
    if (o.pixels < 5) return std::optional<Lattice>();
    const double pitch = std::max(number(values, "legoPitch"), 1.0) / pixel_size;
    const double rh = std::max(number(values, "legoHoleD") * 0.5, 0.2) / pixel_size;
    const double clearance = std::max(number(values, "legoHoDu"), 0.0) / pixel_size;
    const std::string thinning = text(values, "legoThua");
    const std::int64_t nx = lattice_span(width, pitch), ny = lattice_span(height, pitch);

    Lattice lattice;
    std::vector<std::array<double, 2>> left_out;
    for (std::int64_t j = -(ny + 2); j <= ny + 2; ++j) {
        if (cancelled(cancel)) return fail(kCancelled);
        const double y = o.cy + static_cast<double>(j) * pitch;
        for (std::int64_t i = -(nx + 2); i <= nx + 2; ++i) {
            const double x = o.cx + static_cast<double>(i) * pitch;
            const bool keep = kept(thinning, i, j);
            if (!touches(mask, width, height, x, y, keep ? rh : rh + clearance)) continue;
            (keep ? lattice.centres : left_out).push_back({x, y});
        }
    }
    if (lattice.centres.empty() && left_out.empty()) return std::optional<Lattice>();

    // Each disc is drawn within the base mask, so only the discs' rows are ever visited.
    lattice.holes.assign(mask.size(), 0);
    lattice.cut.assign(mask.size(), 0);
    for (const auto& [x, y] : lattice.centres) {
        for (Mask* m : {&lattice.holes, &lattice.cut})
            if (auto drawn = masks::add_disc_within(*m, mask, width, height, x, y, rh, cancel); !drawn)
                return fail(drawn.error());
    }
    for (const auto& [x, y] : left_out)
        if (auto drawn = masks::add_disc_within(lattice.cut, mask, width, height, x, y, rh + clearance, cancel);
            !drawn)
            return fail(drawn.error());
    return std::optional<Lattice>(std::move(lattice));
}

Result<Mask> hollow(const Mask& layer, const Mask& mask, const Lattice& lattice, std::uint32_t width,
                    std::uint32_t height, const Json& values, double pixel_size, const common::CancelFlag& cancel,
                    std::vector<std::string>& warnings) {
    Workspace work;
    return hollow(layer, mask, lattice, width, height, values, pixel_size, cancel, warnings, work);
}

namespace {

// The hollowed layer into `result` (not the layer), true; or false with the warning added when it
// would leave too little, `result` then holding nothing of use.
Result<bool> hollow_into(const Mask& mask, const Lattice& lattice, std::uint32_t width, std::uint32_t height,
                         const Json& values, double pixel_size, const common::CancelFlag& cancel,
                         std::vector<std::string>& warnings, Workspace& work, Mask& result) {
    if (!mask_ok(mask, width, height) || lattice.cut.size() != mask.size()) return fail(masks::kInvalidMask);
    const double wall_mm = std::max(number(values, "legoWall"), 0.1);
    const double t = wall_mm / pixel_size;
    Mask& tubes = work.tubes;
    Mask& core = work.core;
    if (auto done = edit::offset_into(lattice.holes, width, height, cancel, t, tubes); !done) return fail(done.error());
    if (auto done = edit::offset_into(mask, width, height, cancel, -t, core); !done) return fail(done.error());
    result.resize(mask.size());
    for (std::size_t i = 0; i < mask.size(); ++i) result[i] = mask[i] && !lattice.cut[i] && (tubes[i] || !core[i]);
    if (flag(values, "legoXeOn")) {
        const double s = std::max(number(values, "legoXeW"), 0.1) / pixel_size * 0.5;
        const double half = (std::max(number(values, "legoHoleD") * 0.5, 0.2) + wall_mm + 0.4) / pixel_size;
        auto clear = [&](double x0, double y0, double x1, double y1) {
            return masks::paint_rounded(result, width, height, x0, y0, x1, y1, 0, false, cancel);
        };
        for (const auto& [x, y] : lattice.centres) {
            if (auto cut = clear(x - half, y - s, x + half, y + s); !cut) return fail(cut.error());
            if (auto cut = clear(x - s, y - half, x + s, y + half); !cut) return fail(cut.error());
        }
    }
    if (!fewer_than(result, 5)) return true;
    warnings.emplace_back(kHollowWarning);
    return false;
}

}  // namespace

Result<Mask> hollow(const Mask& layer, const Mask& mask, const Lattice& lattice, std::uint32_t width,
                    std::uint32_t height, const Json& values, double pixel_size, const common::CancelFlag& cancel,
                    std::vector<std::string>& warnings, Workspace& work) {
    Mask result;
    auto hollowed = hollow_into(mask, lattice, width, height, values, pixel_size, cancel, warnings, work, result);
    if (!hollowed) return fail(hollowed.error());
    if (!*hollowed) return layer;
    return result;
}

Result<Done> tabs(Mask& layer, const Mask& mask, std::uint32_t width, std::uint32_t height, const Json& values,
                  double pixel_size, const common::CancelFlag& cancel) {
    if (!mask_ok(mask, width, height) || layer.size() != mask.size()) return fail(masks::kInvalidMask);
    const double gap = std::max(number(values, "legoPitch") - number(values, "legoHoleD"), 0.0) - 0.6;
    if (gap < 0.4) return Done{};
    const double blade_mm = std::min(gap, std::max(number(values, "legoTaiW"), 0.4));
    const double w = blade_mm / pixel_size;
    const double neck = std::min(blade_mm, std::max(number(values, "legoTaiCo"), 0.4)) / pixel_size;
    const double length = std::max(number(values, "legoTaiL"), 1.0) / pixel_size;
    const double mm1 = 1.0 / pixel_size, mm15 = 1.5 / pixel_size;
    const Origin o = origin(mask, width, values, pixel_size);
    if (o.pixels == 0) return Done{};
    const double pitch = std::max(number(values, "legoPitch"), 1.0) / pixel_size;
    const std::int64_t wi = width, hi = height;

    auto paint = [&](double x0, double y0, double x1, double y1) {
        return masks::paint_rounded(layer, width, height, x0, y0, x1, y1, 0, true, cancel);
    };

    // Right tab: the rightmost base column in a band of rows around a half-pitch line.
    for (int k = 0; k < kTabTries; ++k) {
        const double y = o.cy + tab_line(k) * pitch;
        const std::int64_t r0 = std::max<std::int64_t>(index(std::floor(y - w / 2)), 0);
        const std::int64_t r1 = std::min<std::int64_t>(index(std::ceil(y + w / 2)), hi - 1);
        if (r0 > r1) continue;
        std::int64_t e = -1;
        for (std::int64_t row = r0; row <= r1; ++row)
            for (std::int64_t col = wi - 1; col > e; --col)
                if (mask[row * wi + col]) {
                    e = col;
                    break;
                }
        if (e < 0) continue;
        const double ex = static_cast<double>(e);
        if (auto done = paint(ex - mm1, y - neck / 2, ex + mm15, y + neck / 2); !done) return done;
        if (auto done = paint(ex + mm15, y - w / 2, ex + mm15 + length, y + w / 2); !done) return done;
        break;
    }
    // Top tab: the topmost base row in a band of columns around a half-pitch line.
    for (int k = 0; k < kTabTries; ++k) {
        const double x = o.cx + tab_line(k) * pitch;
        const std::int64_t c0 = std::max<std::int64_t>(index(std::floor(x - w / 2)), 0);
        const std::int64_t c1 = std::min<std::int64_t>(index(std::ceil(x + w / 2)), wi - 1);
        if (c0 > c1) continue;
        std::int64_t e = -1;
        for (std::int64_t row = 0; row < hi && e < 0; ++row)
            for (std::int64_t col = c0; col <= c1; ++col)
                if (mask[row * wi + col]) {
                    e = row;
                    break;
                }
        if (e < 0) continue;
        const double ey = static_cast<double>(e);
        if (auto done = paint(x - neck / 2, ey - mm15, x + neck / 2, ey + mm1); !done) return done;
        if (auto done = paint(x - w / 2, ey - mm15 - length, x + w / 2, ey - mm15); !done) return done;
        break;
    }
    return Done{};
}

Result<Done> slices(double z0, double z1, const Mask& mask, const std::vector<Region>& regions,
                    const Tracing& tracing, const Json& values, std::uint32_t width, std::uint32_t height,
                    double pixel_size, const std::optional<Lattice>& lattice, const common::CancelFlag& cancel,
                    std::vector<std::string>& warnings, const SliceSink& sink) {
    Workspace work;
    return slices(z0, z1, mask, regions, tracing, values, width, height, pixel_size, lattice, cancel, warnings, sink,
                  work);
}

Result<Done> slices(double z0, double z1, const Mask& mask, const std::vector<Region>& regions,
                    const Tracing& tracing, const Json& values, std::uint32_t width, std::uint32_t height,
                    double pixel_size, const std::optional<Lattice>& lattice, const common::CancelFlag& cancel,
                    std::vector<std::string>& warnings, const SliceSink& sink, Workspace& work) {
    if (!mask_ok(mask, width, height)) return fail(masks::kInvalidMask);
    const double hole_mm = std::max(number(values, "legoHoleH"), 0.1);
    const double depth = std::max(std::min(hole_mm, z1 - z0 - 0.2), 0.0);
    const bool layered = lattice.has_value() && depth > 0.05;
    const double zh = layered ? z0 + depth : z0;
    const bool tubes = flag(values, "legoRong");

    Mask& layer = work.layer;
    if (layered) {
        if (lattice->cut.size() != mask.size()) return fail(masks::kInvalidMask);
        layer.resize(mask.size());
        for (std::size_t i = 0; i < mask.size(); ++i) layer[i] = mask[i] && !lattice->cut[i];
        if (tubes) {
            // Hollowed into the slice's buffer, free until the slices, and swapped in: both canvases
            // stay in the workspace.
            auto hollowed =
                hollow_into(mask, *lattice, width, height, values, pixel_size, cancel, warnings, work, work.slice);
            if (!hollowed) return fail(hollowed.error());
            if (*hollowed) layer.swap(work.slice);
        }
        if (flag(values, "legoTaiOn"))
            if (auto added = tabs(layer, mask, width, height, values, pixel_size, cancel); !added) return added;
    }

    // The groove keeps 2 mm of material above the hole layer so that a hole at the rim does not cut
    // through the tile, and stays just below the top.
    double r = flag(values, "legoRanhOn") ? std::max(number(values, "legoRanhR"), 0.1) : 0.0;
    const double zlo = zh + 2, zhi = z1 - 0.05;
    const double ranh_z = number(values, "legoRanhZ");
    double zc = ranh_z > 0 ? z0 + ranh_z : (zlo + zhi) / 2;
    if (2 * r > zhi - zlo) {
        if (r > 0) {
            const double need = 2 * r + hole_mm + 2 + 0.05;
            warnings.push_back("Rãnh bán kính " + one_decimal(r) +
                               " mm không vừa: mép dưới rãnh phải cao hơn nóc lỗ cắm 2 mm để lỗ ở mép không cắt "
                               "đứt sản phẩm. Cần “Dày đế / thân” ít nhất " +
                               one_decimal(need) + " mm (đang " + one_decimal(z1 - z0) +
                               " mm) — hoặc giảm “Bán kính rãnh” / “Sâu lỗ cắm”.");
        }
        r = 0;
    } else {
        zc = std::min(std::max(zc, zlo + r), zhi - r);
    }

    std::vector<double> heights{z0, z1};
    if (layered) heights.push_back(zh);
    if (r > 0) {
        const int n = static_cast<int>(std::min(std::max(std::ceil(2 * r / 0.12), 6.0), 16.0));
        for (int k = 0; k <= n; ++k) heights.push_back(zc - r + 2 * r * static_cast<double>(k) / n);
    }
    std::sort(heights.begin(), heights.end());

    // A mask shrunk by d keeps the pixels whose squared distance to the outside, a whole number of
    // square pixels, exceeds d²: insets with the same integer part of d² give the same slice. The
    // groove slices on either side of its centre pair up this way, so each distinct slice is shrunk
    // and traced once and its regions handed out again.
    struct Traced {
        bool in_layer;
        std::int64_t key;  // -1 without an inset
        bool skipped;      // fewer than 4 pixels
        std::vector<Region> regions;
    };
    std::vector<Traced> traced;
    // The slice, its inset and the tracer's buffer are reused from slice to slice.
    Mask& slice = work.slice;
    Mask& inner = work.inner;
    // The base and its insets agree away from the rim: every pixel farther than the largest inset
    // and two pixels more from the outside keeps its side neighbours in all of them (a neighbour is
    // one pixel nearer, and the margin covers the rounding of the squared distances), so the
    // tracing of these slices need only look at the band outside that core. The core is shrunk
    // into the hollowing's canvas, free by now.
    std::optional<contours::Band> rim;
    bool slice_holds_inset = false;
    const auto rim_band = [&]() -> Result<const contours::Band*> {
        const double reach = r / pixel_size + 2;
        if (r <= 0 || !(reach <= 2.0 * std::max(width, height))) return nullptr;
        if (!rim) {
            if (auto done = edit::offset_into(mask, width, height, cancel, -reach, work.tubes); !done)
                return fail(done.error());
            rim = contours::band_around(work.tubes, width, height);
        }
        return &*rim;
    };
    const std::string_view layer_id = tubes ? "De-ong" : "De-lo";
    for (std::size_t k = 0; k + 1 < heights.size(); ++k) {
        const double za = heights[k], zb = heights[k + 1];
        if (zb - za < 0.02) continue;
        const double mid = (za + zb) / 2;
        const double dz = mid - zc;
        const double inset = r > 0 && std::fabs(dz) < r ? std::sqrt(r * r - dz * dz) / pixel_size : 0.0;
        const bool in_layer = layered && mid < zh;
        const bool shrunk = inset > 1e-9;
        Slice out{in_layer ? layer_id : std::string_view("De"), za, zb, {}};
        if (k + 2 == heights.size() && !shrunk) {
            if (fewer_than(mask, 4)) continue;
            out.regions = regions;
        } else {
            const std::int64_t key = shrunk ? index(std::floor(inset * inset)) : -1;
            const auto seen = std::find_if(traced.begin(), traced.end(), [&](const Traced& t) {
                return t.in_layer == in_layer && t.key == key;
            });
            if (seen != traced.end()) {
                if (seen->skipped) continue;
                out.regions = seen->regions;
            } else {
                // A slice without an inset is its source layer, traced as it is.
                const Mask& source = in_layer ? layer : mask;
                if (shrunk && !in_layer) {
                    // The base shrunk lies within the base: it is the slice itself. Once the slice
                    // holds one inset of the base, the next differs from it only in the rim band.
                    auto band = rim_band();
                    if (!band) return fail(band.error());
                    auto done = *band != nullptr && slice_holds_inset
                                    ? edit::offset_within(mask, width, height, cancel, -inset, **band, slice)
                                    : edit::offset_into(mask, width, height, cancel, -inset, slice);
                    if (!done) return fail(done.error());
                    slice_holds_inset = true;
                } else if (shrunk) {
                    slice_holds_inset = false;
                    auto done = edit::offset_into(mask, width, height, cancel, -inset, inner);
                    if (!done) return fail(done.error());
                    slice.resize(source.size());
                    for (std::size_t i = 0; i < slice.size(); ++i) slice[i] = source[i] && inner[i];
                }
                const Mask& pixels = shrunk ? slice : source;
                if (fewer_than(pixels, 4)) {
                    traced.push_back({in_layer, key, true, {}});
                    continue;
                }
                const contours::Band* band = nullptr;
                if (!in_layer) {
                    auto found = rim_band();
                    if (!found) return fail(found.error());
                    band = *found;
                }
                auto shapes = contours::shapes_mm(pixels, width, height, cancel, pixel_size, tracing.eps,
                                                  tracing.tension, tracing.min_area, work.trace, band);
                if (!shapes) return fail(shapes.error());
                traced.push_back({in_layer, key, false, *shapes});
                out.regions = std::move(*shapes);
            }
        }
        if (auto taken = sink(std::move(out)); !taken) return taken;
    }
    return Done{};
}

Result<Done> base(std::vector<products::Part>& parts, double z0, double z1, const Mask& mask,
                  const std::vector<Region>& regions, const Tracing& tracing, const std::string& color,
                  const Json& values, std::uint32_t width, std::uint32_t height, double pixel_size,
                  const std::optional<Lattice>& lattice, const common::CancelFlag& cancel,
                  std::vector<std::string>& warnings) {
    Workspace work;
    return base(parts, z0, z1, mask, regions, tracing, color, values, width, height, pixel_size, lattice, cancel,
                warnings, work);
}

Result<Done> base(std::vector<products::Part>& parts, double z0, double z1, const Mask& mask,
                  const std::vector<Region>& regions, const Tracing& tracing, const std::string& color,
                  const Json& values, std::uint32_t width, std::uint32_t height, double pixel_size,
                  const std::optional<Lattice>& lattice, const common::CancelFlag& cancel,
                  std::vector<std::string>& warnings, Workspace& work) {
    const std::optional<std::string> role = "base";
    return slices(
        z0, z1, mask, regions, tracing, values, width, height, pixel_size, lattice, cancel, warnings,
        [&](Slice&& s) { return products::push(parts, s.id, color, s.regions, s.z0, s.z1, role, cancel); }, work);
}

}  // namespace maker::lego
