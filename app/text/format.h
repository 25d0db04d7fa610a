// What a piece of text looks like and how a block of it is to be laid out:
// the input of the layout, hashed so laid-out blocks can be cached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <imgui.h>

#include "core/shared_value.h"

namespace kavrin_desktop::text {

// The families every context defines.
inline constexpr const char* kProportional = "proportional";
inline constexpr const char* kMonospace = "monospace";
inline constexpr const char* kStrong = "strong";
inline constexpr const char* kIcons = "icons";

// A family name held once for the program: every format naming it points at
// the one copy, so that a long document's many formats cost no copies of it.
class FaceName {
public:
    FaceName() : FaceName(std::string_view(kProportional)) {}
    FaceName(std::string_view name);  // NOLINT: a name reads as one
    FaceName(const char* name) : FaceName(std::string_view(name)) {}  // NOLINT
    FaceName(const std::string& name) : FaceName(std::string_view(name)) {}  // NOLINT

    const std::string& str() const { return *name_; }
    operator std::string_view() const { return *name_; }  // NOLINT
    const char* data() const { return name_->data(); }
    bool empty() const { return name_->empty(); }
    bool starts_with(std::string_view prefix) const { return name_->starts_with(prefix); }
    bool operator==(const FaceName& other) const { return name_ == other.name_; }
    friend std::ostream& operator<<(std::ostream& os, const FaceName& f) { return os << *f.name_; }

private:
    const std::string* name_;
};

// A short text held once for the program (a language's tag, the mark a note's
// character is drawn as): every format naming it points at the one copy. Empty by default.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string_view text);  // NOLINT: a text reads as one
    SharedText(const char* text) : SharedText(std::string_view(text)) {}  // NOLINT
    SharedText(const std::string& text) : SharedText(std::string_view(text)) {}  // NOLINT

    const std::string& str() const {
        static const std::string none;
        return text_ ? *text_ : none;
    }
    operator std::string_view() const { return str(); }  // NOLINT
    bool empty() const { return text_ == nullptr; }
    std::size_t size() const { return str().size(); }
    bool operator==(const SharedText& other) const { return text_ == other.text_; }
    friend std::ostream& operator<<(std::ostream& os, const SharedText& t) { return os << t.str(); }

private:
    const std::string* text_ = nullptr;  // none: empty
};

// A line drawn under or through text; no stroke when the width is 0.
struct Stroke {
    float width = 0.0f;
    ImU32 color = 0;

    bool visible() const { return width > 0.0f && (color & IM_COL32_A_MASK) != 0; }
    bool operator==(const Stroke&) const = default;
};

enum class VAlign : std::uint8_t { Top, Bottom };

// How letters are drawn: as typed, as capitals, or lower-case ones as smaller
// capitals. Only the drawing changes: a glyph still stands for one typed character.
enum class LetterCase : std::uint8_t { AsTyped, Capitals, SmallCapitals };

// A colour given premultiplied by its alpha, as the toolkit's straight RGBA:
// (169, 109, 8, 176) premultiplied blends over white like (245, 158, 12, 176).
constexpr ImU32 premultiplied(unsigned r, unsigned g, unsigned b, unsigned a) {
    auto straight = [a](unsigned c) { return a == 0 ? 0u : (c * 255u + a / 2) / a > 255u ? 255u : (c * 255u + a / 2) / a; };
    return IM_COL32(straight(r), straight(g), straight(b), a);
}

struct TextFormat {
    FaceName family;
    float size = 14.0f;                // px
    std::optional<float> line_height;  // px, fixed; else the font's own height
    // Document text: its rows are the tallest ascent plus the deepest descent of
    // their fonts times this, plus the largest line gap, and at least line_least.
    std::optional<float> line_scale;
    float line_least = 0.0f;  // px
    ImU32 color = IM_COL32(31, 35, 40, 255);
    ImU32 background = 0;  // transparent: none; painted 1 px larger on every side
    Stroke underline;
    Stroke strike;
    bool italic = false;  // slanted synthetically
    VAlign valign = VAlign::Bottom;
    LetterCase letter_case = LetterCase::AsTyped;
    // Neighbouring glyphs moved together or apart by the face's pair kerning.
    bool kerning = true;
    float width_scale = 1.0f;  // glyphs and spaces drawn this much wider
    SharedText language;       // the rules of its capitals ("tr": i becomes İ)
    // Each character drawn as this text instead of itself (a note's mark "10" or
    // "ii" stands for the one character of its anchor); empty: as itself.
    SharedText drawn;

