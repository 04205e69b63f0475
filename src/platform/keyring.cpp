/*
 * Saves, reads and clears a single secret, the service token, through libsecret's blocking calls.
 * The three methods find the entry by the same schema and the same two attribute values, so
 * changing any of these would leave an already saved token out of reach. Failures pass through
 * `take_error`, which turns them into text for the page.
 */
#include "platform/keyring.hpp"

#include <libsecret/secret.h>

namespace platform {
namespace {

// Fixed for all releases: the entry is found by these two attributes.
const SecretSchema* token_schema() {
    // With `SECRET_SCHEMA_NONE` libsecret matches the schema's name as well as the attributes. The
    // row with a null name ends the attribute list.
    static const SecretSchema schema = {
        "vn.korvane.studio.ServiceToken",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

constexpr const char* kService = "vn.korvane.studio";
constexpr const char* kAccount = "service-token";

// The page shows this text: a machine without a running Secret Service (no D-Bus session, no
// keyring daemon) is told so plainly; any other failure keeps the store's own words.
std::string take_error(GError* error) {
    // Takes ownership of `error`, so its message is copied into `text` before the free. Null is
    // accepted and gets the text for a missing service.
    std::string text;
    if (!error || error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR || error->domain == G_SPAWN_ERROR)
        text = "Máy này không có kho khóa (Secret Service) đang chạy.";
    else
        text = std::string("Kho khóa của hệ thống báo lỗi: ") + (error->message ? error->message : "") + ".";
    if (error) g_error_free(error);
    return text;
}

class SecretServiceStore : public desktop::CredentialStore {
public:
    std::optional<std::string> store_token(const std::string& token) override {
        GError* error = nullptr;
        // Storing again under the same attributes replaces the earlier token. The final null ends
        // the variable list of name and value pairs.
        gboolean ok = secret_password_store_sync(token_schema(), SECRET_COLLECTION_DEFAULT, "Varnok service token",
                                                 token.c_str(), nullptr, &error, "service", kService, "account",
                                                 kAccount, nullptr);
        if (!ok || error) return take_error(error);
        return std::nullopt;
    }

    desktop::TokenRead read_token() override {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(token_schema(), nullptr, &error, "service", kService, "account",
                                                    kAccount, nullptr);
        desktop::TokenRead read;
        // The lookup returns null both on failure and when there is no entry, so only `error`
        // tells them apart; a missing entry leaves `token` unset and is no error.
        if (error) {
            read.ok = false;
            read.error = take_error(error);
            return read;
        }
        if (secret) {
            read.token = std::string(secret);
            // Wipes the memory before freeing it, which `g_free` would not do.
            secret_password_free(secret);
        }
        return read;
    }

    std::optional<std::string> remove_token() override {
        GError* error = nullptr;
        // The result is ignored because false without an error means there was nothing to remove,
        // which counts as success.
        secret_password_clear_sync(token_schema(), nullptr, &error, "service", kService, "account", kAccount, nullptr);
        if (error) return take_error(error);
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<desktop::CredentialStore> secret_service_store() { return std::make_unique<SecretServiceStore>(); }

}  // namespace platform
