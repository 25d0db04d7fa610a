// The first-run welcome dialog's body.
#pragma once

#include <optional>

#include "app/context.h"
#include "app/route.h"

namespace kavrin_desktop::welcome {

// Draws the body inside the welcome modal; the route the user picked, if any.
std::optional<route::Route> body(context::AppCtx& ctx);

}  // namespace kavrin_desktop::welcome
