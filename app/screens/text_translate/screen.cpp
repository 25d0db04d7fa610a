/*
 * Runs a two-pane translate and transliterate screen frame by frame: show first calls handle,
 * which collects finished jobs and starts new ones, then draw, which lays out the bars and panes
 * and reacts to clicks. Text comes from typing, pasting, files or an intent; start copies it into
 * a background job, and a later handle moves the result into the output and the history. Two
 * fields steer the automatic start: last_requested blocks a repeat of the same text, and last_edit
 * times the pause after typing. Changing the mode, language or script by its controls calls rearm,
 * so the next handle can send the text again.
 */
#include "app/screens/text_translate/screen.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/files.h"
#include "app/icons.h"
#include "app/repaint.h"
#include "app/text/story_edit.h"
#include "app/theme.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/job_view.h"
#include "app/widgets/toast.h"
#include "app/widgets/widgets.h"
#include "app/widgets/whole_label.h"
#include "core/convert/format.h"
#include "core/convert/page_text.h"
#include "core/provenance/provenance.h"

namespace kavrin_desktop::screens::text_translate {

namespace tr = kavrin_core::translate;
namespace lc = widgets::language_combo;

namespace {

constexpr float kGap = 12.0f;
constexpr float kBarHeight = 40.0f;
// A pane's card around its text: margins 16 above and below, the spacing, the bar.
constexpr float kPaneChrome = 16.0f * 2 + 8.0f + kBarHeight;
constexpr float kMinPane = 220.0f;
constexpr float kStackBelow = 760.0f;
constexpr float kFieldFont = 17.0f;

constexpr std::array kReadable{files::FileKind::Pdf, files::FileKind::Office, files::FileKind::Text,
                               files::FileKind::Image};
constexpr std::array kSaveKinds{files::FileKind::Text, files::FileKind::Office};

widgets::Response tool(std::string_view glyph, std::string_view tooltip) {
    return widgets::sized_tool_button(glyph, tooltip, false, 34.0f, 34.0f, 18.0f);
}

// A framed button in the selected look while `selected`; unselected it shows its frame on hover only.
bool toggle_button(const std::string& label, bool selected) {
    ImGui::PushStyleColor(ImGuiCol_Button, selected ? ImGui::GetStyleColorVec4(ImGuiCol_Header) : ImVec4(0, 0, 0, 0));
    const bool clicked = ImGui::Button(label.c_str());
    ImGui::PopStyleColor();
    return clicked;
}

// Moves to the right end of the row for items `width` wide; `after` when something is already on the row.
void right_end(float width, bool after) {
    if (after) ImGui::SameLine();
    // The cursor moves only to the right. Items wider than the space left start where the cursor
    // already is and run past the edge instead of covering what precedes them.
    ImGui::SetCursorPosX(std::max(ImGui::GetContentRegionMax().x - width, ImGui::GetCursorPosX()));
}

// Width ImGui gives a button of automatic size: the text plus the horizontal padding on both
// sides. It depends on the current font and style, so call it under the ones the button is drawn
// with.
float button_width(const std::string& label) {
    return ImGui::CalcTextSize(label.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
}

// A full-width row `kBarHeight` high, items centred vertically, 6 apart.
template <class F>
void bar(F&& content) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 6.0f));
    const ImVec2 top = ImGui::GetCursorPos();
    ImGui::SetCursorPosY(top.y + (kBarHeight - ImGui::GetFrameHeight()) / 2);
    ImGui::BeginGroup();
    content();
    ImGui::EndGroup();
    ImGui::SetCursorPos(ImVec2(top.x, top.y + kBarHeight));
    ImGui::PopStyleVar();
}

// A row centred on the width it measured in the frame before.
template <class F>
void centered_bar(const char* id, F&& content) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID(id);
    // The width is known only after drawing, so it is kept in the window's storage under the id.
    // The first frame finds 0 and starts the row at the middle of the space.
    const float remembered = storage->GetFloat(key, 0.0f);
    const float avail = ImGui::GetContentRegionAvail().x;
    const ImVec2 top = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(top.x + std::max((avail - remembered) / 2, 0.0f), top.y + 5.0f));
    ImGui::BeginGroup();
    content();
    ImGui::EndGroup();
    const float width = ImGui::GetItemRectSize().x;
    // A changed width asks for another frame at once, which draws the row in its right place. The
    // half pixel of tolerance keeps tiny differences from causing endless repaints.
    if (std::fabs(width - remembered) > 0.5f) {
        storage->SetFloat(key, width);
        repaint::request_after(std::chrono::milliseconds(0));
    }
    ImGui::SetCursorPos(ImVec2(top.x, std::max(ImGui::GetCursorPosY(), top.y + 44.0f)));
}

