#pragma once
// The Maker's vectorise cache: at most one snapshot, kept under a digest of the scope key, the
// vectorise settings and the pixels, so that a rebuild that changes only product parameters
// reuses it. Beside it the cache keeps the one picture it last decoded: every value change sends
// the whole picture again, and comparing its Base64 text with the kept text costs far less than
// decoding and hashing it anew. The caller holds the cache's mutex for the whole of `snapshot`
// and `picture`.
#include "common/job_slot.hpp"
#include "maker/input.hpp"
#include "maker/result.hpp"
#include "maker/vectorize.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace maker::session {

using Digest = std::array<std::uint8_t, 32>;
using SharedSnapshot = std::shared_ptr<const vectorize::Snapshot>;
using SharedPixels = std::shared_ptr<const std::vector<std::uint8_t>>;

struct Cached {
    std::string scope_key;
    SharedSnapshot snapshot;
    Digest digest{};
};

// The last picture decoded: its Base64 text as received, its sides and pixels, and the digest of
// those pixels under the scope key and `digested`, the settings of the last look-up.
struct KeptPicture {
    std::string scope_key;
    std::string text;
    std::uint32_t width = 0, height = 0;
    SharedPixels pixels;
    std::optional<vectorize::Settings> digested;
    Digest digest{};
};

// The preview picture of the last build, drawn from the snapshot: its pixels, and the Base64 text
// and hash the answer carries, which a rebuild drawing the same pixels (compared byte for byte)
// takes from here instead of encoding and hashing them again.
struct KeptPreview {
    std::string scope_key;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    std::string text;
    std::string hash;
};

// SHA-256 over the key's length and bytes, the picture size, k, denoise, smooth (64-bit little
// endian), min_area, eps, tension (their 64-bit IEEE bytes, little endian) and the pixels.
Digest digest_of(std::string_view scope_key, const vectorize::Input& input);
Digest digest_of(std::string_view scope_key, const vectorize::Settings& settings, std::uint32_t width,
                 std::uint32_t height, std::span<const std::uint8_t> pixels);

class Session {
public:
    explicit Session(std::size_t budget_bytes = 0) : budget_(budget_bytes) {}
    std::size_t budget() const { return budget_; }
    bool has_entry() const { return entry_.has_value(); }
    const std::optional<Cached>& entry() const { return entry_; }
    const std::optional<KeptPicture>& kept_picture() const { return picture_; }
    // How many pictures `picture` has decoded since the cache was made.
    std::size_t decoded_pictures() const { return decoded_; }
    // Filled and read by the caller, which makes the text and the hash.
    std::optional<KeptPreview>& kept_preview() { return preview_; }

    // The cached snapshot when the digest matches; otherwise the cache is emptied, the picture
    // vectorised anew and kept when it fits the budget and the job was not cancelled meanwhile.
    Result<SharedSnapshot> snapshot(std::string_view scope_key, const vectorize::Input& input,
                                    const common::CancelFlag& cancel);
    // The same for a request's picture as `picture` answers it, under the request's vectorise
    // settings; its digest is worked out again only for a new picture or other settings.
    Result<SharedSnapshot> snapshot(std::string_view scope_key, const vectorize::Settings& settings,
                                    const input::Image& image, const common::CancelFlag& cancel);

    // The decoded pixels of a request's picture: the kept picture's when the scope key, the sides
    // and the Base64 text are the kept ones byte for byte; else decoded anew, with the request
    // reader's checks and messages, and kept in place of the last (nothing kept on a refusal).
    Result<SharedPixels> picture(std::string_view scope_key, const input::Image& image);

    // Drops the entry and the kept pictures stored under this scope key, byte for byte.
    void release(std::string_view scope_key);

private:
    template <typename MakeInput>
    Result<SharedSnapshot> lookup(std::string_view scope_key, const Digest& digest, MakeInput make_input,
                                  const common::CancelFlag& cancel);

    std::size_t budget_;
    std::optional<Cached> entry_;
    std::optional<KeptPicture> picture_;
    std::optional<KeptPreview> preview_;
    std::size_t decoded_ = 0;
};

}  // namespace maker::session
