#pragma once
// Keycaps from glyph outlines: one key per glyph, a body and, when the glyph has outlines, a
// legend in the second colour, standing on the top face ("noi") or set into pockets ("kham").
#include "keycap/input.hpp"
#include "keycap/output.hpp"
#include "keycap/shape.hpp"

namespace keycap {

inline constexpr const char* kTooManyTriangles = "Keycap vượt một triệu tam giác.";
inline constexpr std::size_t kMaxTriangles = 1'000'000;
// An inlaid legend must lie inside the top face; a pocket reaching past its edge would cut the
// body open. The character follows the text.
inline constexpr const char* kInlayTooWide = "Ký tự khảm vượt quá mặt trên Keycap: ";
inline constexpr double kMaxPocketDepth = 1.2;

// Validates, builds every key, lays the keys out on plates. Checks the cancel flag at the start,
// before every glyph and while placing. With `for_each` the keys are built side by side; the
// answer is the same as one by one, to the byte: the objects in glyph order, the first failure in
// glyph order, the triangle budget counted over the keys in that order.
fonts::Result<Output> build(Input input, const common::CancelFlag& cancel, const ForEach& for_each = {});

// The parts of one key: the body (shell, top face, pockets) and the legend when there is one.
// The cancel flag reaches into the triangulation of every face.
fonts::Result<std::vector<Part>> key(const Glyph& glyph, const Parameters& parameters, const Triangles& shell,
                                     const Ring& top, const common::CancelFlag& cancel = {});

}  // namespace keycap