// A card of the panes: window fill (or `fill`), outline, radius 10, margins 20 × 16.
template <class F>
void card(const char* id, ImVec2 size, ImVec4 fill, F&& content) {
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20.0f, 16.0f));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, fill);
    ImGui::PushStyleColor(ImGuiCol_Border, theme::outline());
    // The pushed styles must be in place when the child begins. They are popped before the content
    // runs, so that nested children do not inherit the padding, rounding and colours.
    ImGui::BeginChild(id, size, true, ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar);
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    content();
    ImGui::EndChild();
}

void dashed_rect(ImDrawList* draw, ImVec2 min, ImVec2 max, ImU32 colour) {
    constexpr float dash = 6.0f, gap = 6.0f, width = 1.5f;
    const auto line = [&](ImVec2 a, ImVec2 b) {
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        if (length <= 0) return;
        const ImVec2 step((b.x - a.x) / length, (b.y - a.y) / length);
        for (float at = 0; at < length; at += dash + gap) {
            // The last dash is cut at the corner. A side of 16 gets dashes from 0 to 6 and from 12
            // to 16.
            const float end = std::min(at + dash, length);
            draw->AddLine(ImVec2(a.x + step.x * at, a.y + step.y * at), ImVec2(a.x + step.x * end, a.y + step.y * end),
                          colour, width);
        }
    };
    line(min, ImVec2(max.x, min.y));
    line(ImVec2(max.x, min.y), max);
    line(max, ImVec2(min.x, max.y));
    line(ImVec2(min.x, max.y), min);
}

// Measures the text in the given font and draws it around centre without moving the layout cursor.
// Positions are rounded down to whole pixels to keep the glyphs sharp, and the end pointer is
// passed because a string_view need not end in a null.
void centred_text(ImDrawList* draw, ImFont* font, ImVec2 centre, ImVec4 colour, std::string_view text) {
    const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    draw->AddText(font, font->FontSize, ImVec2(std::floor(centre.x - size.x / 2), std::floor(centre.y - size.y / 2)),
                  ImGui::ColorConvertFloat4ToU32(colour), text.data(), text.data() + text.size());
}

// `text` wrapped at the area's width in a scrolling area of `size`: edited in
// place when `editable`, else selectable only. True when the text changed.
bool wrapped_area(const char* id, std::string& text, bool editable, ImVec2 size, bool focus) {
    ImGui::BeginChild(id, size, false);
    text::Context& engine = text::Context::current();
    text::StringBuffer buffer(text, editable);
    text::StoryEditOptions options;
    options.id = ImGui::GetID("##text");
    options.width = std::max(ImGui::GetContentRegionAvail().x, 24.0f);
    options.min_height = std::max(ImGui::GetContentRegionAvail().y, 0.0f);
    options.undo = editable;
    options.caret = ImGui::GetColorU32(ImGuiCol_Text);
    // Puts the caret at the end. The position counts characters, not bytes, so text.size() would
    // be too far for text beyond ASCII.
    if (focus) {
        const std::size_t end = char_count(text);
        text::select(engine, options.id, end, end);
    }
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    const text::Layouter layouter = [&](float wrap) {
        text::LayoutJob job;
        text::TextFormat format;
        format.size = kFieldFont;
        format.color = colour;
        job.append(text, 0.0f, format);
        job.wrap_width = wrap;
        return engine.layout(std::move(job));
    };
    const bool changed = text::story_edit(engine, buffer, layouter, options).response.changed;
    ImGui::EndChild();
    return changed;
}

// The multi-line field has no hint of its own: it is drawn over the empty field.
void field_hint(const std::string& text, const std::string& hint) {
    if (!text.empty()) return;
    // This is the rectangle of the last submitted item, so the call must directly follow the
    // field.
    const ImVec2 at = ImGui::GetItemRectMin();
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + pad.x, at.y + pad.y),
                                        ImGui::GetColorU32(theme::text_weak()), hint.c_str());
}

std::string script_label(const i18n::I18n& i18n, Script s) {
    return std::string(i18n.t(s == Script::Latin ? "script.latin" : "script.cyrillic"));
}

}  // namespace

// Tells whether the direction can be sent. Transliteration can always go, as it has a default
// direction; translation needs a target that differs from the source, and the target may be empty
// until draw fills in the default. The automatic start and the manual ones both check this.
bool TextTranslateScreen::can_run() const {
    return mode == Mode::Transliterate || (!target.empty() && target != source);
}

bool TextTranslateScreen::running() const { return request && !request->job.done; }

// Makes the present input count as new and unsent. Moving last_edit back by kQuietTime lets
// should_translate pass on the next handle without the usual wait: at least 800 ms have elapsed
// against the 800 required. Blank input and input over kAutoLimit still do not start by
// themselves.
void TextTranslateScreen::rearm() {
    last_requested.reset();
    last_edit = now() - kQuietTime;
}

void TextTranslateScreen::set_mode(Mode next) {
    if (next == mode) return;
    mode = next;
    output.clear();
    rearm();
}

// Replaces the input together with its cached character count, which the counter and the limit
// checks read. It leaves last_edit alone, so a caller that wants an automatic request sets the
// time itself or calls rearm.
void TextTranslateScreen::set_input(std::string text) {
    input = std::move(text);
    input_chars = char_count(input);
}

