// The browser sign-in's proof key (S256) and state, and the addresses of the service's pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

namespace kavrin_core::account {

struct Pkce {
    std::string verifier;   // 43 characters, kept in the program
    std::string challenge;  // 43 characters, sent in the login address
    std::string state;      // 32 characters, echoed by the callback

    static Result<Pkce> generate();
    // base64url of the SHA-256 digest of the verifier.
    static std::string challenge_for(std::string_view verifier);
};

// `page` with every "{locale}" replaced by `locale`.
std::string locale_url(std::string_view page, std::string_view locale);

// The login page for `locale` with the port, the challenge and the state in its query.
std::string login_url(std::string_view page, std::string_view locale, uint16_t port, const Pkce& pkce);

}  // namespace kavrin_core::account
