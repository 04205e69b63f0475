#pragma once
// Charms: one printed bead per character, a flat body around the letter, the letter as a raised
// or inlaid legend, and a hanging hole bored through the body from side to side. Built from
// cross sections and solids; every failure is a sentence, every oddity a warning.
#include "charm/input.hpp"
#include "common/job_slot.hpp"
#include "fonts/result.hpp"
#include "keycap/output.hpp"
#include "solid/cross_section.hpp"
#include "solid/execution_context.hpp"
#include "solid/solid.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace charm {

using Context = std::shared_ptr<solid::ExecutionContext>;

inline constexpr const char* kCancelled = "Đã huỷ dựng Charm.";
inline constexpr const char* kNoLetter = "Ký tự Charm không có hình học.";
inline constexpr const char* kNoGeometry = "Charm không có hình học.";
inline constexpr const char* kSolidFailed = "Không dựng được hình học Charm: ";
inline constexpr const char* kChamferFailed = "Không dựng được vát lỗ Charm: ";
inline constexpr const char* kTooManyTriangles = "Charm vượt một triệu tam giác.";
inline constexpr std::size_t kMaxTriangles = 1'000'000;

inline constexpr const char* kPiecesApart = "còn mảnh rời";
inline constexpr const char* kLegendOverflows = "chữ tràn thân";
inline constexpr const char* kHoleNearBed = "đáy lỗ sát mặt dưới";
inline constexpr const char* kRoofTooThin = "nóc lỗ quá mỏng";
inline constexpr const char* kPocketTouchesHole = "hốc chữ chạm lỗ";
inline constexpr const char* kHoleMissesBody = "lỗ không xuyên qua thân";
inline constexpr const char* kMeshOpen = "lưới chưa kín";

struct Charm {
    std::vector<keycap::Part> parts;  // the body "Thân …", then the legend "Chữ …"; empty ones dropped
    std::vector<std::string> warnings;
};

// One charm from one glyph.
fonts::Result<Charm> charm(const keycap::Glyph& glyph, const Input& input, const common::CancelFlag& cancel,
                           const Context& context);

// The solid's triangles, nine floats each; turned over (x, -y, top - z) when asked. Evaluates the
// solid under the context; fails on cancellation, a failed status or more than a million triangles.
fonts::Result<std::vector<float>> triangles(const solid::Solid& solid, bool turn_over, const common::CancelFlag& cancel,
                                            const Context& context, double top);

// The hole stage: bores the hanging hole into `base` along the body outline's crossings, adds its
// warnings, and retries nudged placements until the mesh is closed (at most four placements).
fonts::Result<solid::Solid> bore_hole(const solid::CrossSection& body, const solid::Solid& base, const Parameters& parameters,
                                      double pocket_depth, std::vector<std::string>& warnings,
                                      const common::CancelFlag& cancel, const Context& context);

// The profile swept along x from the smaller to the larger of a and b; its u axis becomes z and
// its v axis y.
solid::Solid horizontal(const solid::CrossSection& profile, double a, double b);

// Nothing, or the cancelled message when the flag is set or the context was cancelled.
std::optional<std::string> check_context(const common::CancelFlag& cancel, const Context& context);

// Whether every edge of the welded triangles (corners keyed by their coordinates to four
// decimals) is shared by exactly two triangles; degenerate triangles are passed over.
bool mesh_closed(const std::vector<float>& triangles);

// The keycaps' way of running tasks side by side; a task never throws.
using ForEach = keycap::ForEach;

// The whole build: checks, one charm per glyph under a running triangle budget, the plate layout.
// With `for_each` the charms are built side by side; the answer is the same as one by one, to the
// byte: the objects and warnings in glyph order, and the first failure in glyph order.
fonts::Result<keycap::Output> build(Input input, const common::CancelFlag& cancel, const Context& context,
                                    const ForEach& for_each = {});

}  // namespace charm