// Empties both panes and forgets the document and the error. A request still running is not
// cancelled, but its translation is dropped in handle because its text no longer equals the empty
// input. With focus set, the field takes the caret when it is next drawn.
void TextTranslateScreen::clear(bool focus) {
    set_input({});
    output.clear();
    document.reset();
    last_requested.reset();
    error.reset();
    if (focus) focus_input = true;
}

void TextTranslateScreen::swap(const context::AppCtx& ctx) {
    if (mode == Mode::Translate) {
        swap_languages(source, target, ctx.settings.translate.default_source);
    } else {
        // The effective value is the base, so a swap before any choice turns the default round and
        // stores it as the choice.
        Transliteration t = effective_transliteration(transliteration, ctx.settings.ui_language);
        t.from = t.to();
        transliteration = t;
    }
    // The result becomes the new input, as after a swap it is text on the new source side. The
    // document goes too, since the input is no longer its text. With no output the input stays and
    // is sent in the new direction.
    if (!output.empty()) {
        set_input(std::move(output));
        output.clear();
        document.reset();
    }
    rearm();
}

void TextTranslateScreen::set_output_script(context::AppCtx& ctx, Script script) {
    const bool cyrillic = tr::script_from_result_case(ctx.settings.translate.result_case) == Script::Cyrillic;
    // A click on the script already in use would otherwise write the settings and repeat the
    // request for nothing.
    if ((script == Script::Cyrillic) == cyrillic) return;
    ctx.settings.translate.result_case = std::string(tr::script_result_case(script));
    ctx.persist_settings();
    rearm();
}

// Takes over the text of an intent and ignores other kinds. The screen goes to translation, and
// rearm has the text sent on the next handle, provided that can_run allows it and it is within the
// automatic limit.
void TextTranslateScreen::apply_intent(context::Intent intent) {
    auto* text = std::get_if<context::Intent::Text>(&intent.kind);
    if (!text) return;
    mode = Mode::Translate;
    set_input(std::move(text->text));
    output.clear();
    document.reset();
    rearm();
}

void TextTranslateScreen::open_files(std::vector<std::filesystem::path> files, context::AppCtx& ctx) {
    const auto kept = widgets::file_picker::accepted(std::move(files), kReadable);
    if (!kept.empty()) load_document(kept.front(), ctx);
}

void TextTranslateScreen::browse(context::AppCtx& ctx) {
    const auto picked = widgets::file_picker::pick_files(ctx.i18n, kReadable, false);
    if (!picked.empty()) load_document(picked.front(), ctx);
}

// Starts reading the file in the background and switches to translation. The old input stays until
// handle receives the text. A new reading replaces an earlier one, so only the file chosen last
// delivers its text.
void TextTranslateScreen::load_document(const std::filesystem::path& path, context::AppCtx& ctx) {
    ctx.remember(path);
    kit::OcrChoice choice = ctx.ocr_choice();
    mode = Mode::Translate;
    auto job = ctx.jobs.spawn_async<std::string>(
        [kit = ctx.kit(), path, choice = std::move(choice)](const kavrin_core::job::JobContext& job) {
            return kit.extract_text(path, choice, job);
        });
    reading.emplace(Reading{path, std::move(job)});
}

// Loads the history on first use and keeps it. Later calls return the same object, so changes made
// through the reference stay in the screen.
history::History& TextTranslateScreen::loaded_history(const context::AppCtx& ctx) {
    if (!history) history = history::History::load(ctx.paths.data);
    return *history;
}

void TextTranslateScreen::record(context::AppCtx& ctx, history::HistoryEntry entry) {
    history::History& h = loaded_history(ctx);
    if (!h.record(std::move(entry))) return;
    if (auto saved = h.save(ctx.paths.data); !saved) ctx.fail(saved.error().display());
}

void TextTranslateScreen::clear_history(context::AppCtx& ctx) {
    history::History& h = loaded_history(ctx);
    h.clear();
    if (auto saved = h.save(ctx.paths.data); !saved) ctx.fail(saved.error().display());
}

// Restores an entry as if it had just been translated, without a new request: last_requested is
// set to the entry's input, so should_translate refuses it. Editing the text afterwards makes it
// differ and starts the normal cycle again.
void TextTranslateScreen::reuse(const history::HistoryEntry& entry) {
    if (const auto* pair = std::get_if<history::Translate>(&entry.direction)) {
        mode = Mode::Translate;
        source = pair->source;
        target = pair->target;
    } else {
        mode = Mode::Transliterate;
        transliteration = std::get<Transliteration>(entry.direction);
    }
    // A running request for the same text would otherwise pass the input check in handle and
    // overwrite the restored output.
    if (request) {
        request->job.cancel();
        request.reset();
    }
    document.reset();
    last_requested = entry.input;
    set_input(entry.input);
    output = entry.output;
    error.reset();
}

