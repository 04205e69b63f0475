#pragma once
// The Maker core's C entry, the one door of its WebAssembly build (the Maker geometry script
// calls it) and compiled natively too, so both builds can be run side by side on one request.
//
// A build takes the request's JSON text (without `_cacheKey`) and the font's bytes (none: a null
// pointer) and answers a handle. Its JSON text is {"error": message} or the result without the
// heavy data: {palette, preview: {width, height}, parts: [{name, color, role?, floats}],
// measurements, warnings}; the preview's RGBA bytes and each part's floats (nine per triangle)
// are read through the handle. Every handle is given back with `varnok_maker_free`.
#include <cstddef>
#include <cstdint>

extern "C" {
void* varnok_maker_build(const char* request, std::size_t request_size, const std::uint8_t* font,
                         std::size_t font_size);
const char* varnok_maker_json(const void* handle);
const std::uint8_t* varnok_maker_preview(const void* handle);
const float* varnok_maker_part(const void* handle, std::size_t index);
void varnok_maker_free(void* handle);
}
