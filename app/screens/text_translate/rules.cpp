/*
 * Holds the decisions behind the translation screen as free functions that keep no state: the
 * caller passes in the text, the last request and the time, so equal arguments give equal answers.
 * The text checks build on one another, with should_translate rejecting blank input before it
 * looks at earlier requests or the clock. The direction functions lean on the core script helpers
 * to tell whether a language code has a script choice, and direction_title turns either kind of
 * direction into display text.
 */
#include "app/screens/text_translate/rules.h"

#include <fmt/format.h>

#include "app/icons.h"
#include "app/widgets/language_combo.h"
#include "app/widgets/widgets.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_desktop::screens::text_translate {

namespace tr = kavrin_core::translate;
namespace unicode = kavrin_core::document::unicode;

std::size_t char_count(std::string_view text) { return kavrin_core::utf8::count(text); }

bool is_blank(std::string_view text) { return unicode::trim_white_space(text).empty(); }

bool auto_translates(std::string_view text) {
    // No need to count past the limit: a character is at least one byte.
    return text.size() <= kAutoLimit || char_count(text) <= kAutoLimit;
}

bool should_translate(std::string_view input, const std::optional<std::string>& last_requested,
                      std::optional<Clock::time_point> last_edit, Clock::time_point now) {
    if (is_blank(input)) return false;
    // A text already asked for is refused, whatever became of that request, until the caller
    // resets last_requested.
    if (last_requested && *last_requested == input) return false;
    if (!last_edit) return false;
    // A last edit later than now counts as zero elapsed time, so the result cannot go negative.
    const auto elapsed = now > *last_edit ? now - *last_edit : Clock::duration::zero();
    return elapsed >= kQuietTime;
}

void swap_languages(std::string& source, std::string& target, std::string_view fallback) {
    // The new target is built before source is overwritten, since it may be a copy of it. With
    // "auto", "en" and the fallback "uz", the pair becomes "en" and "uz".
    std::string new_target = source == "auto" ? std::string(fallback) : source;
    source = std::move(target);
    target = std::move(new_target);
}

std::optional<Script> output_script(std::string_view target, std::string_view result_case) {
    if (!tr::script_language_of_code(target)) return std::nullopt;
    return tr::script_from_result_case(result_case) == Script::Cyrillic ? Script::Cyrillic : Script::Latin;
}

std::optional<Transliteration> default_transliteration(std::string_view code) {
    const auto language = tr::script_language_of_code(code);
    if (!language) return std::nullopt;
    return Transliteration{*language, Script::Latin};
}

Transliteration effective_transliteration(const std::optional<Transliteration>& chosen, std::string_view ui_language) {
    if (chosen) return *chosen;
    return default_transliteration(ui_language).value_or(Transliteration{tr::ScriptLanguage::Uzbek, Script::Latin});
}

namespace {

std::string_view script_key(Script s) { return s == Script::Latin ? "script.latin" : "script.cyrillic"; }

}  // namespace

std::string direction_title(const i18n::I18n& i18n, std::span<const tr::Language> languages,
                            const Direction& direction) {
    if (const auto* pair = std::get_if<history::Translate>(&direction)) {
        // The value "auto" gets its own interface text instead of a lookup in the language list.
        const std::string source = pair->source == "auto" ? std::string(i18n.t("text_translate.auto"))
                                                          : widgets::language_combo::display_name(languages, pair->source);
        return fmt::format("{} {} {}", source, icons::kArrowRight,
                           widgets::language_combo::display_name(languages, pair->target));
    }
    const auto& t = std::get<Transliteration>(direction);
    const std::string language_key = fmt::format("script.language_{}", tr::script_language_prefix(t.language));
    return fmt::format("{}: {} {} {}", i18n.t(language_key), i18n.t(script_key(t.from)), icons::kArrowRight,
                       i18n.t(script_key(t.to())));
}

std::string preview(std::string_view text, std::size_t limit) { return widgets::one_line(text, limit); }

}  // namespace kavrin_desktop::screens::text_translate
