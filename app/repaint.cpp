/*
 * Keeps the shortest delay in one global without a lock: requests for 500 ms and 16 ms leave 16 ms
 * to take.
 */
#include "app/repaint.h"

#include <algorithm>

namespace kavrin_desktop::repaint {

namespace {
std::optional<std::chrono::milliseconds> g_request;
}

void request_after(std::chrono::milliseconds delay) {
    g_request = g_request ? std::min(*g_request, delay) : delay;
}

std::optional<std::chrono::milliseconds> take() {
    auto out = g_request;
    g_request.reset();
    return out;
}

}  // namespace kavrin_desktop::repaint
