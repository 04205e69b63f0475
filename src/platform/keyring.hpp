#pragma once
// The credential store on the Secret Service (gnome-keyring and the like) through libsecret.
// The token never falls back to a plain file: a store that cannot be reached is an error.
#include "desktop/credentials.hpp"

#include <memory>

namespace platform {

std::unique_ptr<desktop::CredentialStore> secret_service_store();

}  // namespace platform