void TextTranslateScreen::history_button(context::AppCtx& ctx, bool compact) {
    history::History& h = loaded_history(ctx);
    const std::string label = widgets::glyph_label(icons::kClockCounterClockwise, ctx.i18n.t("text_translate.history"));
    const bool clicked = compact ? tool(icons::kClockCounterClockwise, ctx.i18n.t("text_translate.history")).clicked
                                 : ImGui::Button(label.c_str());
    if (clicked) ImGui::OpenPopup("##history");
    // Anchored to the button: above it when there is room, below otherwise.
    // Moved left where the window is too narrow for it beside the button.
    constexpr float kWidth = 440.0f;
    ImVec2 at = ImGui::GetItemRectMin();
    // With a display 1000 wide and the button at 700, the popup starts at 1000 - 440 - 8 = 552.
    // The outer maximum keeps the left edge on screen in a still narrower window.
    at.x = std::max(0.0f, std::min(at.x, ImGui::GetIO().DisplaySize.x - kWidth - 8.0f));
    const bool above = at.y > ImGui::GetIO().DisplaySize.y / 2;
    ImGui::SetNextWindowPos(above ? at : ImVec2(at.x, ImGui::GetItemRectMax().y), ImGuiCond_Appearing,
                            ImVec2(0.0f, above ? 1.0f : 0.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(kWidth, 0.0f), ImVec2(kWidth, FLT_MAX));
    if (!ImGui::BeginPopup("##history")) return;
    {
        theme::FontScope strong(theme::strong_font(15.0f));
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(ctx.t("text_translate.history").c_str());
    }
    const std::string clear_label = ctx.t("text_translate.history_clear");
    right_end(button_width(clear_label), true);
    if (ImGui::Button(clear_label.c_str())) clear_history(ctx);
    if (h.entries.empty()) {
        theme::FontScope small(theme::font(theme::Family::Proportional, 12.5f));
        ImGui::TextColored(theme::text_weak(), "%s", ctx.t("text_translate.history_empty").c_str());
    } else {
        const float row = ImGui::GetTextLineHeight() * 2 + ImGui::GetStyle().FramePadding.y * 2;
        // The list is as high as its entries up to 380, then scrolls. With rows of 48 and a
        // spacing of 6, seven entries take 378 and eight are held to 380.
        const float height = std::min(380.0f, (row + ImGui::GetStyle().ItemSpacing.y) * static_cast<float>(h.entries.size()));
        ImGui::BeginChild("##history_list", ImVec2(0, height));
        // The choice is only noted inside the loop and acted on after EndChild, so the style and
        // id stacks are unwound first.
        std::optional<std::size_t> picked;
        for (std::size_t i = 0; i < h.entries.size(); ++i) {
            const history::HistoryEntry& entry = h.entries[i];
            // Each line cut at a character with "…" inside the row; the whole input in a tooltip.
            const float inner = ImGui::GetContentRegionAvail().x - 2 * ImGui::GetStyle().FramePadding.x;
            const std::string title = direction_title(ctx.i18n, languages.languages(), entry.direction);
            const std::string shown_title = widgets::elide_label(title, inner);
            const std::string shown_input = widgets::elide_label(preview(entry.input), inner);
            const bool cut = shown_title.size() != title.size() || shown_input.ends_with("\u2026");
            ImGui::PushID(static_cast<int>(i));
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
            ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.0f, 0.5f));
            if (widgets::text_button("entry", fmt::format("{}\n{}", shown_title, shown_input),
                                     ImVec2(ImGui::GetContentRegionAvail().x, row)))
                picked = i;
            if (cut && ImGui::IsItemHovered())
                widgets::text_tooltip(fmt::format("{}\n{}", title, preview(entry.input, 600)), 440.0f);
            ImGui::PopStyleVar();
            ImGui::PopStyleColor();
            ImGui::PopID();
        }
        ImGui::EndChild();
        if (picked) {
            const history::HistoryEntry entry = h.entries[*picked];
            reuse(entry);
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::EndPopup();
}

void TextTranslateScreen::save(context::AppCtx& ctx) {
    const std::filesystem::path suggested =
        document ? files::sibling_output(*document, "_translation", "txt")
                 : std::filesystem::path(ctx.t("text_translate.file_name") + ".txt");
    const auto chosen = widgets::file_picker::save_file(ctx.i18n, kSaveKinds, suggested);
    if (!chosen) return;
    const auto format = kavrin_core::convert::from_path(*chosen) == kavrin_core::convert::Format::Docx
                            ? kavrin_core::convert::Format::Docx
                            : kavrin_core::convert::Format::Txt;
    const std::string pages[] = {output};
    const auto written = kavrin_core::convert::write_pages(pages, format, *chosen);
    if (written) ctx.notify(widgets::toast::kSuccess, "common.saved");
    else ctx.fail(written.error().display());
}

// Sends the current input in the current direction as the only request; an earlier one is
// cancelled first. It checks nothing itself, so callers must already have tested can_run and ruled
// out blank text.
void TextTranslateScreen::start(context::AppCtx& ctx) {
    if (request) {
        request->job.cancel();
        request.reset();
    }
    Direction direction = mode == Mode::Transliterate
                              ? Direction(effective_transliteration(transliteration, ctx.settings.ui_language))
                              : Direction(history::Translate{source, target});
    // The job works on copies of the text and direction, because the fields can change in the
    // interface while it runs. A failure to create the client comes back as the job's error, like
    // a failed translation.
    auto job = ctx.jobs.spawn_async<std::string>(
        [kit = ctx.kit(), direction, text = input](const kavrin_core::job::JobContext&)
            -> kavrin_core::Result<std::string> {
            auto client = kit.translator();
            if (!client) return std::unexpected(std::move(client.error()));
            if (const auto* t = std::get_if<Transliteration>(&direction)) return client->transliterate(text, *t);
            const auto& pair = std::get<history::Translate>(direction);
            return client->translate(text, pair.source, pair.target);
        });
    error.reset();
    // Set at the start, not on success, so a failed request is not repeated in every frame. The
    // user repeats it with the button or Ctrl+Enter.
    last_requested = input;
    request.emplace(Request{input, std::move(direction), std::move(job)});
}

// Advances the background work once per frame, before drawing. A finished file read comes first,
// because it can replace the input and start a request; then a finished request is taken in. The
// automatic and manual starts come last and so see the newest text.
void TextTranslateScreen::handle(context::AppCtx& ctx) {
    languages.load(ctx);

    if (reading) {
        reading->job.poll();
        if (reading->job.result) {
            auto result = std::move(*reading->job.result);
            const std::filesystem::path path = std::move(reading->path);
            reading.reset();
            if (result) {
                set_input(std::move(*result));
                output.clear();
                document = path;
                last_requested.reset();
                // The text of a document is sent at once, without the pause and whatever its
                // length; opening the file counts as asking for it.
                if (can_run() && !is_blank(input)) start(ctx);
            } else {
                ctx.report(result.error());
            }
        }
    }

    if (request) {
        request->job.poll();
        if (request->job.result) {
            auto result = std::move(*request->job.result);
            // An answer for text that has been edited meanwhile would not match the input pane, so
            // it is neither shown nor recorded.
            const bool current = request->input == input;
            Direction done_direction = std::move(request->direction);
            std::string done_input = std::move(request->input);
            request.reset();
            if (!result) {
                // An error is shown whatever the input is now, and stays until the next start,
                // clear or reused entry.
                error = ctx.error_text(result.error());
            } else if (current) {
                output = std::move(*result);
                record(ctx, history::HistoryEntry{std::move(done_direction), std::move(done_input), output,
                                                  kavrin_core::provenance::unix_now()});
            }
        }
    }

    const ImGuiIO& io = ImGui::GetIO();
    const bool manual = io.KeyCtrl && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false));
    // The cheap test of the cached count comes first. should_translate knows nothing of the limit,
    // so without this test long texts would start by themselves.
    const bool ready = input_chars <= kAutoLimit && should_translate(input, last_requested, last_edit, now());
    // A manual start skips the limit, the pause and the check for a repeated text, but not the
    // blank test, can_run or the wait for a file still being read.
    if (can_run() && !reading && (ready || (manual && !is_blank(input)))) start(ctx);

    // The end of the pause and the end of a request are noticed only when a frame runs, and
    // neither comes with user input. Waking every 200 ms catches the 800 ms pause soon after it is
    // over.
    if (last_edit || running()) repaint::request_after(std::chrono::milliseconds(200));
}

