// One usable font face and the three generic families the program always has.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin_core::fonts {

// Whole font files, shared and never changed once made.
using FontData = std::shared_ptr<const std::vector<uint8_t>>;

class Generic {
public:
    enum Value : uint8_t { Sans, Serif, Mono };
    constexpr Generic(Value v) : value_(v) {}  // NOLINT
    constexpr operator Value() const { return value_; }  // NOLINT

    // A generic family for any family name, from words in it ("code" -> Mono,
    // "sans" -> Sans, "times" -> Serif; Sans when nothing matches).
    static Generic guess(std::string_view family);
    // "Noto Sans", "Noto Serif" or "Noto Sans Mono".
    std::string_view built_in_family() const;

private:
    Value value_;
};

struct Face {
    std::string family;             // the family asked for (built-in faces: the built-in family)
    FontData data;                  // the whole font file
    uint32_t index = 0;             // face index inside a collection file
    bool bold = false;              // the face is bold
    bool italic = false;            // italic was asked for
    bool synthetic_italic = false;  // upright face: the renderer slants it
    bool built_in = false;

    // "family|bold|italic|index" with the flags as 0/1: the identity callers cache loaded fonts under.
    std::string key() const;
};

// One of the nine faces compiled into the program.
Face bundled(Generic generic, bool bold, bool italic);

}  // namespace kavrin_core::fonts
