// The first-run welcome dialog's body: the interface language, chosen and saved
// at once, and the two ways in (the home screen or the recognition languages).
#pragma once

#include <optional>

#include "app/context.h"
#include "app/route.h"

namespace kavrin_desktop::welcome {

// The body's width.
inline constexpr float kWidth = 520.0f;

// Draws the body inside the welcome modal; the route the user picked, if any.
// A language click makes it current, writes `ui_language` and saves the settings.
std::optional<route::Route> body(context::AppCtx& ctx);

}  // namespace kavrin_desktop::welcome