// The two halves run in this order so that a result received in this frame is also drawn in it.
void TextTranslateScreen::show(context::AppCtx& ctx) {
    handle(ctx);
    draw(ctx);
}

void TextTranslateScreen::draw(context::AppCtx& ctx) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(24.0f, 12.0f));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("##text_translate", ImGui::GetContentRegionAvail(), false,
                      ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar |
                          ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();

    mode_switch(ctx);
    ImGui::Dummy(ImVec2(0, 6.0f - ImGui::GetStyle().ItemSpacing.y));
    if (mode == Mode::Transliterate) {
        centered_bar("##bar", [&] { transliterate_bar(ctx); });
    } else if (const auto list = languages.ready(ctx)) {
        // An empty target takes the default from the settings only once the language list is
        // ready. While it is empty, can_run refuses to translate.
        if (target.empty()) target = ctx.settings.translate.default_target;
        centered_bar("##bar", [&] { translate_bar(ctx, *list); });
    }
    ImGui::Dummy(ImVec2(0, 6.0f - ImGui::GetStyle().ItemSpacing.y));
    panes(ctx);
    ImGui::EndChild();
}

float TextTranslateScreen::mode_button_width(const i18n::I18n& i18n) {
    // The selected button's strong text is the wider; both buttons are as wide.
    theme::FontScope strong(theme::strong_font(15.0f));
    constexpr std::string_view keys[] = {"text_translate.mode_translate", "text_translate.mode_transliterate"};
    return std::max(150.0f, widgets::widest_text(i18n, keys) + 2 * ImGui::GetStyle().FramePadding.x);
}

