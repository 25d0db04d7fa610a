// The command ribbon above the rich body: the tab strip, the wrapping titled
// groups, the button kinds every tab uses and the actions they return. No
// control touches the document; each pushes a `RibbonAction` into the frame's
// `Bar`, which the editor screen carries out after the ribbon is drawn.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <imgui.h>

#include "app/editor/command.h"
#include "app/editor/shortcuts.h"
#include "app/i18n.h"
#include "app/spell/center.h"
#include "app/text/response.h"
#include "core/document/paragraph.h"
#include "core/document/run.h"

namespace kavrin_desktop::editor::rich {
class RichEditor;
}

namespace kavrin_desktop::editor::ribbon {

using rich::Command;
using shortcuts::ScreenAction;
namespace doc = kavrin_core::document;

// Glyphs of the icon font the ribbon frame and pickers draw.
inline constexpr const char* kCaretDown = "\uE136";
inline constexpr const char* kTextColor = "\uED34";
inline constexpr const char* kHighlighter = "\uEC76";
inline constexpr const char* kProhibit = "\uE3DE";
inline constexpr const char* kLineSpacing = "\uE536";

// Screen-level actions follow the 31 command tags.
struct RibbonAction {
    struct Screen { ScreenAction action; bool operator==(const Screen&) const = default; };
    struct PageSetup { bool operator==(const PageSetup&) const = default; };
    struct ParagraphSettings { bool operator==(const ParagraphSettings&) const = default; };
    struct WordCount { bool operator==(const WordCount&) const = default; };
    struct InsertImage { bool operator==(const InsertImage&) const = default; };
    struct SpellLanguage { std::string code; bool operator==(const SpellLanguage&) const = default; };
    struct Spelling { bool on = false; bool operator==(const Spelling&) const = default; };
    struct Dictionaries { bool operator==(const Dictionaries&) const = default; };
    using Kind = std::variant<Command, Screen, PageSetup, ParagraphSettings, WordCount, InsertImage, SpellLanguage,
                              Spelling, Dictionaries>;

    Kind kind;

    template <class V>
        requires std::is_constructible_v<Kind, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, RibbonAction>)
    RibbonAction(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: RibbonAction a = Command::Bold{};

    // A command keeps its own tag; the screen actions are 31 to 38.
    std::size_t tag() const;
    const Command* command() const { return std::get_if<Command>(&kind); }

    bool operator==(const RibbonAction&) const = default;
};

// The spelling state the Review tab shows, built by the editor screen each
// frame from the spelling center.
struct SpellView {
    std::vector<spell::SpellLanguage> languages;
    std::optional<std::string> language;  // the effective spelling language
    spell::SpellStatus status;
    bool enabled = false;
};

// The action collector of one frame.
struct Bar {
    std::vector<RibbonAction> actions;
    const i18n::I18n& i18n;
    bool compact = false;

    std::string t(std::string_view key) const { return std::string(i18n.t(key)); }
    static std::string tip(const i18n::I18n& i18n, std::string_view key,
                           const std::optional<shortcuts::Shortcut>& shortcut);
    void push(RibbonAction action);

    // A 30 x 30 tool button pushing `command` when clicked.
    void command(std::string_view icon, std::string_view key, bool selected, Command command);
    text::Response big(std::string_view icon, std::string_view key, bool selected);
    text::Response big_menu(std::string_view icon, std::string_view key);
    text::Response big_with(std::string_view icon, std::string_view key, bool selected,
                            const std::optional<shortcuts::Shortcut>& shortcut, bool menu);
};

// The group layout of one frame.
struct Flow {
    bool first = true;
    bool compact = false;
    // Where the groups go: the body's edges, the next group's place and the row's height.
    float left = 0.0f;
    float right = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float row_height = 0.0f;
    float height = 78.0f;

    // A flow at the cursor, as wide as the space left.
    static Flow start(bool compact);
    // The cursor below the last row.
    void finish();
    // One titled group; wraps to a new row from the width it had last frame.
    void group(std::string_view title, const std::function<void()>& add_contents);
};

// The ribbon state the editor screen owns.
struct Ribbon {
    std::string family_search;
    std::vector<const char*> recent_symbols;
    std::optional<std::string> size_text;
    std::uint8_t tab = 0;
    doc::Rgb last_text_color{192, 0, 0};
    doc::Rgb last_highlight{255, 255, 0};

    void tabs(const i18n::I18n& i18n, bool in_table);
    std::vector<RibbonAction> body(const i18n::I18n& i18n, rich::RichEditor& editor, const SpellView& spell);

