// The two JSON records of the hand-over: the endpoint file and the message a
// later instance sends. Both are written compactly, keys in a fixed order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin_core::single_instance {

// data/instance.endpoint: where the running instance listens.
struct Endpoint {
    uint16_t port = 0;
    std::string token;

    bool operator==(const Endpoint&) const = default;
};

// What a later instance sends. "paths" holds each path as text; when one of them is not
// UTF-8, "path_bytes" also holds every path's bytes in Base64, one entry per path, and
// the receiver takes those.
inline constexpr const char* kPathBytesKey = "path_bytes";

struct Message {
    std::string token;
    std::vector<std::filesystem::path> paths;

    bool operator==(const Message&) const = default;
};

// Encoding fails (nothing) when a path holds a NUL or the token is not valid UTF-8.
std::optional<std::string> encode(const Endpoint& endpoint);
std::optional<std::string> encode(const Message& message);

// Keys may come in any order and unknown keys are skipped; a missing or repeated
// key, a value of the wrong type or anything but white space after the object
// makes the record invalid (the reader's reason in `why`).
std::optional<Endpoint> parse_endpoint(std::string_view json, std::string* why = nullptr);
std::optional<Message> parse_message(std::string_view json, std::string* why = nullptr);

}  // namespace kavrin_core::single_instance
