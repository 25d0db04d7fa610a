/*
 * Makes the secrets of one browser sign-in and puts the challenge and state into the login
 * address; the verifier stays out of it.
 */
#include "core/account/pkce.h"

#include <openssl/evp.h>

#include <array>

#include "core/account/random_token.h"

namespace kavrin_core::account {

Result<Pkce> Pkce::generate() {
    Pkce p;
    p.verifier = KV_TRY(random_token(32));
    // The digest is taken over the verifier's 43 characters, not over the 32 random bytes behind
    // them.
    p.challenge = challenge_for(p.verifier);
    p.state = KV_TRY(random_token(24));
    return p;
}

std::string Pkce::challenge_for(std::string_view verifier) {
    std::array<uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return base64url(std::span<const uint8_t>(digest.data(), length));
}

std::string locale_url(std::string_view page, std::string_view locale) {
    constexpr std::string_view placeholder = "{locale}";
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t found = page.find(placeholder, at);
        if (found == std::string_view::npos) break;
        out.append(page.substr(at, found - at));
        out.append(locale);
        // Continues behind the placeholder, so a "{locale}" inside the inserted text is not
        // replaced again.
        at = found + placeholder.size();
    }
    out.append(page.substr(at));
    return out;
}

std::string login_url(std::string_view page, std::string_view locale, uint16_t port, const Pkce& pkce) {
    // base64url text needs no escaping in a query. page must not bring a query of its own.
    return locale_url(page, locale) + "?port=" + std::to_string(port) + "&challenge=" + pkce.challenge +
           "&state=" + pkce.state;
}

}  // namespace kavrin_core::account
