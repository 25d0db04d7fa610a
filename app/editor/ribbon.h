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
#include "app/editor/dialogs.h"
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

// A local date and time to the minute.
struct LocalTime {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
};

// The ribbon state the editor screen owns.
struct Ribbon {
    std::string family_search;
    std::vector<const char*> recent_symbols;
    std::optional<std::string> size_text;
    std::uint8_t tab = 0;
    doc::Rgb last_text_color{192, 0, 0};
    doc::Rgb last_highlight{255, 255, 0};
    // The clock of the Date & time menu; the system's local time when empty.
    std::function<LocalTime()> local_now;

    void tabs(const i18n::I18n& i18n, bool in_table);
    std::vector<RibbonAction> body(const i18n::I18n& i18n, rich::RichEditor& editor, const SpellView& spell);

    // Tab bodies; they read the editor and push their actions into the bar.
    void home(Flow& flow, Bar& bar, const rich::RichEditor& editor);
    void insert(Flow& flow, Bar& bar, const rich::RichEditor& editor);
    static void layout_tab(Flow& flow, Bar& bar, const rich::RichEditor& editor);
    static void review_tab(Flow& flow, Bar& bar, const SpellView& spell, rich::RichEditor& editor);
    static void view_tab(Flow& flow, Bar& bar, rich::RichEditor& editor);
    static void table_tab(Flow& flow, Bar& bar, bool editable);

    // The Symbol menu's contents; the entry picked this frame, now first of the recent ones.
    const char* symbol_picker(const i18n::I18n& i18n);
    // The Insert tab's Symbol button and its menu.
    void symbols_group(Bar& bar);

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

// A symbol grid cell's width and the room kept free on each side of its symbol.
inline constexpr float kSymbolCell = 30.0f;
inline constexpr float kSymbolInset = 3.0f;
// The text size that fits `symbol` in its cell: 17 px, less for a long one.
float symbol_size(std::string_view symbol);

// A 30 px high button with its label and a caret at its right end; a label too
// long for `width` ends in "…".
text::Response menu_button(const char* id, std::string_view label, float width, bool italic);
// The label `menu_button` shows in `width`.
std::string menu_label(std::string_view label, float width, bool italic);
// The menu button width that shows each of `labels` whole, at least `minimum`.
float menu_button_width(std::span<const std::string> labels, float minimum);
// The font picker's width (its default entry whole in every language), and the style picker's
// (every paragraph style's name whole in every language).
float family_picker_width(const i18n::I18n& i18n, bool compact);
float style_picker_width(const i18n::I18n& i18n);

// Menu popup anchored below `button`: clicks inside keep it open; a click
// outside or Escape closes it. Runs `contents` while open; `width` 0 fits them.
void popup_menu(const text::Response& button, const std::function<void()>& contents, float width = 0.0f);
// The toolkit's menu popup: any click, inside or outside, closes it. `close`
// set by the contents closes it at once.
void toolkit_menu(const text::Response& button, const std::function<void(bool& close)>& contents);
// A menu entry that leaves closing to its menu; true when clicked.
bool selectable(std::string_view label, bool selected);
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

// ---- Layout tab ----
// "A4   21 × 29.7 cm": portrait sides in centimetres.
std::string paper_label(const i18n::I18n& i18n, doc::page::Paper paper);
// The margin entry's second line, in centimetres.
std::string preset_detail(const i18n::I18n& i18n, dialogs::MarginPreset preset);
void margins_menu(Bar& bar, const doc::page::PageSetup& page);
void orientation_menu(Bar& bar, const doc::page::PageSetup& page);
void paper_menu(Bar& bar, const doc::page::PageSetup& page);

// ---- Review tab ----
// The spelling status line ("Downloading 46%").
std::string spell_status_text(const i18n::I18n& i18n, const spell::SpellStatus& status);

// ---- Tables ----
struct GridSize {
    std::size_t rows = 0;
    std::size_t columns = 0;
    bool operator==(const GridSize&) const = default;
};
// The size under a pointer at (dx, dy) from the grid's corner; a gap counts
// for the cell left of and above it.
std::optional<GridSize> grid_hover(float dx, float dy);
// The 8 x 8 size grid and its label; the size clicked this frame.
std::optional<GridSize> grid_picker(const i18n::I18n& i18n);
// The Insert tab's Table button and its grid menu.
void tables_group(Bar& bar);

// ---- Symbols ----
inline constexpr std::array<const char*, 30> SYMBOLS_LETTERS{
    "\u04D9", "\u04D8", "\u0493", "\u0492", "\u049B", "\u049A", "\u04A3", "\u04A2", "\u04E9", "\u04E8",
    "\u04AF", "\u04AE", "\u045E", "\u040E", "\u04B3", "\u04B2", "\u00E1", "\u00C1", "\u01F5", "\u01F4",
    "\u0131", "\u0144", "\u0143", "\u00F3", "\u00D3", "\u00FA", "\u00DA", "\u02BB", "\u02BC", "\u2116"};
inline constexpr std::array<const char*, 4> SYMBOLS_DIGRAPHS{"o\u02BB", "g\u02BB", "O\u02BB", "G\u02BB"};
inline constexpr std::array<const char*, 30> SYMBOLS_COMMON{
    "\u00A9", "\u00AE", "\u2122", "\u00A7", "\u00B6", "\u2014", "\u2013", "\u00AB", "\u00BB", "\u201E",
    "\u201C", "\u201D", "\u20AC", "\u00A3", "\u20BD", "$",       "so\u02BBm", "\u00B1", "\u00D7", "\u00F7",
    "\u2264", "\u2265", "\u2260", "\u2248", "\u221E", "\u00B0", "\u2026", "\u2022", "\u00BD", "\u2030"};
// Puts `pick` first, drops its duplicates by text, keeps at most ten.
void remember_symbol(std::vector<const char*>& recent, const char* pick);

// ---- Insert tab ----
// Numeric date, ISO date, long date, time, numeric date and time.
std::array<std::string, 5> date_formats(const i18n::I18n& i18n, const LocalTime& time);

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
