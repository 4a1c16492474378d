#pragma once
// The user's protected credential store: one text per (application identifier, key name).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mirel_platform/result.h"

namespace mirel_platform {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The stored text, nothing when none is stored, or why the store could not be asked.
  virtual Result<std::optional<std::string>> read(std::string_view app_id, std::string_view key) = 0;
  // Stores the text in place of any earlier one.
  virtual Status write(std::string_view app_id, std::string_view key, std::string_view text) = 0;
};

// The Secret Service (libsecret) on the session bus. Entries carry the attributes
// application=<app id> and key=<key name>; the secret itself never leaves the store in the clear.
std::unique_ptr<CredentialStore> make_secret_service_store();

}  // namespace mirel_platform
