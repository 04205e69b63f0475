#pragma once
// A bound on the work one glyph's outline can cost before the keycap and charm builders start on
// it. Triangulating and uniting a ring costs about as much as its edges spend crossing each
// other and lying side by side in height; an uploaded font can hold one tangled ring of tens of
// thousands of points that would keep a build busy for minutes, out of reach of its cancel.
#include "common/job_slot.hpp"
#include "keycap/glyph.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace keycap {

inline constexpr const char* kOutlineTooComplex = "Đường bao ký tự quá phức tạp: ";
// Edge-over-height-band visits a sweep over the outline makes, and self-crossings of the outline.
// Real glyphs stay far below both: a few thousand points of short edges and a few crossings where
// a variable font overlaps its contours.
inline constexpr std::uint64_t kMaxSweepWork = 20'000'000;
inline constexpr std::uint64_t kMaxCrossings = 10'000;

struct OutlineWork {
    std::uint64_t sweep = 0;      // sum over the edges of the distinct point heights each spans
    std::uint64_t crossings = 0;  // pairs of edges that cross, counted up to just past the limit
};

// Measures the glyph's outline, stopping early once a limit is passed (the figures are then just
// past it) or the cancel flag is set.
OutlineWork measure_outline(const Glyph& glyph, const common::CancelFlag& cancel);

// Nothing when the glyph may be built; kOutlineTooComplex and the character when it is past a
// limit; `cancelled_text` when the cancel flag was set while it measured.
std::optional<std::string> outline_too_complex(const Glyph& glyph, const common::CancelFlag& cancel,
                                               const char* cancelled_text);

}  // namespace keycap
