/*
 * Draws the language step before recognition and keeps the choice it edits. ui_with runs each
 * frame: it starts or polls the catalog job, fills in a missing choice, then draws the chips, the
 * searchable list and the quality controls, which edit `choice` in place. A preset chip, the
 * button or Enter can ask to start, and that counts only while a language is chosen. Download
 * marks come from `options`, so until the catalog has loaded chips carry none, and languages
 * without a preset show their code.
 */
#include "app/widgets/ocr_start.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/layout.h"
#include "app/widgets/widgets.h"
#include "core/document/unicode.h"

namespace kavrin_desktop::widgets::ocr_start {

namespace {

namespace unicode = kavrin_core::document::unicode;

constexpr float CHIP_TEXT = 15.5f;
const ImVec2 CHIP_MIN{120.0f, 36.0f};
constexpr float CHIP_RADIUS = 12.0f;
constexpr float CHIP_OUTLINE = 1.5f;
constexpr float OTHERS_HEIGHT = 220.0f;

// Exact, case-sensitive match; null means the language has no preset and so no translated name.
const Preset* find_preset(std::string_view code) {
    for (const Preset& p : PRESETS) {
        if (p.code == code) return &p;
    }
    return nullptr;
}

// Applies a chip's response; true when it asked to start.
bool act_on_chip(LanguageStep& step, const ChipResponse& response, std::string_view code, bool double_click_starts) {
    // The first press of the double-click has already toggled the code, and select_only makes the
    // outcome independent of that. With eng and uzb chosen, double-clicking uzb first leaves eng,
    // then sets uzb alone and starts. When double_click_starts is false the second press does
    // nothing, as `clicked` is unset for it.
    if (double_click_starts && response.double_clicked) {
        step.select_only(code);
        return true;
    }
    if (response.clicked) step.toggle(code);
    return false;
}

}  // namespace

namespace {
// The query has to be lower-cased already, as query_of returns it; only the option's side is
// lowered here.
bool matches_query(const LanguageOption& option, std::string_view query) {
    return query.empty() || unicode::to_lower(option.label).find(query) != std::string::npos ||
           unicode::to_lower(option.code).find(query) != std::string::npos;
}
std::string query_of(std::string_view search) { return unicode::to_lower(unicode::trim_white_space(search)); }
}  // namespace

bool matches_search(const LanguageOption& option, std::string_view search) {
    return matches_query(option, query_of(search));
}

std::string language_label(const context::AppCtx& ctx, std::string_view code) {
    if (const Preset* p = find_preset(code)) return ctx.t(p->key);
    return std::string(code);
}

std::string language_name(const context::AppCtx& ctx, std::string_view code, std::string_view catalog_name) {
    if (find_preset(code)) return language_label(ctx, code);
    return std::string(catalog_name);
}

void LanguageStep::load_catalog(const context::AppCtx& ctx) {
    if (catalog_job || !options.empty()) return;
    // A catalog that keeps failing is not read again on every frame.
    if (failed_at_ && ctx.now() - *failed_at_ < CATALOG_RETRY) return;
    catalog_job = ctx.jobs.spawn<std::vector<LanguageOption>>(
        [kit = ctx.kit()](const jobs::JobContext&) -> kavrin_core::Result<std::vector<LanguageOption>> {
            auto catalog = kit.models().catalog();
            // A failed catalog fails the job here, whereas language_options alone would take it as
            // empty and return just the installed languages.
            if (!catalog) return std::unexpected(std::move(catalog.error()));
            std::vector<std::string> codes;
            codes.reserve(catalog->size());
            for (kavrin_core::models::CatalogEntry& entry : *catalog) {
                // language_options filters the helper models only among the installed ones, so
                // they are dropped from the given codes here.
                if (entry.code != "osd" && entry.code != "equ") codes.push_back(std::move(entry.code));
            }
            return ocr_options::language_options(kit, codes);
        });
}

void LanguageStep::poll_catalog(Clock::time_point now) {
    if (!catalog_job) return;
    catalog_job->poll();
    if (!catalog_job->result) return;
    if (*catalog_job->result) {
        // Can be moved out because the handle is dropped below. That drop is also what lets
        // load_catalog start another job after a failure.
        options = std::move(**catalog_job->result);
        failed_at_.reset();
    } else {
        options.clear();
        failed_at_ = now;
    }
    catalog_job.reset();
}

bool LanguageStep::is_selected(std::string_view code) const {
    return choice && std::find(choice->languages.begin(), choice->languages.end(), code) != choice->languages.end();
}

void LanguageStep::toggle(std::string_view code) {
    if (!choice) return;
    auto& languages = choice->languages;
    if (auto it = std::find(languages.begin(), languages.end(), code); it != languages.end()) {
        languages.erase(it);
    } else {
        languages.emplace_back(code);
    }
}

void LanguageStep::select_only(std::string_view code) {
    if (choice) choice->languages = {std::string(code)};
}

void LanguageStep::preset(kit::OcrChoice value) {
    choice = std::move(value);
    show_others = false;
    search.clear();
}

// Points into `options`, so the result holds only until poll_catalog replaces the list; null while
// the list is empty or lacks the code.
const LanguageOption* LanguageStep::option(std::string_view code) const {
    auto it = std::find_if(options.begin(), options.end(), [code](const LanguageOption& o) { return o.code == code; });
    return it == options.end() ? nullptr : &*it;
}

std::string LanguageStep::label(const context::AppCtx& ctx, std::string_view code) const {
    if (find_preset(code)) return language_label(ctx, code);
    if (const LanguageOption* o = option(code)) return o->label;
    return std::string(code);
}

std::string LanguageStep::chip_text(std::string_view display, std::string_view code) const {
    const LanguageOption* known = option(code);
    std::string text = glyph_label(is_selected(code) ? icons::kCheckCircle : icons::kCircle, display);
    if (known && !known->installed) text.append("  ").append(icons::kDownloadSimple);
    return text;
}

// Measures in the font that `chip` draws in; the two must agree or rows wrap at the wrong place.
// With a frame padding of 8, a text 80 wide asks for 96 and gets the minimum of 120, and one 130
// wide gets 146.
ImVec2 LanguageStep::chip_size(const std::string& text) {
    theme::FontScope font(theme::font(theme::Family::Proportional, CHIP_TEXT));
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 text_size = ImGui::CalcTextSize(text.c_str());
    return ImVec2(std::max(CHIP_MIN.x, text_size.x + style.FramePadding.x * 2),
                  std::max(CHIP_MIN.y, text_size.y + style.FramePadding.y * 2));
}

ChipResponse LanguageStep::chip(const context::AppCtx& ctx, std::string_view display, std::string_view code) const {
    const bool selected = is_selected(code);
    const LanguageOption* known = option(code);
    const bool will_download = known && !known->installed;
    const std::string text = chip_text(display, code);
    const ImVec2 size = chip_size(text);

    theme::FontScope font(theme::font(theme::Family::Proportional, CHIP_TEXT));
    const ImVec4 accent = theme::accent();
    const ImVec4 fill = selected ? theme::fade(accent, 0.12f) : ImGui::GetStyleColorVec4(ImGuiCol_Button);
    ImGui::PushStyleColor(ImGuiCol_Button, fill);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, selected ? theme::fade(accent, 0.2f) : theme::hovered_fill());
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, selected ? theme::fade(accent, 0.28f) : theme::hovered_fill());
    ImGui::PushStyleColor(ImGuiCol_Border, accent);
    if (selected) ImGui::PushStyleColor(ImGuiCol_Text, accent);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, CHIP_RADIUS);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, selected ? CHIP_OUTLINE : 0.0f);

    // Only what follows ### makes the ID, so the button stays the same item when its icon changes
    // between the two presses of a double-click.
    const std::string id = text + "###chip-" + std::string(code);
    ChipResponse response;
    // Pressed on the press, so the second press of a double-click is told apart from a click.
    const bool pressed = ImGui::ButtonEx(id.c_str(), size, ImGuiButtonFlags_PressedOnClick);
    response.hovered = ImGui::IsItemHovered();
    response.double_clicked = pressed && response.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    response.clicked = pressed && !response.double_clicked;

    ImGui::PopStyleVar(2);
    // Five when selected, because the text colour was pushed as well.
    ImGui::PopStyleColor(selected ? 5 : 4);
    if (response.hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (will_download) tooltip(ctx.t("ocr.will_download"));
    }
    return response;
}

