// The step before text recognition that asks which languages the document is in: six
// preset chips, chips for the other chosen languages, a searchable list of every
// language, the quality controls and an optional Start button.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"
#include "app/jobs.h"
#include "app/kit.h"
#include "app/widgets/ocr_options.h"

namespace kavrin_desktop::widgets::ocr_start {

using ocr_options::LanguageOption;

struct Preset {
    std::string_view code;
    std::string_view key;
};
// In chip order.
inline constexpr Preset PRESETS[] = {
    {"kaa_Latn", "ocr_start.kaa_latn"}, {"kaa_cyrl", "ocr_start.kaa_cyrl"}, {"uzb", "ocr_start.uzb"},
    {"uzb_cyrl", "ocr_start.uzb_cyrl"}, {"rus", "ocr_start.rus"},           {"eng", "ocr_start.eng"},
};

// A failed catalog load is tried again no sooner than this.
inline constexpr auto CATALOG_RETRY = std::chrono::seconds(5);

// A preset's catalog text, else the code.
std::string language_label(const context::AppCtx& ctx, std::string_view code);
// A language's name in the interface language where the program names it (the presets),
// else `catalog_name` (the model catalog's English name).
std::string language_name(const context::AppCtx& ctx, std::string_view code, std::string_view catalog_name);

// Whether the option is listed for the search text: its label or code holds the text,
// both trimmed and lower-cased with Unicode rules; an empty search lists everything.
bool matches_search(const LanguageOption& option, std::string_view search);

// What a chip reports for this frame.
struct ChipResponse {
    bool clicked = false;         // by the pointer or the keyboard
    bool double_clicked = false;  // the second press of a double-click
    bool hovered = false;
};

class LanguageStep {
public:
    using Clock = std::chrono::steady_clock;
    using Body = std::function<void(context::AppCtx&)>;

    // Starts the catalog job when none runs, nothing was loaded and no failure is recent.
    void load_catalog(const context::AppCtx& ctx);
    // Takes a finished catalog job's result: a list into `options`, a failure (not shown)
    // empties them and is remembered at `now` for the retry pause.
    void poll_catalog(Clock::time_point now);

    bool is_selected(std::string_view code) const;
    // Removes the code when chosen, else appends it; nothing without a choice.
    void toggle(std::string_view code);
    void select_only(std::string_view code);
    // A new choice; closes the other-languages list and empties its search.
    void preset(kit::OcrChoice choice);
    std::string label(const context::AppCtx& ctx, std::string_view code) const;

    ChipResponse chip(const context::AppCtx& ctx, std::string_view display, std::string_view code) const;
    std::string chip_text(std::string_view display, std::string_view code) const;
    // The size `chip` draws the chip of `text` at, so a row can wrap before it.
    static ImVec2 chip_size(const std::string& text);
    void others(context::AppCtx& ctx);
    // The whole step; true when the user asked to start (then `choice` holds a language).
    bool ui(context::AppCtx& ctx, std::optional<std::string_view> start_label);
    // The same with the owner's content drawn after the quality section.
    bool ui_with(context::AppCtx& ctx, std::optional<std::string_view> start_label, const Body& body);

    std::optional<jobs::JobHandle<std::vector<LanguageOption>>> catalog_job;
    std::string search;
    std::vector<LanguageOption> options;
    std::optional<kit::OcrChoice> choice;
    bool show_others = false;

private:
    const LanguageOption* option(std::string_view code) const;

    std::optional<Clock::time_point> failed_at_;
};

}  // namespace kavrin_desktop::widgets::ocr_start
