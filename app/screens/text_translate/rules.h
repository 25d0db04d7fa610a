// The pure rules of the text translation screen: when a request starts by
// itself, swapping, the output script and the texts of history entries.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "app/i18n.h"
#include "app/stores/history.h"
#include "core/translate/language.h"
#include "core/translate/transliteration.h"

namespace kavrin_desktop::screens::text_translate {

using kavrin_core::translate::Script;
using kavrin_core::translate::Transliteration;
using Clock = std::chrono::steady_clock;

// Longer inputs are sent only on demand.
inline constexpr std::size_t kAutoLimit = 20000;
// The pause after the last edit before a request starts by itself.
inline constexpr std::chrono::milliseconds kQuietTime{800};

using history::Direction;

// Characters (Unicode scalar values) of well-formed UTF-8.
std::size_t char_count(std::string_view text);
// Empty once Unicode white space is trimmed from both ends.
bool is_blank(std::string_view text);

// At most kAutoLimit characters.
bool auto_translates(std::string_view text);
// Not blank, not the text last asked for, and at least kQuietTime since the last edit.
bool should_translate(std::string_view input, const std::optional<std::string>& last_requested,
                      std::optional<Clock::time_point> last_edit, Clock::time_point now);
// The target takes the source (the fallback when the source is "auto"); the source the old target.
void swap_languages(std::string& source, std::string& target, std::string_view fallback);
// The script of results into an Uzbek or Karakalpak target: Cyrillic for "cyrill", else Latin.
std::optional<Script> output_script(std::string_view target, std::string_view result_case);
// From Latin, in the language the code names; none for other codes.
std::optional<Transliteration> default_transliteration(std::string_view code);
// The chosen transliteration, else the interface language's (Uzbek when it names neither).
Transliteration effective_transliteration(const std::optional<Transliteration>& chosen, std::string_view ui_language);

// "Source → Target" or "Language: Script → Script" with the arrow glyph.
std::string direction_title(const i18n::I18n& i18n, std::span<const kavrin_core::translate::Language> languages,
                            const Direction& direction);
// White space collapsed; beyond `limit` characters cut there and ended with "…".
std::string preview(std::string_view text, std::size_t limit = 80);

}  // namespace kavrin_desktop::screens::text_translate
