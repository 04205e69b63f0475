#pragma once
// The system credential store, reduced to the one entry the shell keeps: the service token.
#include <optional>
#include <string>

namespace desktop {

struct TokenRead {
    bool ok = true;                    // false: the store could not be read
    std::optional<std::string> token;  // absent: no entry
    std::string error;
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual std::optional<std::string> store_token(const std::string& token) = 0;  // error text
    virtual TokenRead read_token() = 0;
    virtual std::optional<std::string> remove_token() = 0;  // an absent entry counts as removed
};

}  // namespace desktop

namespace desktop {

// The store the shell's commands use: start-up installs the Secret Service one; tests install
// their own. Without one the commands answer as if the store could not be reached.
void install_credential_store(CredentialStore* store);
CredentialStore* installed_credential_store();

}  // namespace desktop
