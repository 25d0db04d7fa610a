// libsecret, loaded at the first keychain operation rather than with the program: it
// brings GIO and libgcrypt, which the start does not need.
#pragma once

#include <libsecret/secret.h>

#include "core/error.h"

namespace kavrin_core::secrets {

// The functions of libsecret the keychain calls, without their "secret_" prefix.
#define KAVRIN_SECRET_FUNCTIONS(X) \
    X(password_lookup_sync) X(password_store_sync) X(password_clear_sync) X(password_free)

struct SecretLibrary {
#define KAVRIN_SECRET_MEMBER(name) decltype(&::secret_##name) name = nullptr;
    KAVRIN_SECRET_FUNCTIONS(KAVRIN_SECRET_MEMBER)
#undef KAVRIN_SECRET_MEMBER
};

// Loads libsecret once (the first call; later calls return the same). A Config error
// "keychain: …" when the library or one of its functions is missing.
Result<const SecretLibrary*> load_libsecret();

}  // namespace kavrin_core::secrets
