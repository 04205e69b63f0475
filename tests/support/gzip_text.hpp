/*
 * Compresses a whole text with one deflate call into a buffer sized beforehand, and throws when
 * zlib cannot start or finish.
 */
#pragma once
// Test helper: gzip-compresses bytes the way the build compresses the embedded scripts.
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace test_support {

inline std::vector<std::uint8_t> gzip_text(std::string_view text) {
    z_stream zs{};
    // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The bound needs the initialised stream and leaves room for Z_FINISH to complete in one call.
    std::vector<std::uint8_t> out(deflateBound(&zs, text.size()));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

}  // namespace test_support