void LanguageStep::others(context::AppCtx& ctx) {
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##ocr-start-search", ctx.t("common.search").c_str(), &search);
    // Also the state during the pause after a failed load, so the spinner goes on until a retry
    // succeeds.
    if (options.empty()) {
        spinner(ImGui::GetTextLineHeight());
        return;
    }
    const std::string query = query_of(search);
    std::vector<const LanguageOption*> listed;
    for (const LanguageOption& o : options) {
        if (matches_query(o, query)) listed.push_back(&o);
    }
    // As tall as the list, up to the limit; then it scrolls.
    const float rows = static_cast<float>(listed.size()) * ImGui::GetFrameHeightWithSpacing();
    // With rows 27 high and a padding of 8, five languages give 143, and ten (278) are cut to 220.
    // The padding also keeps the height above zero when nothing matches, since ImGui takes a
    // height of 0 as all the room that is left.
    ImGui::BeginChild("ocr-start-others", ImVec2(0.0f, std::min(OTHERS_HEIGHT, rows + ImGui::GetStyle().WindowPadding.y)));
    std::string text;
    for (const LanguageOption* listed_option : listed) {
        const LanguageOption& o = *listed_option;
        text = o.label;
        if (!o.installed) text.append("  ").append(icons::kDownloadSimple);
        // The code as ID keeps the checkbox the same item whether or not its label has the
        // download mark, and tells languages with equal labels apart.
        text.append("###").append(o.code);
        bool ticked = is_selected(o.code);
        if (ImGui::Checkbox(text.c_str(), &ticked)) toggle(o.code);
    }
    ImGui::EndChild();
}

