#include "common/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace common {
namespace {

// Owns a zlib inflate stream so that every exit path ends it.
class Inflater {
public:
    Inflater() { ok_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK; }  // 16: gzip wrapper only
    ~Inflater() {
        if (ok_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

constexpr std::size_t kChunk = 1 << 16;

}  // namespace

GunzipResult gunzip(std::span<const std::uint8_t> compressed, std::size_t max_bytes) {
    GunzipResult result;
    if (compressed.empty()) return result;
    Inflater inflater;
    if (!inflater.ok()) return result;
    z_stream& zs = inflater.stream();

    std::string out;
    const std::uint8_t* next = compressed.data();
    std::size_t left = compressed.size();
    // zlib counts input in 32-bit units; feed larger inputs piecewise.
    constexpr std::size_t kMaxIn = std::numeric_limits<uInt>::max();
    char buffer[kChunk];
    bool member_done = false;
    for (;;) {
        if (zs.avail_in == 0 && left > 0) {
            std::size_t n = std::min(left, kMaxIn);
            zs.next_in = const_cast<Bytef*>(next);
            zs.avail_in = static_cast<uInt>(n);
            next += n;
            left -= n;
        }
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = kChunk;
        int rc = inflate(&zs, Z_NO_FLUSH);
        std::size_t produced = kChunk - zs.avail_out;
        if (produced > max_bytes - out.size()) {
            result.error = GunzipError::too_large;
            return result;
        }
        out.append(buffer, produced);
        if (rc == Z_STREAM_END) {
            member_done = true;
            if (zs.avail_in == 0 && left == 0) break;
            // Another member follows; anything that is not one fails in the next round.
            if (inflateReset(&zs) != Z_OK) return result;
            member_done = false;
            continue;
        }
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && left == 0) break;  // input ran out mid-member
        if (rc != Z_OK) return result;
    }
    if (!member_done) return result;
    result.bytes = std::move(out);
    return result;
}

}  // namespace common
