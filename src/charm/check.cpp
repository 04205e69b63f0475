#include "charm/input.hpp"

#include <cmath>

namespace charm {
namespace {

// Closed ranges; a lower bound of 0 admits negative zero, which compares equal to it.
bool within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

bool ranges_ok(const Parameters& p) {
    const Shape& s = p.charm;
    const Hole& h = s.lo;
    return within(p.size, 3, 40) && within(s.le, 0, 10) && within(s.han, 0, 5) && within(s.R, 0, 50) &&
           within(s.bo_goc, 0, 20) && within(s.day, 0.5, 40) && within(s.cao, 0.2, 5) && within(h.d, 0, 20) &&
           within(h.goc, -360, 360) && within(h.lech, -50, 50) && within(h.lech_z, -20, 20) && within(h.slot, 0, 20) &&
           within(h.vat, 0, 5);
}

bool kinds_ok(const Shape& s) {
    return (s.dang == "vuong" || s.dang == "tron" || s.dang == "om") && (s.lo.hinh == "tron" || s.lo.hinh == "giot") &&
           (s.lo.huong_slot == "doc" || s.lo.huong_slot == "ngang");
}

}  // namespace

keycap::Parameters keycap_parameters(const Parameters& p) {
    return {p.mode, p.height, p.bed, p.gap, p.base_color, p.text_color};
}

std::optional<std::string> check_parameters(const Input& input) {
    // The keycap check wants its own record; the glyphs are copied into it, as a build of a few
    // hundred outlines costs far more than the copy.
    keycap::Input view{keycap_parameters(input.parameters), input.glyphs};
    if (std::optional<std::string> failure = keycap::validate(view)) return failure;
    if (!ranges_ok(input.parameters)) return kBadSettings;
    if (!kinds_ok(input.parameters.charm)) return kBadKind;
    return std::nullopt;
}

}  // namespace charm
