// Random tokens for secrets handed to other processes (hand-over tokens, sign-in state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/base64.h"
#include "core/error.h"

namespace kavrin_core::account {

using kavrin_core::base64url;

// `byte_count` bytes from the operating system's cryptographic random source,
// as base64url: 32 bytes give 43 characters, 24 give 32.
Result<std::string> random_token(size_t byte_count);

}  // namespace kavrin_core::account
