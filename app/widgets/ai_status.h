// The AI status banner of the AI screens: which provider is configured, whether
// the work leaves the computer, and a link to change it in the settings.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "app/context.h"
#include "app/jobs.h"
#include "app/widgets/layout.h"

namespace kavrin_desktop::widgets::ai_status {

// The catalog key of the provider's display name; the text is compared byte for byte.
std::string_view provider_key(std::string_view provider);
// The icon-font glyph: a desktop for exactly "local", a globe for every other text.
std::string_view glyph(std::string_view provider);
// "ai.local_note" for exactly "local", "common.needs_internet" otherwise.
std::string_view note_key(std::string_view provider);

// The line (0, 1, …) of each item of `widths` laid out left to right in `available`
// with `spacing` between items: an item that does not fit after another starts a line.
std::vector<int> wrap_lines(std::span<const float> widths, float available, float spacing);

// The banner's content row for `provider`, wrapping in the available width. The link
// posts a navigation to the settings.
void row(std::string_view provider, context::AppCtx& ctx);

// The frame of the AI screens' boxes (banner, progress, answers): window fill, the outline of
// non-interactive widgets, radius 10, margin 18.
BoxStyle frame_style();
// A failed AI job's text in red; a missing key adds a button that opens the settings.
void failure(context::AppCtx& ctx, const jobs::JobError& error);

// The row in a frame (window fill, outline, radius 10, margin 18), then 12 points of space.
void banner(context::AppCtx& ctx);

}  // namespace kavrin_desktop::widgets::ai_status
