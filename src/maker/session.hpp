#pragma once
// The Maker's vectorise cache: at most one snapshot, kept under a digest of the scope key, the
// vectorise settings and the pixels, so that a rebuild that changes only product parameters
// reuses it. The caller holds the cache's mutex for the whole of `snapshot`.
#include "common/job_slot.hpp"
#include "maker/result.hpp"
#include "maker/vectorize.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace maker::session {

using Digest = std::array<std::uint8_t, 32>;
using SharedSnapshot = std::shared_ptr<const vectorize::Snapshot>;

struct Cached {
    std::string scope_key;
    SharedSnapshot snapshot;
    Digest digest{};
};

// SHA-256 over the key's length and bytes, the picture size, k, denoise, smooth (64-bit little
// endian), min_area, eps, tension (their 64-bit IEEE bytes, little endian) and the pixels.
Digest digest_of(std::string_view scope_key, const vectorize::Input& input);

class Session {
public:
    explicit Session(std::size_t budget_bytes = 0) : budget_(budget_bytes) {}
    std::size_t budget() const { return budget_; }
    bool has_entry() const { return entry_.has_value(); }
    const std::optional<Cached>& entry() const { return entry_; }

    // The cached snapshot when the digest matches; otherwise the cache is emptied, the picture
    // vectorised anew and kept when it fits the budget and the job was not cancelled meanwhile.
    Result<SharedSnapshot> snapshot(std::string_view scope_key, const vectorize::Input& input,
                                    const common::CancelFlag& cancel);

    // Drops the entry when it was stored under this scope key, byte for byte.
    void release(std::string_view scope_key);

private:
    std::size_t budget_;
    std::optional<Cached> entry_;
};

}  // namespace maker::session
