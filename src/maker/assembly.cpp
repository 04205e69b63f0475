#include "maker/assembly.hpp"

namespace maker::products {

bool supports_rust(const input::Request&) { return false; }

const char* unsupported() { return "MAKER_FEATURE_NOT_PORTED"; }

Result<Output> build_keychain_with_text(const input::Request&, const vectorize::Snapshot&,
                                        std::optional<std::span<const std::uint8_t>>, const common::CancelFlag&) {
    return fail(unsupported());
}

}  // namespace maker::products
