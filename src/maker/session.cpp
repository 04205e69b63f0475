#include "maker/session.hpp"

#include "maker/sha256.hpp"
#include "maker/cancel.hpp"

namespace maker::session {

Digest digest_of(std::string_view scope_key, const vectorize::Input& input) {
    sha256::Hasher h;
    h.update_u64_le(scope_key.size());
    h.update(scope_key);
    h.update_u64_le(input.picture.width);
    h.update_u64_le(input.picture.height);
    h.update_u64_le(input.settings.k);
    h.update_u64_le(input.settings.denoise);
    h.update_u64_le(input.settings.smooth);
    h.update_f64_le(input.settings.min_area);
    h.update_f64_le(input.settings.eps);
    h.update_f64_le(input.settings.tension);
    h.update(input.picture.rgba.data(), input.picture.rgba.size());
    return h.finish();
}

Result<SharedSnapshot> Session::snapshot(std::string_view scope_key, const vectorize::Input& input,
                                         const common::CancelFlag& cancel) {
    if (cancelled(cancel)) return fail(kCancelled);
    const Digest digest = digest_of(scope_key, input);
    if (entry_ && entry_->digest == digest) return entry_->snapshot;
    entry_.reset();
    auto built = vectorize::vectorize(input, cancel);
    if (!built) return fail(built.error());
    if (cancelled(cancel)) return fail(kCancelled);
    auto shared = std::make_shared<const vectorize::Snapshot>(std::move(*built));
    if (vectorize::Snapshot::retained_bytes(*shared) <= budget_)
        entry_ = Cached{std::string(scope_key), shared, digest};
    return SharedSnapshot(shared);
}

void Session::release(std::string_view scope_key) {
    if (entry_ && entry_->scope_key == scope_key) entry_.reset();
}

}  // namespace maker::session
