// The translation language list a screen loads once in the background, and the
// searchable combo that picks one code from it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"
#include "app/i18n.h"
#include "app/jobs.h"
#include "app/kit.h"
#include "core/translate/language.h"

namespace kavrin_desktop::widgets::language_combo {

using kavrin_core::translate::Language;

// Owned by its screen; UI thread only.
class LanguageList {
public:
    using Clock = std::chrono::steady_clock;
    // A failed load is not started again sooner than this.
    static constexpr std::chrono::seconds kRetryAfter{5};

    // Starts a load when the list is empty, none runs and no recent failure is waiting out its pause.
    void load(const context::AppCtx& ctx);
    // Polls the load and draws its status in place; the list once it holds a language.
    std::optional<std::span<const Language>> ready(const context::AppCtx& ctx);

    bool loading() const { return job_.has_value(); }
    const std::vector<Language>& languages() const { return languages_; }

    using Fetch = std::function<kavrin_core::Result<std::vector<Language>>(const kit::Kit&)>;
    // The job's work: the client's built-in catalog.
    static kavrin_core::Result<std::vector<Language>> fetch_languages(const kit::Kit& kit);

    // Tests replace the clock and the work.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    Fetch fetch = fetch_languages;

private:
    std::optional<jobs::JobHandle<std::vector<Language>>> job_;
    std::vector<Language> languages_;
    // The last failure, shown until the next load starts.
    std::optional<jobs::JobError> error_;
    std::optional<Clock::time_point> failed_at_;
};

// A 240-point combo whose popup (at most 360 high) filters the list with `search`;
// a click on an entry sets `code`. The search text stays between openings.
void language_combo(const i18n::I18n& i18n, std::string_view id, std::span<const Language> languages,
                    std::string& code, std::string& search);

// After the item before a combo: keeps the next combo on this line when the window has
// room for it, else lets it start the next line.
void same_line_if_combo_fits();

// The name of the first language with exactly this code; the code itself when none has it.
std::string display_name(std::span<const Language> languages, std::string_view code);

// "auto" named `auto_label`, then every language in order.
std::vector<Language> source_options(std::span<const Language> languages, std::string auto_label);

// The trimmed, lower-cased query is empty or found in the lower-cased name, or else in the code.
bool matches(const Language& language, std::string_view query);

}  // namespace kavrin_desktop::widgets::language_combo
