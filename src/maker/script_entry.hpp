#pragma once
// The Maker core's C entry, the one door of its WebAssembly build (the Maker geometry script
// calls it) and compiled natively too, so both builds can be run side by side on one request.
//
// A build takes the request's JSON text (without `_cacheKey`) and the font's bytes (none: a null
// pointer) and answers a handle. Its JSON text is {"error": message} or the result without the
// heavy data: {palette, preview: {width, height}, parts: [{name, color, role?, floats}],
// measurements, warnings}; the preview's RGBA bytes and each part's floats (nine per triangle)
// are read through the handle. Every handle is given back with `varnok_maker_free`.
#include "common/job_slot.hpp"
#include "common/json.hpp"
#include "maker/input.hpp"
#include "maker/result.hpp"
#include "maker/vectorize.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

extern "C" {
void* varnok_maker_build(const char* request, std::size_t request_size, const std::uint8_t* font,
                         std::size_t font_size);
const char* varnok_maker_json(const void* handle);
const std::uint8_t* varnok_maker_preview(const void* handle);
const float* varnok_maker_part(const void* handle, std::size_t index);
void varnok_maker_free(void* handle);
}

namespace maker::script_entry {

// What the core answers the script for a product the script makes solids of: the JSON object
// {picture, palette, preview: {width, height}, glyphs?} and the preview's RGBA bytes.
struct Traced {
    common::Json answer;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> preview;
};

// The same answer made by a native caller from the request's picture as vectorised and edited,
// which it hands to the script so the script need not run the core's WebAssembly build: the same
// code, so the same bits, in a fraction of the time, stopped by the job's cancel flag, and from a
// vectorised picture the caller may keep between builds. For a product the script makes solids of
// (`assembly::script_mode`); a failure is the message the script would have stopped with.
Result<Traced> traced_for_script(const input::Request& request, vectorize::Snapshot edited,
                                 std::optional<std::span<const std::uint8_t>> font,
                                 const common::CancelFlag& cancel);

}  // namespace maker::script_entry
