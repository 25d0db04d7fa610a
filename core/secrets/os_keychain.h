// The system's credential store: on Linux the Secret Service (GNOME Keyring,
// KWallet) through libsecret. One item per key, with the attributes
// service = "kavrin-desktop" and username = the key.
#pragma once

#include "core/secrets/secret_store.h"

namespace kavrin_core::secrets {

inline constexpr std::string_view KEYCHAIN_SERVICE = "kavrin-desktop";

// Holds no state: every operation reaches the store afresh. Failures of the
// store are Config errors "keychain: <the store's own text>".
class OsKeychain final : public SecretStore {
public:
    Result<std::optional<std::string>> get(std::string_view key) const override;
    Result<void> set(std::string_view key, std::string_view value) const override;
    Result<void> remove(std::string_view key) const override;
};

}  // namespace kavrin_core::secrets
