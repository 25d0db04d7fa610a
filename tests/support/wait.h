// Waiting in tests for a condition, never for a fixed time.
#pragma once

#include <chrono>
#include <thread>

namespace kavrin_test {

// Looks at `done` every few milliseconds until it holds or `limit` passes; whether it held.
template <class Done>
bool wait_until(std::chrono::milliseconds limit, Done&& done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace kavrin_test
