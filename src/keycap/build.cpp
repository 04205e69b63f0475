/*
 * Turns the input into one object per glyph and passes them to finish for placing. The shell and
 * top outline are made once, then keys are built through make_side_by_side and collected in glyph
 * order. That second pass decides which error is reported and where the triangle limit falls,
 * whatever order the keys were finished in.
 */
#include "keycap/build.hpp"

#include "keycap/body.hpp"
#include "keycap/complexity.hpp"
#include "keycap/side_by_side.hpp"

namespace keycap {
namespace {

std::size_t triangle_count(const std::vector<Part>& parts) {
    std::size_t count = 0;
    // A triangle is nine doubles, three corners of x, y and z, so 36 values count as 4.
    for (const Part& p : parts) count += p.triangles.size() / 9;
    return count;
}

}  // namespace

fonts::Result<Output> build(Input input, const common::CancelFlag& cancel, const ForEach& for_each) {
    if (common::is_cancelled(cancel)) return fonts::fail(kCancelled);
    if (auto error = validate(input)) return fonts::fail(*error);
    auto shell = body_shell();
    if (!shell) return fonts::fail(shell.error());
    const Ring top = top_outline();

    // The shell and the top outline are only read, so every thread shares them.
    auto one = [&](std::size_t i) -> fonts::Result<std::vector<Part>> {
        const Glyph& glyph = input.glyphs[i];
        if (common::is_cancelled(cancel)) return fonts::fail(kCancelled);
        // Measured before key starts, so an outline past the limits is refused without being
        // triangulated.
        if (auto stop = outline_too_complex(glyph, cancel, kCancelled)) return fonts::fail(*stop);
        return key(glyph, input.parameters, *shell, top, cancel);
    };

    const std::size_t n = input.glyphs.size();
    auto made = make_side_by_side<std::vector<Part>>(n, for_each, kMaxTriangles, one, triangle_count);

    std::vector<Object> objects;
    std::vector<Bounds> bounds;
    objects.reserve(n);
    bounds.reserve(n);
    std::size_t triangles = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (common::is_cancelled(cancel)) return fonts::fail(kCancelled);
        // A slot that is still empty is built here, on the calling thread.
        if (!made[i]) made[i].emplace(one(i));
        fonts::Result<std::vector<Part>>& parts = *made[i];
        if (!parts) return fonts::fail(parts.error());
        // Counted key after key, so that a long text stops where it crosses the limit.
        triangles += triangle_count(*parts);
        if (triangles > kMaxTriangles) return fonts::fail(kTooManyTriangles);
        // Bounds must be taken before the parts are moved into the object on the next line.
        bounds.push_back(bounds_of(*parts));
        objects.push_back({input.glyphs[i].name, 0, std::move(*parts)});
        made[i].reset();
    }
    return finish(std::move(objects), bounds, input.parameters, cancel, {});
}

}  // namespace keycap
