// The rich editor's four modal dialogs and their host. A dialog keeps its own
// copy of the values it edits and returns editing commands on Apply; it never
// touches the document. Lengths show in centimetres, paragraph spacing in points.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <imgui.h>

#include "app/editor/command.h"
#include "app/i18n.h"
#include "core/document/edit/stats.h"
#include "core/document/page.h"
#include "core/document/paragraph.h"
#include "core/document/symbol.h"

namespace kavrin_desktop::editor::rich {
struct CaretInfo;
}

namespace kavrin_desktop::editor::dialogs {

using rich::Command;
namespace doc = kavrin_core::document;
namespace page = kavrin_core::document::page;
using Commands = std::vector<Command>;

struct Outcome {
    struct Pending { bool operator==(const Pending&) const = default; };
    struct Cancel { bool operator==(const Cancel&) const = default; };
    struct Apply { Commands commands; bool operator==(const Apply&) const = default; };
    std::variant<Pending, Cancel, Apply> kind;

    static Outcome pending() { return {Pending{}}; }
    static Outcome cancel() { return {Cancel{}}; }
    static Outcome apply(Commands commands) { return {Apply{std::move(commands)}}; }
    bool is_pending() const { return std::holds_alternative<Pending>(kind); }
    bool is_cancel() const { return std::holds_alternative<Cancel>(kind); }
    const Commands* applied() const {
        const auto* a = std::get_if<Apply>(&kind);
        return a ? &a->commands : nullptr;
    }
    bool operator==(const Outcome&) const = default;
};

// 1 mm = 2.8346457 pt; each conversion is two 32-bit steps in this order, so
// cm_to_pt(pt_to_cm(72)) gives 72 back exactly.
float cm_to_pt(float cm);
float pt_to_cm(float pt);

// ---- Link ----
// Completes a typed address: trimmed; kept when it holds "://" or starts with
// "mailto:"; "mailto:" before a bare e-mail address; else "https://".
std::string normalize_url(std::string_view text);

struct LinkDialog {
    std::string text;
    std::string url;
    std::string selected_text;
    bool has_link = false;
    bool focus_url = true;

    static LinkDialog make(const rich::CaretInfo& caret);
    // None while the completed address is empty; an empty text links the selection as it is.
    std::optional<Command> command() const;
    Outcome ui(const i18n::I18n& i18n);
};

// ---- Word count ----
struct WordCount {
    std::optional<doc::edit::Stats> selection;
    doc::edit::Stats document;
    std::size_t pages = 1;

    std::vector<std::pair<std::string, std::string>> rows(const i18n::I18n& i18n) const;
    Outcome ui(const i18n::I18n& i18n) const;
};

// ---- Page setup ----
enum class MarginPreset : std::uint8_t { Normal, Narrow, Moderate, Wide, Official };

struct PresetValues {
    const char* key;
    float top_bottom_cm, left_cm, right_cm;
    float top_bottom_pt, left_pt, right_pt;
};

inline constexpr std::array<MarginPreset, 5> kMarginPresets{MarginPreset::Normal, MarginPreset::Narrow,
                                                            MarginPreset::Moderate, MarginPreset::Wide,
                                                            MarginPreset::Official};
const PresetValues& values(MarginPreset preset);
// The first preset whose four margins lie within 0.01 cm of the given ones.
std::optional<MarginPreset> matching(const page::Margins& margins);
// The preset's four margins with the header and footer distances kept.
page::Margins apply(MarginPreset preset, const page::Margins& margins);

// The known papers in menu order; their names are the same in every language.
inline constexpr std::array<std::pair<page::Paper, const char*>, 4> kPapers{
    {{page::Paper::A4, "A4"}, {page::Paper::Letter, "Letter"}, {page::Paper::A5, "A5"}, {page::Paper::Legal, "Legal"}}};
const char* paper_name(page::Paper paper);

struct PageSetupDialog {
    page::PageSetup initial_setup;
    std::array<float, 4> margins_cm{};  // top, right, bottom, left
    std::array<float, 2> header_footer_cm{};
    std::optional<page::Paper> paper;
    bool landscape = false;
    bool different_first = false;
    bool initial_different_first = false;

    static PageSetupDialog make(const page::PageSetup& setup, bool different_first);
    page::PageSetup setup() const;
    // PageSetup when any of its eight values changed, then DifferentFirstPage when toggled.
    Commands commands() const;
    Outcome ui(const i18n::I18n& i18n);
};

// The 96 x 128 page picture of the page setup dialog.
void page_preview(const page::PageSetup& setup);

// ---- Paragraph ----
enum class FirstLine : std::uint8_t { None, Indent, Hanging };

struct ParagraphDialog {
    std::array<Command, 4> initial{Command::LineSpacing{}, Command::SpaceBefore{}, Command::SpaceAfter{},
                                   Command::Indents{}};
    float line_spacing = 1.15f;
    float space_before = 0.0f;
    float space_after = 0.0f;
    float indent_left_cm = 0.0f;
    float indent_right_cm = 0.0f;
    float first_line_cm = 0.0f;
    FirstLine first_line = FirstLine::None;

    static ParagraphDialog make(const doc::ParagraphFormat& format);
    // The four commands of the current values, in the dialog's order.
    std::array<Command, 4> current() const;
    // Only those that differ from what the dialog showed at opening.
    Commands commands() const;
    Outcome ui(const i18n::I18n& i18n);
};

// ---- Host ----
struct Dialog {
    std::variant<LinkDialog, PageSetupDialog, ParagraphDialog, WordCount> kind;

    // One frame in a centred modal window over a darkened backdrop; a click on
    // the backdrop or Escape (without Ctrl, no popup open) cancels.
    Outcome show(ImGuiID id, const i18n::I18n& i18n);
};

// Opens the popup `id` the first time and begins it for this frame: a centred
// modal window over a darkened backdrop. When true, end it with ImGui::EndPopup().
bool begin_modal(ImGuiID id);
// Inside that modal: a click on the backdrop or Escape (without Ctrl, no popup
// of the modal's own open) in this frame.
bool dismissed(ImGuiID id);

// A plain label.
void text_line(std::string_view text);
// The dialog's title line in the strong family at 18 px; a menu entry's text
// gives it without the "…" that promised the dialog.
void title(std::string_view text);
std::string_view title_text(std::string_view menu_entry);
// Apply and Cancel; Apply takes the dialog's commands, even none.
void apply_row(const i18n::I18n& i18n, Outcome& outcome, const std::function<Commands()>& commands);
// A drag field's printf format: `number`, a blank and the unit, its '%' escaped.
std::string drag_format(std::string_view number, std::string_view unit);
// A centimetre drag field clamped to 0..max, two decimals and " unit"; true when changed.
bool cm_value(const char* id, float& value, std::string_view unit, float max);

}  // namespace kavrin_desktop::editor::dialogs
