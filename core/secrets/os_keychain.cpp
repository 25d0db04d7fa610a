/*
 * Keeps each secret as one libsecret item, found by service name and key. Reading, storing and
 * removing follow the same path: get the function table from load_libsecret, copy the key into a
 * terminated string, make the call and turn a GError into a Config error. The calls are
 * synchronous, so the calling thread waits for the credential store.
 */
#include "core/secrets/os_keychain.h"

#include <memory>

#include "core/secrets/secret_library.h"

namespace kavrin_core::secrets {

namespace {

const SecretSchema* schema() {
    // Matched by attributes only, so items written under another schema name
    // with the same service and user name are found too.
    static const SecretSchema s = {
        "org.kavrin.Desktop.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

struct ErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

// Made only with the library loaded.
struct SecretDeleter {
    // The free function is reached through the loaded table, so the deleter has to carry it. It
    // wipes the password before releasing the memory.
    const SecretLibrary* library;
    void operator()(gchar* s) const { library->password_free(s); }
};
using SecretPtr = std::unique_ptr<gchar, SecretDeleter>;

// Also accepts an empty pointer: a store call that fails without a GError gives "keychain: unknown
// failure".
CoreError keychain_error(const ErrorPtr& error) {
    return CoreError::config(std::string("keychain: ") + (error && error->message ? error->message : "unknown failure"));
}

}  // namespace

Result<std::optional<std::string>> OsKeychain::get(std::string_view key) const {
    auto library = load_libsecret();
    if (!library) return fail(library.error());
    const SecretLibrary& secret = **library;
    const std::string user(key);
    GError* raw = nullptr;
    // The attributes are variadic name and value pairs whose names must appear in schema(); the
    // closing nullptr ends the list, and without it the call would read past its arguments.
    SecretPtr found(secret.password_lookup_sync(schema(), nullptr, &raw, "service", KEYCHAIN_SERVICE.data(),
                                                "username", user.c_str(), nullptr),
                    SecretDeleter{&secret});
    ErrorPtr error(raw);
    // A null result can mean a failure or no such item, and only the error tells them apart, so it
    // is tested first.
    if (error) return fail(keychain_error(error));
    if (!found) return std::optional<std::string>();
    return std::optional<std::string>(std::string(found.get()));
}

Result<void> OsKeychain::set(std::string_view key, std::string_view value) const {
    auto library = load_libsecret();
    if (!library) return fail(library.error());
    const std::string user(key);
    const std::string secret(value);
    // The label is for display in keyring programs and plays no part in lookups; key "session"
    // gives "session@kavrin-desktop".
    const std::string label = user + "@" + std::string(KEYCHAIN_SERVICE);
    GError* raw = nullptr;
    // An item with the same attributes in the default collection is updated, which is how a second
    // set replaces the first.
    const gboolean stored = (*library)->password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                            secret.c_str(), nullptr, &raw, "service",
                                                            KEYCHAIN_SERVICE.data(), "username", user.c_str(), nullptr);
    ErrorPtr error(raw);
    if (!stored || error) return fail(keychain_error(error));
    return {};
}

Result<void> OsKeychain::remove(std::string_view key) const {
    auto library = load_libsecret();
    if (!library) return fail(library.error());
    const std::string user(key);
    GError* raw = nullptr;
    // FALSE without an error means there was nothing to remove.
    (*library)->password_clear_sync(schema(), nullptr, &raw, "service", KEYCHAIN_SERVICE.data(), "username",
                                    user.c_str(), nullptr);
    ErrorPtr error(raw);
    if (error) return fail(keychain_error(error));
    return {};
}

}  // namespace kavrin_core::secrets
