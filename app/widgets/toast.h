// The window's transient notices, drawn at the bottom right every frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kavrin_desktop::widgets::toast {

using Clock = std::chrono::steady_clock;

inline constexpr std::uint8_t kInfo = 0;
inline constexpr std::uint8_t kSuccess = 1;
inline constexpr std::uint8_t kError = 2;  // any other value is shown like an error

// A toast disappears once it is this old.
inline constexpr std::chrono::seconds kLifetime{6};

struct Toast {
    std::string text;
    Clock::time_point created;
    std::uint8_t level = kInfo;
};

struct Toasts {
    std::vector<Toast> items;  // oldest first

    void push(std::uint8_t level, std::string text, Clock::time_point now = Clock::now()) {
        items.push_back(Toast{std::move(text), now, level});
    }
    bool empty() const { return items.empty(); }
    std::size_t size() const { return items.size(); }

    // Drops expired toasts, draws the rest, removes one whose close button was clicked
    // and asks for another frame within 500 ms while any remain.
    void show(Clock::time_point now);
};

}  // namespace kavrin_desktop::widgets::toast