void TextTranslateScreen::mode_switch(context::AppCtx& ctx) {
    constexpr float pad = 3.0f, button_h = 30.0f, between = 2.0f;
    const float button_w = mode_button_width(ctx.i18n);
    const float width = button_w * 2 + between + pad * 2;
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((avail - width) / 2, 0.0f));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(min, ImVec2(min.x + width, min.y + button_h + pad * 2),
                                              ImGui::GetColorU32(theme::hovered_fill()), 10.0f);
    const std::pair<Mode, const char*> buttons[] = {{Mode::Translate, "text_translate.mode_translate"},
                                                    {Mode::Transliterate, "text_translate.mode_transliterate"}};
    ImGui::SetCursorScreenPos(ImVec2(min.x + pad, min.y + pad));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(between, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8.0f);
    for (const auto& [which, key] : buttons) {
        const bool current = which == mode;
        std::optional<theme::FontScope> strong;
        if (current) strong.emplace(theme::strong_font(15.0f));
        ImGui::PushStyleColor(ImGuiCol_Button, current ? theme::window_fill() : ImVec4(0, 0, 0, 0));
        ImGui::PushStyleColor(ImGuiCol_Text, current ? theme::accent() : theme::text_normal());
        if (ImGui::Button(ctx.i18n.t(key).data(), ImVec2(button_w, button_h))) set_mode(which);
        ImGui::PopStyleColor(2);
        ImGui::SameLine();
    }
    ImGui::PopStyleVar(2);
    ImGui::NewLine();
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, min.y + button_h + pad * 2));
    ImGui::Dummy(ImVec2(0, 0));
}

void TextTranslateScreen::translate_bar(context::AppCtx& ctx, std::span<const tr::Language> list) {
    // Comparing with the values from before catches a choice in either list and a swap with one
    // test. Picking the same language again keeps the output and sends nothing.
    const std::string before_source = source, before_target = target;
    const auto options = lc::source_options(list, ctx.t("text_translate.auto"));
    lc::language_combo(ctx.i18n, "text-translate-source", options, source, source_search);
    ImGui::SameLine();
    if (tool(icons::kArrowsClockwise, ctx.i18n.t("translate.swap")).clicked) swap(ctx);
    ImGui::SameLine();
    lc::language_combo(ctx.i18n, "text-translate-target", list, target, target_search);
    if (source != before_source || target != before_target) rearm();
}

// Edits a copy of the effective direction and stores it only when the language changed. Until a
// language is picked or the scripts are swapped, nothing is stored here and the bar follows the
// interface language.
void TextTranslateScreen::transliterate_bar(context::AppCtx& ctx) {
    const Transliteration before = effective_transliteration(transliteration, ctx.settings.ui_language);
    Transliteration next = before;
    using tr::ScriptLanguage;
    for (ScriptLanguage language : {ScriptLanguage::Uzbek, ScriptLanguage::Karakalpak}) {
        const std::string key = fmt::format("script.language_{}", tr::script_language_prefix(language));
        ImGui::AlignTextToFramePadding();
        if (toggle_button(ctx.t(key), next.language == language)) next.language = language;
        ImGui::SameLine();
    }
    ImGui::Dummy(ImVec2(12.0f - ImGui::GetStyle().ItemSpacing.x, 0));
    ImGui::SameLine();
    {
        theme::FontScope strong(theme::strong_font(15.0f));
        ImGui::TextUnformatted(script_label(ctx.i18n, next.from).c_str());
    }
    ImGui::SameLine();
    bool swapped = false;
    if (tool(icons::kArrowsClockwise, ctx.i18n.t("translate.swap")).clicked) swapped = true;
    ImGui::SameLine();
    {
        theme::FontScope strong(theme::strong_font(15.0f));
        ImGui::TextUnformatted(script_label(ctx.i18n, next.to()).c_str());
    }
    if (next != before) {
        transliteration = next;
        rearm();
    }
    // The swap waits until a newly chosen language is stored, because it starts from the stored
    // value.
    if (swapped) swap(ctx);
}

void TextTranslateScreen::panes(context::AppCtx& ctx) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    if (avail.x < kStackBelow) {
        // With 600 available each pane gets (600 - 12) / 2 = 294; with 400 it would get 194 and is
        // raised to 220.
        const float height = std::max((avail.y - kGap) / 2, kMinPane);
        input_pane(ctx, height);
        ImGui::Dummy(ImVec2(0, kGap - ImGui::GetStyle().ItemSpacing.y));
        output_pane(ctx, height);
        return;
    }
    const float width = (avail.x - kGap) / 2;
    const float height = std::max(avail.y, kMinPane);
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kGap, ImGui::GetStyle().ItemSpacing.y));
    ImGui::BeginChild("##input_box", ImVec2(width, height));
    input_pane(ctx, height);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##output_box", ImVec2(width, height));
    output_pane(ctx, height);
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::EndGroup();
}

