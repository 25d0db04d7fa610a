// The text translation screen: typed or imported text translated, or
// transliterated between Latin and Cyrillic, once the user pauses typing.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/jobs.h"
#include "app/screens.h"
#include "app/stores/history.h"
#include "app/screens/text_translate/rules.h"
#include "app/widgets/language_combo.h"

namespace kavrin_desktop::screens::text_translate {

enum class Mode : std::uint8_t { Translate, Transliterate };

// The request in flight: the exact text sent and what it asked.
struct Request {
    std::string input;
    Direction direction;
    jobs::JobHandle<std::string> job;
};

// A document being read into the input.
struct Reading {
    std::filesystem::path path;
    jobs::JobHandle<std::string> job;
};

class TextTranslateScreen final : public Screen {
public:
    void show(context::AppCtx& ctx) override;
    void open_files(std::vector<std::filesystem::path> files, context::AppCtx& ctx) override;
    void apply_intent(context::Intent intent) override;

    // The request handling of one frame, before anything is drawn.
    void handle(context::AppCtx& ctx);
    // Sends the input now, replacing a request in flight.
    void start(context::AppCtx& ctx);
    void load_document(const std::filesystem::path& path, context::AppCtx& ctx);
    // Asks where, then writes the output as DOCX for a .docx name and as UTF-8 text otherwise.
    void save(context::AppCtx& ctx);

    // Translate mode with a target other than the source, or transliterate mode.
    bool can_run() const;
    bool running() const;
    // The next frame's start decision fires at once.
    void rearm();
    void set_mode(Mode next);
    // Swaps the languages or the scripts; a result becomes the new input.
    void swap(const context::AppCtx& ctx);
    // Writes the result case and re-arms when it changed.
    void set_output_script(context::AppCtx& ctx, Script script);
    // Every change of the input goes through here: the character count is kept per edit.
    void set_input(std::string text);
    void clear(bool focus);
    // Shows a history entry's texts without sending anything.
    void reuse(const history::HistoryEntry& entry);
    // The history, read from the data folder on first use.
    history::History& loaded_history(const context::AppCtx& ctx);

    widgets::language_combo::LanguageList languages;
    std::string source = "auto";
    std::string target;
    std::string source_search;
    std::string target_search;
    std::string input;
    std::string output;
    std::optional<std::filesystem::path> document;
    std::optional<Reading> reading;
    std::optional<std::string> last_requested;
    std::optional<Request> request;
    std::optional<std::string> error;
    std::optional<history::History> history;
    std::optional<Clock::time_point> last_edit;
    Mode mode = Mode::Translate;
    std::optional<Transliteration> transliteration;
    bool focus_input = false;
    // Characters of `input`, counted when it changes.
    std::size_t input_chars = 0;

    // Tests replace the clock.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

    // Each mode button's width: the longest mode name of the four languages fits.
    static float mode_button_width(const i18n::I18n& i18n);

private:
    void draw(context::AppCtx& ctx);
    void mode_switch(context::AppCtx& ctx);
    void translate_bar(context::AppCtx& ctx, std::span<const kavrin_core::translate::Language> list);
    void transliterate_bar(context::AppCtx& ctx);
    void panes(context::AppCtx& ctx);
    void input_pane(context::AppCtx& ctx, float height);
    void output_pane(context::AppCtx& ctx, float height);
    void script_toggle(context::AppCtx& ctx);
    void drop_zone(context::AppCtx& ctx, float height);
    void browse(context::AppCtx& ctx);
    // An icon alone when `compact`.
    void history_button(context::AppCtx& ctx, bool compact);
    void record(context::AppCtx& ctx, history::HistoryEntry entry);
    void clear_history(context::AppCtx& ctx);
};

}  // namespace kavrin_desktop::screens::text_translate
