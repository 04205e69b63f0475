/*
 * Holds one process-wide pointer to the credential store, atomic so that installing and reading it
 * on different threads is no data race; the store is not owned here.
 */
#include "desktop/credentials.hpp"

#include <atomic>

namespace desktop {
namespace {
std::atomic<CredentialStore*> g_store{nullptr};
}

void install_credential_store(CredentialStore* store) { g_store.store(store); }
CredentialStore* installed_credential_store() { return g_store.load(); }

}  // namespace desktop