// Draws the left or upper card: the document's name if there is one, the editor or the reading
// status, and the bar with open, paste, clear and the counter. Typing and pasting only set the
// text and the time; sending is left to the next handle.
void TextTranslateScreen::input_pane(context::AppCtx& ctx, float height) {
    const float text_height = std::max(height - kPaneChrome, 0.0f);
    card("##input_card", ImVec2(-1.0f, height), theme::window_fill(), [&] {
        if (document) {
            {
                theme::FontScope strong(theme::strong_font(15.0f));
                ImGui::AlignTextToFramePadding();
                ImGui::TextUnformatted(widgets::glyph_label(icons::kFile, files::file_name(*document)).c_str());
            }
            ImGui::SameLine();
            if (tool(icons::kX, ctx.i18n.t("text_translate.close_document")).clicked) clear(false);
        }
        if (reading) {
            const float top = ImGui::GetCursorPosY();
            widgets::spinner(14.0f);
            ImGui::SameLine();
            const std::string status =
                reading->job.progress ? widgets::job_view::progress_text(ctx.i18n, *reading->job.progress)
                                      : ctx.i18n.tf("text_translate.reading", {{"name", files::file_name(reading->path)}});
            ImGui::TextColored(theme::text_weak(), "%s", status.c_str());
            ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), top + text_height));
        } else {
            // The exchange takes the focus wish and resets it, so the caret is moved once and not
            // in every frame.
            if (wrapped_area("##input", input, true, ImVec2(-1.0f, text_height), std::exchange(focus_input, false))) {
                // The editor changes input directly, without set_input, so the count is renewed
                // here. The new time starts the pause over.
                input_chars = char_count(input);
                last_edit = now();
            }
            field_hint(input, ctx.t("text_translate.input_hint"));
        }
        bar([&] {
            if (tool(icons::kFileArrowUp, ctx.i18n.t("text_translate.open_file")).clicked) browse(ctx);
            ImGui::SameLine();
            if (tool(icons::kClipboard, ctx.i18n.t("text_translate.paste")).clicked) {
                // The clipboard text is added at the end of the input, not at the caret. A null
                // pointer, ImGui's sign for no text, leaves the input as it is.
                if (const char* clip = ImGui::GetClipboardText()) set_input(input + clip);
                focus_input = true;
                last_edit = now();
            }
            ImGui::SameLine();
            ImGui::BeginDisabled(input.empty() && !document);
            if (tool(icons::kX, ctx.i18n.t("text_translate.clear")).clicked) clear(true);
            ImGui::EndDisabled();
            const std::string counter = fmt::format("{} / {}", input_chars, kAutoLimit);
            theme::FontScope small(theme::font(theme::Family::Proportional, 12.5f));
            const float w = ImGui::CalcTextSize(counter.c_str()).x;
            right_end(w, true);
            ImGui::AlignTextToFramePadding();
            ImGui::TextColored(input_chars > kAutoLimit ? theme::kErrorRed : theme::text_weak(), "%s", counter.c_str());
        });
    });
}

// Fills the empty output pane with a dashed invitation to open a file. The whole area is one
// invisible button that gives hover and click; everything else is painted over it through the draw
// list and takes no layout space.
void TextTranslateScreen::drop_zone(context::AppCtx& ctx, float height) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const bool clicked = ImGui::InvisibleButton("##drop", ImVec2(width, std::max(height, 1.0f)));
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const bool dragging = ImGui::GetDragDropPayload() != nullptr;
    const ImVec2 max(min.x + width, min.y + height);
    const ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec4 accent = theme::accent();
    const ImVec4 glyph_colour = hovered || dragging
                                    ? accent
                                    : ImVec4(accent.x * 0.8f, accent.y * 0.8f, accent.z * 0.8f, accent.w * 0.8f);
    centred_text(draw, theme::font(theme::Family::Proportional, 46.0f), ImVec2(centre.x, centre.y - 27.6f),
                 glyph_colour, icons::kCloudArrowUp);
    centred_text(draw, theme::font(theme::Family::Proportional, 16.0f), ImVec2(centre.x, centre.y + 12.0f),
                 theme::text_normal(), ctx.i18n.t("text_translate.drop_title"));
    centred_text(draw, theme::font(theme::Family::Proportional, 12.5f), ImVec2(centre.x, centre.y + 36.0f),
                 theme::text_weak(), ctx.i18n.t("text_translate.drop_formats"));
    const ImVec4 weak = theme::text_weak();
    dashed_rect(draw, min, max, ImGui::ColorConvertFloat4ToU32(ImVec4(weak.x * 0.6f, weak.y * 0.6f, weak.z * 0.6f,
                                                                      weak.w * 0.6f)));
    if (clicked) browse(ctx);
}

