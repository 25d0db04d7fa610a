// One chat exchange as the AI operations see it: messages in, answer text out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"

namespace kavrin_core::ai {

enum class Role : std::uint8_t { System, User, Assistant };

// "system", "user" or "assistant".
std::string_view wire_name(Role role);

struct Message {
    Role role = Role::User;
    std::string content;

    bool operator==(const Message&) const = default;
};

// A chat back end. `complete` blocks its job thread until the whole answer is in; the
// answer comes back trimmed of white space, possibly empty.
class ChatProvider {
public:
    virtual ~ChatProvider() = default;
    virtual Result<std::string> complete(std::span<const Message> messages) const = 0;
};

}  // namespace kavrin_core::ai