    // Font pickers of the Home tab's first font row.
    void family_picker(Bar& bar, const doc::RunStyle& style);
    void size_picker(Bar& bar, const doc::RunStyle& style, const doc::ParagraphFormat& paragraph);
    // Text colour (false) or highlight (true) split button.
    void color_split(Bar& bar, bool highlight, std::optional<doc::Rgb> current);
};

// Ids of the ribbon's own widgets, for callers that anchor to them.
ImGuiID tab_id(std::uint8_t tab);

// Tool button of any size with the icon at `icon_size` px, drawn by the text engine.
text::Response tool(std::string_view icon, std::string_view tooltip, bool selected, ImVec2 size, float icon_size);
// 30 x 30, icon 17 px; pushes nothing.
text::Response small(std::string_view icon, std::string_view tooltip, bool selected);
text::Response big_button(std::string_view icon, std::string_view label, std::string_view tooltip, bool selected,
                          bool compact, bool menu);

// A 30 px high button with a label cut to fit and a caret at its right end.
text::Response menu_button(const char* id, std::string_view label, float width, bool italic);

// Menu popup anchored below `button`: clicks inside keep it open; a click
// outside or Escape closes it. Runs `contents` while open; `width` 0 fits them.
void popup_menu(const text::Response& button, const std::function<void()>& contents, float width = 0.0f);
// The toolkit's menu popup: any click, inside or outside, closes it. `close`
// set by the contents closes it at once.
void toolkit_menu(const text::Response& button, const std::function<void(bool& close)>& contents);
// A left-to-right line of controls, centred vertically.
void row(const std::function<void()>& contents);

// ---- Font pickers ----
// The installed families, loaded once per process on a thread of its own
// started by the first call; none until that thread is done. Never waits.
const std::vector<std::string>* font_families();
// A typed size in points: comma or point as decimal mark, finite and above 0,
// clamped to 1..1638; none otherwise.
std::optional<float> parse_size(std::string_view text);
// "11", or one decimal for a fractional size ("10.5").
std::string format_size(float size);
inline constexpr std::array<float, 17> kFontSizes{8, 9, 10, 10.5f, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The family popup's contents over a given list (none: still loading).
void family_list(Bar& bar, std::string& search, bool focus_search, const std::optional<std::string>& current,
                 const std::vector<std::string>* families, bool& close);

// ---- Colours ----
inline constexpr std::array<doc::Rgb, 20> TEXT_PALETTE{{
    {0, 0, 0}, {64, 64, 64}, {127, 127, 127}, {191, 191, 191}, {255, 255, 255},
    {31, 56, 100}, {46, 116, 181}, {197, 90, 17}, {83, 129, 53}, {127, 96, 0},
    {192, 0, 0}, {255, 0, 0}, {255, 192, 0}, {255, 255, 0}, {146, 208, 80},
    {0, 176, 80}, {0, 176, 240}, {0, 112, 192}, {0, 32, 96}, {112, 48, 160},
}};
inline constexpr std::array<doc::Rgb, 15> HIGHLIGHT_PALETTE{{
    {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {255, 0, 255}, {0, 0, 255},
    {255, 0, 0}, {0, 0, 128}, {0, 128, 128}, {0, 128, 0}, {128, 0, 128},
    {128, 0, 0}, {128, 128, 0}, {128, 128, 128}, {192, 192, 192}, {0, 0, 0},
}};
// Rows of five cells; the colour clicked this frame.
std::optional<doc::Rgb> palette(std::span<const doc::Rgb> colours, std::optional<doc::Rgb> current);
text::Response swatch(doc::Rgb colour, bool selected);
// "#C00000".
std::string hex(doc::Rgb colour);

// ---- Line spacing and styles ----
inline constexpr std::array<float, 6> kLineSpacings{1.0f, 1.15f, 1.5f, 2.0f, 2.5f, 3.0f};
// The contents of the line spacing button's menu.
void spacing_menu(Bar& bar, const doc::ParagraphFormat& paragraph);
// The styles gallery: two rows of tiles, or one menu button when compact.
void styles(Bar& bar, const doc::Role& current);
text::Response style_tile(const i18n::I18n& i18n, const doc::Role& role, bool current);
std::string role_label(const i18n::I18n& i18n, const doc::Role& role);
// The tile's text size in px for the role.
float tile_font_size(const doc::Role& role);

// Two decimals, then trailing zeros and a trailing point dropped.
std::string format_number(float value);

// Accent colour of the current theme and its selected fill.
ImU32 accent();
ImU32 selected_fill();

}  // namespace kavrin_desktop::editor::ribbon
