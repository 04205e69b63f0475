#pragma once
// The remembered service connection: "service-connection.json" in the data root says that a
// connection is remembered; the token itself lives only in the credential store.
#include "common/json.hpp"
#include "desktop/credentials.hpp"
#include "desktop/native_state.hpp"
#include "storage/error.hpp"

#include <optional>
#include <string_view>
#include <variant>

namespace desktop {

inline constexpr std::string_view kServiceBaseUrl = VARNOK_SERVICE_BASE_URL;
inline constexpr const char* kServiceConnectionFile = "service-connection.json";
inline constexpr std::size_t kConnectionFileLimit = 16'384;

// The connection object, or null when nothing is remembered.
std::variant<common::Json, storage::StoreError> load_service_connection(NativeState& state, CredentialStore& store);

// `connection` absent or null forgets; an object remembers. Answers null.
std::variant<common::Json, storage::StoreError> save_service_connection(NativeState& state, CredentialStore& store,
                                                                        const std::optional<common::Json>& connection);

bool token_in_range(const common::Json& value);

}  // namespace desktop