// Draws the Latin and Cyrillic buttons for results, or nothing if the target has no such choice.
// It leaves the cursor on the same row for the copy button, and its width must match the sum that
// output_pane adds to right.
void TextTranslateScreen::script_toggle(context::AppCtx& ctx) {
    if (!tr::script_language_of_code(target)) return;
    const bool cyrillic = tr::script_from_result_case(ctx.settings.translate.result_case) == Script::Cyrillic;
    if (toggle_button(script_label(ctx.i18n, Script::Latin), !cyrillic)) set_output_script(ctx, Script::Latin);
    ImGui::SameLine();
    if (toggle_button(script_label(ctx.i18n, Script::Cyrillic), cyrillic)) set_output_script(ctx, Script::Cyrillic);
    ImGui::SameLine();
}

void TextTranslateScreen::output_pane(context::AppCtx& ctx, float height) {
    card("##output_card", ImVec2(-1.0f, height), theme::hovered_fill(), [&] {
        // The bar is measured first: what does not fit beside the history button and the
        // buttons at the right goes on a status row above it, cut to the pane's width.
        constexpr float kGapX = 6.0f, kStatusMin = 140.0f;
        const float inner = ImGui::GetContentRegionAvail().x;
        const bool toggle = mode == Mode::Translate && tr::script_language_of_code(target);
        float right = 34.0f * 2 + kGapX;
        if (toggle) {
            right += button_width(script_label(ctx.i18n, Script::Latin)) +
                     button_width(script_label(ctx.i18n, Script::Cyrillic)) + 12.0f;
        }
        const std::string history_label =
            widgets::glyph_label(icons::kClockCounterClockwise, ctx.i18n.t("text_translate.history"));
        // With inner at 300, a label 110 wide and right at 224, 110 + 6 + 224 = 340 does not fit,
        // so the button shrinks to its glyph, 34 wide.
        const bool compact = button_width(history_label) + kGapX + right > inner;
        const float left = compact ? 34.0f : button_width(history_label);
        const std::string retry_label = widgets::glyph_label(icons::kTextAa, ctx.i18n.t("text_translate.translate"));
        // Offers a start by hand after an error and for texts over the automatic limit, as long as
        // nothing is running and there is something that can be sent.
        const bool retry = (error || input_chars > kAutoLimit) && !running() && can_run() && !is_blank(input);
        const float retry_width = retry ? button_width(retry_label) + kGapX : 0.0f;
        const bool status = running() || error || retry;
        // Going on with those numbers and no retry button, 300 - 34 - 224 - 12 = 30 is left. That
        // is under 140, so the status takes a row of its own.
        const float inline_room = inner - left - right - 2 * kGapX - retry_width;
        const bool own_row = status && inline_room < kStatusMin;

        const float text_height = std::max(height - kPaneChrome - (own_row ? kBarHeight : 0.0f), 0.0f);
        if (output.empty() && is_blank(input) && !reading) {
            drop_zone(ctx, text_height);
        } else {
            wrapped_area("##output", output, false, ImVec2(-1.0f, text_height), false);
            field_hint(output, ctx.t("text_translate.output_hint"));
        }
        // Draws the status in either place. The room covers the text and the retry button
        // together, so an error text gives up the button's share.
        const auto status_items = [&](float room) {
            if (running()) {
                widgets::spinner(14.0f);
                ImGui::SameLine();
                ImGui::AlignTextToFramePadding();
                widgets::elided_text(theme::text_weak(), ctx.t("text_translate.translating"),
                                     std::max(room - 14.0f - kGapX, 0.0f));
            } else if (error) {
                ImGui::AlignTextToFramePadding();
                widgets::elided_text(theme::kErrorRed, *error, std::max(room - retry_width, 0.0f));
            }
            if (retry) {
                if (running() || error) ImGui::SameLine();
                if (ImGui::Button(retry_label.c_str())) start(ctx);
            }
        };
        if (own_row) bar([&] { status_items(inner); });
        bar([&] {
            history_button(ctx, compact);
            if (!own_row && status) {
                ImGui::SameLine();
                // inline_room already lacks the retry button, and status_items subtracts it again,
                // so its width is added back.
                status_items(inline_room + retry_width);
            }
            // Right to left: save at the edge, copy, then the script toggle.
            right_end(right, true);
            if (toggle) script_toggle(ctx);
            ImGui::BeginDisabled(output.empty());
            if (tool(icons::kCopy, ctx.i18n.t("text_translate.copy")).clicked) {
                ImGui::SetClipboardText(output.c_str());
                ctx.notify(widgets::toast::kSuccess, "text_translate.copied");
            }
            ImGui::SameLine();
            if (tool(icons::kDownloadSimple, ctx.i18n.t("text_translate.save")).clicked) save(ctx);
            ImGui::EndDisabled();
        });
    });
}

}  // namespace kavrin_desktop::screens::text_translate