    bool operator==(const TextFormat&) const = default;
};

// A format held once for the sections that share it: a paragraph of millions
// of runs in a few formats keeps a few, not one per run. Reads as a const
// TextFormat; edit() gives a copy of its own first when another holds it.
// Null stands for the default format.
using SharedFormat = kavrin_core::SharedValue<TextFormat>;

// Bytes [begin, end) of the job's text in one format.
struct Section {
    std::size_t begin = 0;
    std::size_t end = 0;
    SharedFormat format;
    float leading_space = 0.0f;  // px before the first glyph of the section

    bool operator==(const Section&) const = default;
};

// Equal formats made apart, held once: a job's maker interns each section's
// format so that its many runs in a few formats share a few records.
class FormatTable {
public:
    SharedFormat intern(TextFormat format);
    std::size_t size() const { return count_; }

private:
    std::unordered_map<std::uint64_t, std::vector<SharedFormat>> by_hash_;
    std::size_t count_ = 0;
};

// Where a paragraph's tabs stop. Stops count from the margin, px, in order;
// a tab past the last goes to the next multiple of `interval` from
// `stops_from` (px from the margin). The margin stands `margin` px left of the
// rows' x 0, and the first row's x 0 stands `first_row_shift` px right of the
// others'; a shift left of them makes x 0 of the others a stop of the first row.
struct TabStopPx {
    enum class Align : std::uint8_t { Left, Center, Right, Decimal };
    float x = 0.0f;
    Align align = Align::Left;
    char32_t leader = 0;  // the mark the tab's room is filled with; 0: none

    bool operator==(const TabStopPx&) const = default;
};
struct TabRule {
    std::vector<TabStopPx> stops;
    float interval = 0.0f;
    float margin = 0.0f;
    float first_row_shift = 0.0f;
    float edge = 0.0f;  // the text's right margin from the margin (px)
    float stops_from = 0.0f;

    bool operator==(const TabRule&) const = default;
};
// A rule held for the jobs of paragraphs with tabs only; compared by what it says.
class SharedTabs {
public:
    SharedTabs() = default;
    explicit SharedTabs(TabRule rule) : p_(std::make_shared<const TabRule>(std::move(rule))) {}
    explicit operator bool() const { return p_ != nullptr; }
    const TabRule& operator*() const { return *p_; }
    const TabRule* operator->() const { return p_.get(); }
    bool operator==(const SharedTabs& o) const { return p_ == o.p_ || (p_ && o.p_ && *p_ == *o.p_); }

private:
    std::shared_ptr<const TabRule> p_;
};

struct LayoutJob {
    std::string text;  // UTF-8; ill-formed parts show as U+FFFD
    std::vector<Section> sections;
    float wrap_width = std::numeric_limits<float>::infinity();
    bool break_on_newline = true;
    bool justify = false;
    // px more the first row holds than the others (a paragraph's first line hanging left of them).
    float first_row_room = 0.0f;
    // px the first row stands at least above and below its baseline (a list label
    // in a taller look than the text beside it).
    float first_row_above = 0.0f;
    float first_row_below = 0.0f;
    // Without: a tab is four spaces wide.
    SharedTabs tabs;
    // The look of the job's last row when it holds only spaces and tabs (the
    // paragraph's own face); without, their own looks. Spaces and tabs beside
    // other glyphs leave the row's height to those.
    std::optional<SharedFormat> bare;

    // Appends `s` as one section.
    void append(std::string_view s, float leading_space, SharedFormat format);
    // A fast hash of every field: the key of the galley cache.
    std::uint64_t hash() const;

    bool operator==(const LayoutJob&) const = default;
};

}  // namespace kavrin_desktop::text
