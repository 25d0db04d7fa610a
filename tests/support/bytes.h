// Byte buffers as the document layer holds them, made from and shown as text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin_test {

inline std::vector<std::uint8_t> bytes_of(std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// The bytes of a text, without copying them.
inline std::span<const std::uint8_t> byte_view(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline std::string string_of(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }

}  // namespace kavrin_test
