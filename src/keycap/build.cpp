#include "keycap/build.hpp"

#include "keycap/body.hpp"
#include "keycap/complexity.hpp"

namespace keycap {
namespace {

bool cancelled(const common::CancelFlag& cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

}  // namespace

fonts::Result<Output> build(Input input, const common::CancelFlag& cancel) {
    if (cancelled(cancel)) return fonts::fail(kCancelled);
    if (auto error = validate(input)) return fonts::fail(*error);
    auto shell = body_shell();
    if (!shell) return fonts::fail(shell.error());
    const Ring top = top_outline();

    std::vector<Object> objects;
    std::vector<Bounds> bounds;
    objects.reserve(input.glyphs.size());
    bounds.reserve(input.glyphs.size());
    std::size_t triangles = 0;
    for (const Glyph& glyph : input.glyphs) {
        if (cancelled(cancel)) return fonts::fail(kCancelled);
        if (auto stop = outline_too_complex(glyph, cancel, kCancelled)) return fonts::fail(*stop);
        auto parts = key(glyph, input.parameters, *shell, top, cancel);
        if (!parts) return fonts::fail(parts.error());
        for (const Part& p : *parts) triangles += p.triangles.size() / 9;
        if (triangles > kMaxTriangles) return fonts::fail(kTooManyTriangles);
        bounds.push_back(bounds_of(*parts));
        objects.push_back({glyph.name, 0, std::move(*parts)});
    }
    return finish(std::move(objects), bounds, input.parameters, cancel, {});
}

}  // namespace keycap
