#include <libsecret/secret.h>

#include "mirel_platform/credential_store.h"

namespace mirel_platform {
namespace {

const SecretSchema* schema() {
  static const SecretSchema value = {
      "com.tarno.desktop.Credential",
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  return &value;
}

std::string take_error(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

class SecretServiceStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read(std::string_view app_id, std::string_view key) override {
    const std::string app(app_id), name(key);
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "application", app.c_str(), "key",
                                               name.c_str(), nullptr);
    if (error) return fail("credential store: {}", take_error(error));
    if (!value) return std::optional<std::string>{};
    std::string text(value);
    secret_password_free(value);
    return std::optional<std::string>(std::move(text));
  }

  Status write(std::string_view app_id, std::string_view key, std::string_view text) override {
    const std::string app(app_id), name(key), secret(text);
    const std::string label = fmt::format("TARNO {}", name);
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
                                   "application", app.c_str(), "key", name.c_str(), nullptr);
    if (!stored || error) return fail("credential store: {}", take_error(error));
    return {};
  }
};

}  // namespace

std::unique_ptr<CredentialStore> make_secret_service_store() { return std::make_unique<SecretServiceStore>(); }

}  // namespace mirel_platform
