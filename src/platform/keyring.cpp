#include "platform/keyring.hpp"

#include <libsecret/secret.h>

namespace platform {
namespace {

// Fixed for all releases: the entry is found by these two attributes.
const SecretSchema* token_schema() {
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

std::string take_error(GError* error) {
    std::string text = error && error->message ? error->message : "Secret Service error";
    if (error) g_error_free(error);
    return text;
}

class SecretServiceStore : public desktop::CredentialStore {
public:
    std::optional<std::string> store_token(const std::string& token) override {
        GError* error = nullptr;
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
        if (error) {
            read.ok = false;
            read.error = take_error(error);
            return read;
        }
        if (secret) {
            read.token = std::string(secret);
            secret_password_free(secret);
        }
        return read;
    }

    std::optional<std::string> remove_token() override {
        GError* error = nullptr;
        secret_password_clear_sync(token_schema(), nullptr, &error, "service", kService, "account", kAccount, nullptr);
        if (error) return take_error(error);
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<desktop::CredentialStore> secret_service_store() { return std::make_unique<SecretServiceStore>(); }

}  // namespace platform
