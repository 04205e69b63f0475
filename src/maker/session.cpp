/*
 * Keeps at most one decoded picture and one vectorised snapshot, so a repeated request skips the
 * costly stages. An encoded image passes through picture(), a digest and lookup(); an input with
 * ready pixels starts at the digest. Both routes share the one snapshot slot. Results are shared
 * pointers, so a caller's snapshot outlives its removal from the session.
 */
#include "maker/session.hpp"

#include "maker/sha256.hpp"
#include "maker/cancel.hpp"

#include <bit>

namespace maker::session {
namespace {

// Equal as the digest sees them: the doubles bit for bit.
bool same_settings(const vectorize::Settings& a, const vectorize::Settings& b) {
    // Bit comparison keeps 0.0 and -0.0 apart and lets a NaN equal itself. Every setting that
    // digest_of hashes must be compared here, or a stale digest would be reused.
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    return a.k == b.k && a.denoise == b.denoise && a.smooth == b.smooth && bits(a.min_area) == bits(b.min_area) &&
           bits(a.eps) == bits(b.eps) && bits(a.tension) == bits(b.tension);
}

}  // namespace

Digest digest_of(std::string_view scope_key, const vectorize::Settings& settings, std::uint32_t width,
                 std::uint32_t height, std::span<const std::uint8_t> pixels) {
    sha256::Hasher h;
    // The length in front keeps the end of the key from running into the numbers. The pixels go
    // last and need no length of their own.
    h.update_u64_le(scope_key.size());
    h.update(scope_key);
    h.update_u64_le(width);
    h.update_u64_le(height);
    h.update_u64_le(settings.k);
    h.update_u64_le(settings.denoise);
    h.update_u64_le(settings.smooth);
    h.update_f64_le(settings.min_area);
    h.update_f64_le(settings.eps);
    h.update_f64_le(settings.tension);
    h.update(pixels.data(), pixels.size());
    return h.finish();
}

Digest digest_of(std::string_view scope_key, const vectorize::Input& input) {
    return digest_of(scope_key, input.settings, input.picture.width, input.picture.height, input.picture.rgba);
}

Result<SharedSnapshot> Session::snapshot(std::string_view scope_key, const vectorize::Input& input,
                                         const common::CancelFlag& cancel) {
    // Checked before the digest, which reads every pixel.
    if (cancelled(cancel)) return fail(kCancelled);
    return lookup(scope_key, digest_of(scope_key, input), [&]() -> const vectorize::Input& { return input; },
                  cancel);
}

Result<SharedSnapshot> Session::snapshot(std::string_view scope_key, const vectorize::Settings& settings,
                                         const input::Image& image, const common::CancelFlag& cancel) {
    Result<SharedPixels> pixels = picture(scope_key, image);
    if (!pixels) return fail(pixels.error());
    if (cancelled(cancel)) return fail(kCancelled);
    KeptPicture& kept = *picture_;
    // The scope needs no check here: picture() replaces the kept entry when the scope or image
    // changes, which clears `digested`.
    if (!kept.digested || !same_settings(*kept.digested, settings)) {
        kept.digest = digest_of(scope_key, settings, kept.width, kept.height, **pixels);
        kept.digested = settings;
    }
    // The vectoriser takes its own copy of the pixels, only when it runs.
    return lookup(scope_key, kept.digest,
                  [&] { return vectorize::Input{settings, {kept.width, kept.height, **pixels}}; }, cancel);
}

Result<SharedPixels> Session::picture(std::string_view scope_key, const input::Image& image) {
    // Compares the whole encoded text, so a hit needs no decoding.
    if (picture_ && picture_->scope_key == scope_key && picture_->width == image.width &&
        picture_->height == image.height && picture_->text == image.rgba)
        return picture_->pixels;
    // Dropped before decoding, so a failed decode leaves no picture behind.
    picture_.reset();
    Result<std::string> rgba = input::decode_image(image);
    if (!rgba) return fail(rgba.error());
    ++decoded_;
    auto pixels = std::make_shared<const std::vector<std::uint8_t>>(rgba->begin(), rgba->end());
    picture_ = KeptPicture{std::string(scope_key), image.rgba, image.width, image.height, pixels, std::nullopt, {}};
    return SharedPixels(std::move(pixels));
}

template <typename MakeInput>
Result<SharedSnapshot> Session::lookup(std::string_view scope_key, const Digest& digest, MakeInput make_input,
                                       const common::CancelFlag& cancel) {
    // The digest covers the scope key, so a match cannot cross scopes.
    if (entry_ && entry_->digest == digest) return entry_->snapshot;
    // The old snapshot goes before the new one is built, so the slot never holds up memory for
    // both; a failed or cancelled build leaves it empty.
    entry_.reset();
    auto built = vectorize::vectorize(make_input(), cancel);
    if (!built) return fail(built.error());
    if (cancelled(cancel)) return fail(kCancelled);
    auto shared = std::make_shared<const vectorize::Snapshot>(std::move(*built));
    // A snapshot over the budget is still returned, only not kept.
    if (vectorize::Snapshot::retained_bytes(*shared) <= budget_)
        entry_ = Cached{std::string(scope_key), shared, digest};
    return SharedSnapshot(shared);
}

void Session::release(std::string_view scope_key) {
    if (entry_ && entry_->scope_key == scope_key) entry_.reset();
    if (picture_ && picture_->scope_key == scope_key) picture_.reset();
    if (preview_ && preview_->scope_key == scope_key) preview_.reset();
}

}  // namespace maker::session
