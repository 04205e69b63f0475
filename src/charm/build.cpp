// A whole charm build: the checks, one charm per glyph under a running triangle budget, and the
// plate layout the keycaps use.
#include "charm/charm.hpp"
#include "keycap/complexity.hpp"

namespace charm {

fonts::Result<keycap::Output> build(Input input, const common::CancelFlag& cancel, const Context& context) {
    auto cancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };
    if (cancelled()) return fonts::fail(kCancelled);
    if (std::optional<std::string> failure = check_parameters(input)) return fonts::fail(*failure);

    std::vector<keycap::Object> objects;
    std::vector<keycap::Bounds> bounds;
    std::vector<std::string> warnings;
    std::size_t budget = 0;
    for (const keycap::Glyph& glyph : input.glyphs) {
        if (cancelled()) return fonts::fail(kCancelled);
        // The letter's union and offsets run in a library that cannot be interrupted: an outline
        // that would keep them busy for minutes is refused before they start.
        if (auto stop = keycap::outline_too_complex(glyph, cancel, kCancelled)) return fonts::fail(*stop);
        fonts::Result<Charm> made = charm(glyph, input, cancel, context);
        if (!made) return fonts::fail(made.error());
        warnings.insert(warnings.end(), made->warnings.begin(), made->warnings.end());
        for (const keycap::Part& part : made->parts) budget += part.triangles.size() / 9;
        // Checked after each charm, so that a long text stops as soon as it crosses the limit.
        if (budget > kMaxTriangles) return fonts::fail(kTooManyTriangles);
        bounds.push_back(keycap::bounds_of(made->parts));
        objects.push_back({glyph.name, 0, std::move(made->parts)});
    }
    return keycap::finish(std::move(objects), bounds, keycap_parameters(input.parameters), cancel, std::move(warnings));
}

}  // namespace charm
