#pragma once
// Sine, cosine and arc tangent built from + - * / and integer arithmetic only, so that
// the geometry cores give the same bits on every platform (the C libraries, and WebAssembly's
// libm, differ in the last place). Each result is within one unit in the last place of the true
// value; arguments of any size are reduced exactly.

namespace common {

double sin(double x);
double cos(double x);
double atan(double x);
// The angle of (x, y), in [-pi, pi], with the signed zeros and infinities of IEEE 754.
double atan2(double y, double x);

}  // namespace common
