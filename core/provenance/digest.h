// SHA-256 as the downloads and sidecars record it: 64 lower-case hexadecimal digits.
#pragma once

#include <openssl/evp.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"

namespace kavrin_core::provenance {

// A running SHA-256 over bytes fed in pieces.
class Sha256 {
public:
    Sha256();
    void update(std::string_view bytes);

private:
    friend std::string hex_digest(Sha256 state);
    struct Free {
        void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};

// Finishes the digest: 64 lower-case hexadecimal digits.
std::string hex_digest(Sha256 state);

// Whether two digests (or ETags) are the same text, ASCII letter case aside.
bool same_ignoring_case(std::string_view a, std::string_view b);

// The digest of a whole file, read through one 64 KiB buffer; Io naming the path on failure.
Result<std::string> sha256_file(const std::filesystem::path& path);

}  // namespace kavrin_core::provenance