bool LanguageStep::ui(context::AppCtx& ctx, std::optional<std::string_view> start_label) {
    return ui_with(ctx, start_label, [](context::AppCtx&) {});
}

bool LanguageStep::ui_with(context::AppCtx& ctx, std::optional<std::string_view> start_label, const Body& body) {
    load_catalog(ctx);
    poll_catalog(ctx.now());
    // Taken from the context only when there is none yet, so later frames keep the edits made
    // here.
    if (!choice) choice = ctx.ocr_choice();
    bool start = false;

    ImGui::BeginGroup();
    {
        theme::FontScope title(theme::strong_font(21.0f));
        ImGui::TextUnformatted(ctx.t("ocr_start.title").c_str());
    }
    wrapped_text(theme::text_weak(), ctx.t("ocr_start.hint"));
    ImGui::EndGroup();

    gap(12.0f);
    {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 8.0f));
        WrapRow row(8.0f);
        for (const Preset& p : PRESETS) {
            const std::string display = ctx.t(p.key);
            row.next(chip_size(chip_text(display, p.code)).x);
            // The chip call stands left of || so that the chip is still drawn when an earlier one
            // has asked to start.
            start = act_on_chip(*this, chip(ctx, display, p.code), p.code, true) || start;
        }
        ImGui::PopStyleVar();
    }
    if (choice) {
        // Copied first, because a click toggles the code and would change the list being walked.
        std::vector<std::string> extra;
        for (const std::string& code : choice->languages) {
            if (!find_preset(code)) extra.push_back(code);
        }
        WrapRow row(ImGui::GetStyle().ItemSpacing.x);
        for (const std::string& code : extra) {
            const std::string display = label(ctx, code);
            row.next(chip_size(chip_text(display, code)).x);
            // The result is ignored, as these chips do not start. One that is switched off is gone
            // in the next frame, since only chosen languages are listed.
            act_on_chip(*this, chip(ctx, display, code), code, false);
        }
    }

    gap(6.0f);
    if (link("##ocr_start_other_languages",
             glyph_label(show_others ? icons::kMinus : icons::kPlus, ctx.t("ocr_start.other_languages")))) {
        show_others = !show_others;
    }
    if (show_others) {
        ImGui::BeginGroup();
        others(ctx);
        ImGui::EndGroup();
    }

    {
        theme::FontScope small(theme::font(theme::Family::Proportional, theme::kSmall));
        // The fixed part after ### keeps the section open or closed when its translated title
        // changes.
        const std::string header = ctx.t("ocr_start.extras") + "###ocr-start-extras";
        const bool open = ImGui::CollapsingHeader(header.c_str());
        if (open && choice) {
            ImGui::Indent();
            theme::FontScope normal(theme::font(theme::Family::Proportional, theme::kBody));
            ocr_options::quality(ctx, choice->variant, choice->dpi);
            ImGui::Unindent();
        }
    }

    body(ctx);

    // Worked out after the chips, the list and the body, so a change made in this frame counts.
    const bool can_start = choice && !choice->languages.empty();
    // Without a label neither the button nor Enter is offered, but a double-click on a preset
    // still starts.
    if (start_label) {
        gap(6.0f);
        const ImGuiIO& io = ImGui::GetIO();
        // The `false` turns off key repeat, and WantTextInput keeps an Enter typed into the search
        // field from starting.
        const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) && !io.WantTextInput;
        ImGui::BeginGroup();
        const Response button =
            primary_button(glyph_label(icons::kPlay, *start_label), can_start, ImVec2(200.0f, 40.0f), 16.0f);
        ImGui::EndGroup();
        if (button.clicked || (enter && can_start)) start = true;
    }
    return start && can_start;
}

}  // namespace kavrin_desktop::widgets::ocr_start
