#pragma once
// Sine and cosine of an angle in degrees, exact at every multiple of 90 degrees, so that quarter
// turns of cross sections and solids move coordinates without rounding.
#include <cmath>
#include <numbers>

namespace solid {

inline double sind(double degrees) {
    if (!std::isfinite(degrees)) return std::sin(degrees);
    if (degrees < 0) return -sind(-degrees);
    int quadrant = 0;
    const double rest = std::remquo(degrees, 90.0, &quadrant);
    const double radians = rest * (std::numbers::pi / 180.0);
    switch (quadrant & 3) {
        case 0: return std::sin(radians);
        case 1: return std::cos(radians);
        case 2: return -std::sin(radians);
        default: return -std::cos(radians);
    }
}

inline double cosd(double degrees) { return sind(degrees + 90.0); }

}  // namespace solid
