// Version texts as releases are numbered: major.minor.patch, an optional pre-release after
// "-" and build metadata after "+" (ignored), with the usual precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kavrin_core::release {

// One dot-separated part of a pre-release: a number or a text.
using Identifier = std::variant<uint64_t, std::string>;

// Digits only, no leading zero but "0" itself, within 64 bits.
std::optional<uint64_t> numeric(std::string_view text);
// Letters, digits and "-", not empty: numeric when `numeric` accepts it, else the text.
std::optional<Identifier> identifier(std::string_view text);

struct Version {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::vector<Identifier> pre;

    // Blanks around it and one leading "v" allowed; none for anything else malformed.
    static std::optional<Version> parse(std::string_view text);

    std::strong_ordering operator<=>(const Version& other) const;
    bool operator==(const Version& other) const { return (*this <=> other) == 0; }
};

}  // namespace kavrin_core::release
