// A whole charm build: the checks, one charm per glyph under a running triangle budget, and the
// plate layout the keycaps use.
#include "charm/charm.hpp"
#include "keycap/complexity.hpp"
#include "keycap/side_by_side.hpp"

#include <optional>

namespace charm {

fonts::Result<keycap::Output> build(Input input, const common::CancelFlag& cancel, const Context& context,
                                    const ForEach& for_each) {
    auto cancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };
    if (cancelled()) return fonts::fail(kCancelled);
    if (std::optional<std::string> failure = check_parameters(input)) return fonts::fail(*failure);

    auto one = [&](std::size_t i) -> fonts::Result<Charm> {
        const keycap::Glyph& glyph = input.glyphs[i];
        if (cancelled()) return fonts::fail(kCancelled);
        // The letter's union and offsets run in a library that cannot be interrupted: an outline
        // that would keep them busy for minutes is refused before they start.
        if (auto stop = keycap::outline_too_complex(glyph, cancel, kCancelled)) return fonts::fail(*stop);
        return charm(glyph, input, cancel, context);
    };
    auto triangle_count = [](const Charm& made) {
        std::size_t count = 0;
        for (const keycap::Part& part : made.parts) count += part.triangles.size() / 9;
        return count;
    };

    const std::size_t n = input.glyphs.size();
    auto made = keycap::make_side_by_side<Charm>(n, for_each, kMaxTriangles, one, triangle_count);

    std::vector<keycap::Object> objects;
    std::vector<keycap::Bounds> bounds;
    std::vector<std::string> warnings;
    std::size_t budget = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (cancelled()) return fonts::fail(kCancelled);
        if (!made[i]) made[i].emplace(one(i));
        fonts::Result<Charm>& result = *made[i];
        if (!result) return fonts::fail(result.error());
        warnings.insert(warnings.end(), result->warnings.begin(), result->warnings.end());
        budget += triangle_count(*result);
        // Checked after each charm, so that a long text stops as soon as it crosses the limit.
        if (budget > kMaxTriangles) return fonts::fail(kTooManyTriangles);
        bounds.push_back(keycap::bounds_of(result->parts));
        objects.push_back({input.glyphs[i].name, 0, std::move(result->parts)});
        made[i].reset();
    }
    return keycap::finish(std::move(objects), bounds, keycap_parameters(input.parameters), cancel, std::move(warnings));
}

}  // namespace charm
