#pragma once
// The body every keycap shares: a hollow rounded-square cap open at the bottom, with a stem in
// the middle that carries the cross socket. Its top face at z = 6 depends on the key and is not
// part of the shell.
#include "fonts/result.hpp"
#include "keycap/shape.hpp"

namespace keycap {

inline constexpr double kTopZ = 6;

// The shell's triangles: outer wall, cavity wall and chamfer, bottom rim, stem and flare, cavity
// roof, stem bottom with the socket opening, socket walls and ceiling, in that order.
fonts::Result<Triangles> body_shell();

// The outline of the top face (the last ring of the outer wall, seen from above).
Ring top_outline();

}  // namespace keycap
