#pragma once
// Lego-compatible tiles: a lattice of round plug holes on the underside of the base that takes the
// studs of a baseplate, optionally thinned, hollowed to tubes with cross slots, with breakaway
// alignment tabs, and a half-round groove around the rim for a fingernail. The base is cut into
// horizontal slices, each pushed as a part of its own.
//
// Everything works on the base mask in pixels: x = column, y = row (downwards), a pixel's centre at
// (column + 0.5, row + 0.5); millimetres become pixels by dividing by the pixel size.
#include "common/job_slot.hpp"
#include "common/json.hpp"
#include "maker/contours.hpp"
#include "maker/products.hpp"
#include "maker/result.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace maker::lego {

using contours::Mask;
using contours::Region;

inline constexpr const char* kHollowWarning =
    "Khoét rỗng đế không để lại vách nào — giảm “Dày thành quanh lỗ” hoặc tăng “Kích thước cạnh dài”.";

struct Lattice {
    Mask cut;    // hole discs and the wider discs of the left-out holes, within the base mask
    Mask holes;  // the hole discs alone, within the base mask
    std::vector<std::array<double, 2>> centres;  // holes that are cut, in lattice order (pixels)
};

// The settings the base outline is traced with, besides the canvas size, pixel size and cancel flag.
struct Tracing {
    double eps = 0;
    double tension = 0;
    double min_area = 0;  // square pixels
};

// Canvases the lego steps write into, kept by the caller across the steps (and across builds, if
// it likes): each step then reuses memory instead of touching a fresh canvas.
struct Workspace {
    Mask tubes, core;          // the hollowing's offsets
    Mask layer, slice, inner;  // a slice, its source layer and the groove's inset
    std::vector<std::uint8_t> trace;  // the tracer's
};

// Places the lattice on the base mask; nothing when the lattice is off, the mask has fewer than 5
// set pixels or no hole touches the base.
Result<std::optional<Lattice>> setup(const Mask& mask, std::uint32_t width, std::uint32_t height,
                                     const common::Json& values, double pixel_size, const common::CancelFlag& cancel);

// The hole layer hollowed to tubes around the holes and an outer wall, with cross slots when they
// are on. When that would leave at most 4 pixels the layer is answered unchanged and the warning
// added.
Result<Mask> hollow(const Mask& layer, const Mask& mask, const Lattice& lattice, std::uint32_t width,
                    std::uint32_t height, const common::Json& values, double pixel_size,
                    const common::CancelFlag& cancel, std::vector<std::string>& warnings);
Result<Mask> hollow(const Mask& layer, const Mask& mask, const Lattice& lattice, std::uint32_t width,
                    std::uint32_t height, const common::Json& values, double pixel_size,
                    const common::CancelFlag& cancel, std::vector<std::string>& warnings, Workspace& work);

// Adds the right and the top alignment tab to the hole layer, each on the first half-pitch line
// between stud rows that meets the base; none when the studs leave no gap for them.
Result<Done> tabs(Mask& layer, const Mask& mask, std::uint32_t width, std::uint32_t height,
                  const common::Json& values, double pixel_size, const common::CancelFlag& cancel);

// One horizontal slice of the base, bottom up.
struct Slice {
    std::string_view id;  // "De-lo", "De-ong" or "De"
    double z0 = 0, z1 = 0;
    std::vector<Region> regions;
};
using SliceSink = std::function<Result<Done>(Slice&&)>;

// Cuts the base between z0 and z1 into its slices and hands each to the sink as soon as it is
// traced; the first failure, of the tracing or of the sink, ends the walk.
Result<Done> slices(double z0, double z1, const Mask& mask, const std::vector<Region>& regions,
                    const Tracing& tracing, const common::Json& values, std::uint32_t width, std::uint32_t height,
                    double pixel_size, const std::optional<Lattice>& lattice, const common::CancelFlag& cancel,
                    std::vector<std::string>& warnings, const SliceSink& sink);
Result<Done> slices(double z0, double z1, const Mask& mask, const std::vector<Region>& regions,
                    const Tracing& tracing, const common::Json& values, std::uint32_t width, std::uint32_t height,
                    double pixel_size, const std::optional<Lattice>& lattice, const common::CancelFlag& cancel,
                    std::vector<std::string>& warnings, const SliceSink& sink, Workspace& work);

// The lego branch of the base builder: every slice pushed as a part in the base colour with the role
// "base", bottom up. The first failure (tracing, the triangle limit, extrusion) ends it.
Result<Done> base(std::vector<products::Part>& parts, double z0, double z1, const Mask& mask,
                  const std::vector<Region>& regions, const Tracing& tracing, const std::string& color,
                  const common::Json& values, std::uint32_t width, std::uint32_t height, double pixel_size,
                  const std::optional<Lattice>& lattice, const common::CancelFlag& cancel,
                  std::vector<std::string>& warnings);
Result<Done> base(std::vector<products::Part>& parts, double z0, double z1, const Mask& mask,
                  const std::vector<Region>& regions, const Tracing& tracing, const std::string& color,
                  const common::Json& values, std::uint32_t width, std::uint32_t height, double pixel_size,
                  const std::optional<Lattice>& lattice, const common::CancelFlag& cancel,
                  std::vector<std::string>& warnings, Workspace& work);

}  // namespace maker::lego
