#pragma once
// The remembered service connection: "service-connection.json" in the data root says that a
// connection is remembered; the token itself lives only in the credential store.
#include "common/json.hpp"
#include "desktop/credentials.hpp"
#include "desktop/native_state.hpp"
#include "storage/error.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace desktop {

// The service base URL this build was made for: the maker's service, or the local service's
// default address when the application serves itself.
inline constexpr std::string_view kServiceBaseUrl = VARNOK_SERVICE_BASE_URL;
// True unless the build names the maker's real service (CMake's VARNOK_SERVICE_URL).
bool local_service_build();

// The base URL of this run: the build's, unless start-up moved the local service to another
// port (set once, before the page loads, from the main thread).
const std::string& service_base_url();
void set_service_base_url(std::string url);
inline constexpr const char* kServiceConnectionFile = "service-connection.json";
inline constexpr std::size_t kConnectionFileLimit = 16'384;

// The connection object, or null when nothing is remembered.
std::variant<common::Json, storage::StoreError> load_service_connection(NativeState& state, CredentialStore& store);

// `connection` absent or null forgets; an object remembers. Answers null.
std::variant<common::Json, storage::StoreError> save_service_connection(NativeState& state, CredentialStore& store,
                                                                        const std::optional<common::Json>& connection);

bool token_in_range(const common::Json& value);

}  // namespace desktop
