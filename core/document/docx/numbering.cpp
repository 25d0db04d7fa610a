/*
 * Holds a document's w:numbering tree together with indexes built from it, which answer what kind,
 * start, text and look a level of a num has. Lookups go from a num id to the first num with that
 * id, then to that num's own level overrides, then to the nine levels of its abstract. Edits
 * change the tree first and then run index() again, so pointers and iterators obtained before an
 * edit must not be used after it. ListFlow sits on top: plan() proposes a num for the next list
 * paragraph without changing anything, and commit() records the one really used.
 */
#include "core/document/docx/numbering.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/document/docx/order.h"
#include "core/document/docx/parts.h"
#include "core/document/docx/reader.h"
#include "core/document/docx/resolved.h"
#include "core/document/list_numbering.h"
#include "core/document/symbol_fonts.h"
#include "core/utf8.h"

namespace kavrin_core::document::docx {

namespace {

constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Ids that are not numbers count as the largest value, so index() sorts them behind the numeric
// ones.
std::uint64_t numeric_or_max(std::string_view id) { return parse_unsigned(id, kMax).value_or(kMax); }

// The slot shared by first_positions and ListFlow's per_kind: bullets 0, everything else 1.
std::size_t kind_index(ListKind k) { return k == ListKind::Bullet ? 0 : 1; }

// The num's own override decides before its abstract does. Levels past 8 are read as 8, and a num
// whose abstract is not indexed has no kind unless it overrides that level.
std::optional<ListKind> kind_of(const NumDef& def, std::uint8_t level,
                                const std::map<std::string, std::array<ListKind, 9>>& abstracts) {
    std::uint8_t l = std::min<std::uint8_t>(level, 8);
    if (auto it = def.overrides.find(l); it != def.overrides.end()) return it->second;
    if (auto it = abstracts.find(def.abstract_id); it != abstracts.end()) return it->second[l];
    return std::nullopt;
}

// The whole number in an element's w:val.
std::optional<std::uint32_t> val_number(const Element* e) {
    // Null is accepted so that the result of child() can be passed straight in.
    if (!e) return std::nullopt;
    auto v = e->attr("val");
    if (!v) return std::nullopt;
    // Negative, non-numeric or larger values give nothing, which index() turns into a start of 0.
    auto n = parse_unsigned(*v, std::numeric_limits<std::int32_t>::max());
    return n ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*n)) : std::nullopt;
}

// The level's w:numFmt: its own, else the fallback of an mc:AlternateContent
// around it (custom formats of later versions fall back to one of the base set).
const Element* num_fmt(const Element& lvl) {
    if (const Element* own = lvl.child("numFmt")) return own;
    for (const Element& alt : lvl.elements()) {
        if (!alt.is("AlternateContent")) continue;
        const Element* fallback = alt.child("Fallback");
        if (const Element* fmt = fallback ? fallback->child("numFmt") : nullptr) return fmt;
    }
    // Null means no format was found at all. Callers read that differently: level_look() takes
    // decimal, level_kind() takes a bullet.
    return nullptr;
}

// Only an explicit "none" counts. level_kind() reports such a level as a bullet, so this flag is
// what tells it apart from a real one.
bool is_unmarked(const Element& lvl) {
    const Element* fmt = num_fmt(lvl);
    return fmt && fmt->attr("val") == "none";
}

std::optional<NumberFormat> number_format(std::string_view v) {
    if (v == "decimal") return NumberFormat::Decimal;
    if (v == "decimalZero") return NumberFormat::DecimalZero;
    if (v == "lowerLetter") return NumberFormat::LowerLetter;
    if (v == "upperLetter") return NumberFormat::UpperLetter;
    if (v == "lowerRoman") return NumberFormat::LowerRoman;
    if (v == "upperRoman") return NumberFormat::UpperRoman;
    if (v == "ordinal") return NumberFormat::Ordinal;
    if (v == "cardinalText") return NumberFormat::CardinalText;
    if (v == "ordinalText") return NumberFormat::OrdinalText;
    if (v == "decimalEnclosedCircle") return NumberFormat::DecimalEnclosedCircle;
    // These two draw no number, so label() gives up on a text that refers to such a level.
    if (v == "none" || v == "bullet") return std::nullopt;
    // Other scripts' and custom formats: the number in decimal, inside the level's own text.
    return NumberFormat::Decimal;
}

// What that level of a num draws: its own lvlOverride's, else its abstract's.
LevelLook look_of(const NumDef& def, const std::map<std::string, std::array<LevelLook, 9>>& abstracts_look,
                  std::size_t level) {
    // An override's look replaces the abstract's as a whole. Fields the override leaves out are
    // not filled in from the abstract.
    if (auto it = def.override_looks.find(static_cast<std::uint8_t>(level)); it != def.override_looks.end())
        return it->second;
    auto abstract = abstracts_look.find(def.abstract_id);
    return abstract != abstracts_look.end() ? abstract->second[level] : LevelLook{};
}

}  // namespace

// Collects how a level's label is drawn. An element the level lacks leaves the matching default of
// LevelLook in place, with numFmt as the exception below.
LevelLook level_look(const Element& lvl) {
    LevelLook look;
    if (const Element* text = lvl.child("lvlText")) {
        if (auto v = text->attr("val")) look.text = std::string(*v);
    }
    if (const Element* fmt = num_fmt(lvl)) {
        if (auto v = fmt->attr("val")) look.format = number_format(*v);
    } else {
        look.format = NumberFormat::Decimal;  // the format a level without numFmt has
    }
    const Element* ppr = lvl.child("pPr");
    if (const Element* ind = ppr ? ppr->child("ind") : nullptr) {
        // "left" is tried first, and "start" counts only when "left" gives no value.
        if (auto v = twips(*ind, "left")) look.indent_left = v;
        else if (auto s = twips(*ind, "start")) look.indent_left = s;
        // A hanging indent is kept as a negative first line, so hanging 360 becomes -360. It wins
        // over firstLine when both are given.
        if (auto h = twips(*ind, "hanging")) look.first_line = -*h;
        else if (auto f = twips(*ind, "firstLine")) look.first_line = f;
    }
    if (const Element* tabs = ppr ? ppr->child("tabs") : nullptr) {
        look.tabs = read_tabs(*tabs);
        // A clear entry cancels a stop instead of setting one, so it has no place among the
        // level's own stops.
        std::erase_if(look.tabs, [](const TabStop& t) { return t.kind == TabKind::Clear; });
        for (TabStop& t : look.tabs) t.own = false;  // the numbering keeps them, not the paragraph
    }
    if (const Element* jc = lvl.child("lvlJc")) {
        // A missing value reads as left. Values other than the ones tested below leave the default
        // alignment untouched.
        const std::string_view v = jc->attr("val").value_or("left");
        if (v == "right" || v == "end") look.align = LabelAlign::End;
        else if (v == "center") look.align = LabelAlign::Center;
    }
    if (const Element* suff = lvl.child("suff")) {
        // A missing or unknown value means a tab.
        const std::string_view v = suff->attr("val").value_or("tab");
        look.suffix = v == "space" ? LabelSuffix::Space : v == "nothing" ? LabelSuffix::Nothing : LabelSuffix::Tab;
    }
    if (const Element* rpr = lvl.child("rPr")) {
        if (const Element* fonts = rpr->child("rFonts")) {
            auto face = fonts->attr("ascii");
            // hAnsi stands in only when ascii is absent or empty, and two empty names leave the
            // font unset.
            if (!face || face->empty()) face = fonts->attr("hAnsi");
            if (face && !face->empty()) look.run.font = Symbol(*face);
        }
        if (const Element* sz = rpr->child("sz")) {
            if (auto v = sz->attr("val")) {
                // The value is in half points, so 21 gives 10.5. Zero, text that is no number and
                // anything above 3276 leave the size unset.
                if (auto half = parse_unsigned(*v, 3276); half && *half > 0)
                    look.run.size = static_cast<float>(*half) / 2.0f;
            }
        }
        if (const Element* b = rpr->child("b")) look.run.bold = is_on(*b);
        if (const Element* i = rpr->child("i")) look.run.italic = is_on(*i);
    }
    return look;
}

// Turns a bullet level's text into the characters to show, or gives nothing when the text cannot
// be shown as plain characters.
std::optional<std::string> bullet_mark(const LevelLook& look) {
    if (!look.text || look.text->empty()) return std::nullopt;
    const std::string_view text = *look.text;
    // A percent sign may name a level's number, and control characters cannot be drawn. The cast
    // matters where char is signed: without it the bytes of multi-byte UTF-8 characters would be
    // negative and pass for control characters.
    if (std::any_of(text.begin(), text.end(), [](char c) { return c == '%' || static_cast<unsigned char>(c) < 0x20; }))
        return std::nullopt;
    const std::string_view family = look.run.font ? look.run.font->view() : std::string_view();
    const bool symbol = is_symbol_font(family);
    std::string mark;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = utf8::next(text, pos);
        // Codes from F020 to F0FF are looked up whatever the font is, while codes up to FF are
        // looked up only when the level's font is a symbol font. In an ordinary font "o" therefore
        // stays "o".
        if ((c >= 0xF020 && c <= 0xF0FF) || (symbol && c <= 0xFF)) {
            const std::optional<char32_t> shown = symbol_font_glyph(family, c);
            // One character without a known glyph drops the whole mark, so a half-translated mark
            // is never returned.
            if (!shown) return std::nullopt;
            mark += utf8::encode(*shown);
        } else {
            mark += utf8::encode(c);
        }
    }
    return mark;
}

// A level with a missing or unreadable ilvl counts as level 0. The level returned may be above 8,
// so callers that index a nine-entry array must check it first.
std::pair<std::uint8_t, ListKind> level_kind(const Element& lvl) {
    std::uint8_t level = 0;
    if (auto v = lvl.attr("ilvl")) level = parse_u8(*v).value_or(0);
    ListKind kind = ListKind::Bullet;
    if (const Element* fmt = num_fmt(lvl)) {
        if (auto v = fmt->attr("val"); v && *v != "none" && *v != "bullet") kind = ListKind::Numbered;
    }
    return {level, kind};
}

// The schema wants ilvl before numId. Whether a num with this id exists is not checked here.
Element num_pr(std::string_view num_id, std::uint8_t level) {
    return wel("numPr").with_child(w_val("ilvl", fmt::format("{}", level))).with_child(w_val("numId", num_id));
}

// The two fields are filled independently: a numPr with only a numId leaves the level unset, which
// a caller can tell from an explicit 0.
NumPrRef read_num_pr(const Element& properties) {
    NumPrRef ref;
    if (const Element* numpr = properties.child("numPr")) {
        if (const Element* id = numpr->child("numId")) {
            if (auto v = id->attr("val")) ref.num_id = std::string(*v);
        }
        if (const Element* lvl = numpr->child("ilvl")) {
            if (auto v = lvl->attr("val")) ref.level = parse_u8(*v);
        }
    }
    return ref;
}

// Without a root it starts from an empty w:numbering that declares the w prefix. The index is
// built last because it reads the root.
Numbering Numbering::make(std::optional<std::string> part, std::optional<Element> root) {
    Numbering n;
    n.part = std::move(part);
    n.root = root ? std::move(*root) : Element("w:numbering").with_attr("xmlns:w", kMainNs);
    n.index();
    return n;
}

// Rebuilds every lookup table from the tree. It must run after each change to the root, or the
// lookups answer for the old tree.
void Numbering::index() {
    nums.clear();
    abstracts.clear();
    abstracts_unmarked.clear();
    abstracts_start.clear();
    abstracts_look.clear();
    for (const Element& child : root.elements()) {
        if (child.is("num")) {
            auto id = child.attr("numId");
            const Element* abs = child.child("abstractNumId");
            auto abs_val = abs ? abs->attr("val") : std::nullopt;
            // A num without an id or an abstract stays in the tree but cannot be looked up.
            if (!id || !abs_val) continue;
            NumDef def{std::string(*id), std::string(*abs_val), {}, false};
            for (const Element& o : child.elements()) {
                if (!o.is("lvlOverride")) continue;
                if (const Element* lvl = o.child("lvl")) {
                    // The level comes from the lvl's own ilvl here, while startOverride below
                    // takes it from the lvlOverride around it.
                    auto [level, kind] = level_kind(*lvl);
                    def.overrides[level] = kind;
                    def.override_unmarked[level] = is_unmarked(*lvl);
                    def.override_starts[level] = val_number(lvl->child("start")).value_or(0);
                    def.override_looks[level] = level_look(*lvl);
                }
                // Read after the lvl, so a startOverride replaces the start that lvl gave for the
                // same level.
                if (const Element* so = o.child("startOverride")) {
                    def.restarts = true;
                    auto l = o.attr("ilvl");
                    auto level = l ? parse_u8(*l) : std::nullopt;
                    if (auto n = val_number(so); n && level) def.override_starts[*level] = *n;
                }
            }
            nums.push_back(std::move(def));
        } else if (child.is("abstractNum")) {
            auto id = child.attr("abstractNumId");
            if (!id) continue;
            std::array<ListKind, 9> kinds;
            // Levels the abstract does not define stay bullets, not unmarked, and without a start.
            kinds.fill(ListKind::Bullet);
            std::array<bool, 9> unmarked{};
            std::array<std::optional<std::uint32_t>, 9> starts{};
            std::array<LevelLook, 9> looks{};
            for (const Element& lvl : child.elements()) {
                if (!lvl.is("lvl")) continue;
                auto [level, kind] = level_kind(lvl);
                // The arrays hold nine levels, 0 to 8; a higher one would write past their end.
                if (level > 8) continue;
                kinds[level] = kind;
                unmarked[level] = is_unmarked(lvl);
                // A level that gives no start counts from 0, as LibreOffice and Word count it.
                starts[level] = val_number(lvl.child("start")).value_or(0);
                looks[level] = level_look(lvl);
            }
            abstracts_look[std::string(*id)] = looks;
            abstracts[std::string(*id)] = kinds;
            abstracts_start[std::string(*id)] = starts;
            abstracts_unmarked[std::string(*id)] = unmarked;
        }
    }
    // Numeric order, not text order: ids "10", "x", "2" end up as 2, 10, x. The sort is stable so
    // that of two nums with the same id the one earlier in the document stays first.
    std::stable_sort(nums.begin(), nums.end(),
                     [](const NumDef& a, const NumDef& b) { return numeric_or_max(a.id) < numeric_or_max(b.id); });
    // Both tables store positions in nums, so they can only be filled once the sort is done.
    num_positions.clear();
    first_positions = {};
    for (std::size_t i = 0; i < nums.size(); ++i) {
        // A repeated id takes the kind of its first num, as lookups by id do.
        const std::size_t first = num_positions.try_emplace(nums[i].id, i).first->second;
        // Level 0 decides which kind a num stands for. A num without a known kind there takes no
        // slot.
        if (auto k = kind_of(nums[first], 0, abstracts)) {
            auto& slot = first_positions[kind_index(*k)];
            // Only the first hit is kept, which is the num with the lowest id of that kind.
            if (!slot) slot = i;
        }
    }
}

// Unknown ids give nothing, but levels past 8 are read as 8, unlike in start(), label() and
// look().
std::optional<ListKind> Numbering::kind(std::string_view num_id, std::uint8_t level) const {
    auto at = num_positions.find(num_id);
    if (at == num_positions.end()) return std::nullopt;
    return kind_of(nums[at->second], level, abstracts);
}

// The num's own start for the level wins over its abstract's. With 5 in the abstract and a
// startOverride of 3 the result is 3.
std::optional<std::uint32_t> Numbering::start(std::string_view num_id, std::uint8_t level) const {
    auto at = num_positions.find(num_id);
    if (at == num_positions.end() || level > 8) return std::nullopt;
    const NumDef& def = nums[at->second];
    std::optional<std::uint32_t> n;
    if (auto it = def.override_starts.find(level); it != def.override_starts.end()) n = it->second;
    else if (auto a = abstracts_start.find(def.abstract_id); a != abstracts_start.end()) n = a->second[level];
    // 1 is reported as nothing, so an empty result means either the ordinary start or an unknown
    // num or level.
    return n == 1u ? std::nullopt : n;
}

// Tells whether a num begins a new count after the previous one. Two nums on the same abstract
// share one count unless the later one sets a start for this level. An unknown id on either side
// gives false.
bool Numbering::counts_again(std::string_view previous, std::string_view num_id, std::uint8_t level) const {
    auto at = num_positions.find(num_id);
    auto before = num_positions.find(previous);
    if (at == num_positions.end() || before == num_positions.end()) return false;
    const NumDef& def = nums[at->second];
    return def.abstract_id != nums[before->second].abstract_id || def.override_starts.contains(level);
}

// Builds the label's pattern. Each level reference becomes one byte holding the level's number, so
// "%1.%2." turns into byte 1, a dot, byte 2, a dot, with formats[0] and formats[1] set.
std::optional<ListLabel> Numbering::label(std::string_view num_id, std::uint8_t level) const {
    auto at = num_positions.find(num_id);
    if (at == num_positions.end() || level > 8) return std::nullopt;
    const NumDef& def = nums[at->second];
    auto look = [&](std::size_t l) { return look_of(def, abstracts_look, l); };
    const std::optional<std::string> text = look(level).text;
    if (!text) return std::nullopt;
    ListLabel label;
    // "%1" to "%9" name the levels' numbers.
    for (std::size_t i = 0; i < text->size(); ++i) {
        const char c = (*text)[i];
        if (c == '%' && i + 1 < text->size() && (*text)[i + 1] >= '1' && (*text)[i + 1] <= '9') {
            // The increment skips the digit as well, and '1' becomes index 0.
            const std::size_t shown = static_cast<std::size_t>((*text)[++i] - '1');
            const std::optional<NumberFormat> format = look(shown).format;
            // A referenced level that draws no number leaves no usable label, so the whole result
            // is dropped.
            if (!format) return std::nullopt;
            label.formats[shown] = *format;
            label.text += static_cast<char>(shown + 1);
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            // Control characters are left out because bytes 1 to 9 are the level references in
            // this text. A percent sign without a digit from 1 to 9 behind it is kept as it is.
            label.text += c;
        }
    }
    return label;
}

// An unknown id or a level past 8 gives a default look, not an error.
LevelLook Numbering::look(std::string_view num_id, std::uint8_t level) const {
    auto at = num_positions.find(num_id);
    if (at == num_positions.end() || level > 8) return {};
    return look_of(nums[at->second], abstracts_look, level);
}

// Clamps the level as kind() does, so both answer for the same level. An unknown num or abstract
// counts as not unmarked.
bool Numbering::unmarked(std::string_view num_id, std::uint8_t level) const {
    auto at = num_positions.find(num_id);
    if (at == num_positions.end()) return false;
    const NumDef& def = nums[at->second];
    const std::uint8_t l = std::min<std::uint8_t>(level, 8);
    if (auto it = def.override_unmarked.find(l); it != def.override_unmarked.end()) return it->second;
    auto it = abstracts_unmarked.find(def.abstract_id);
    return it != abstracts_unmarked.end() && it->second[l];
}

// The pointer goes into nums and is stale after the next index().
const NumDef* Numbering::first_of_kind(ListKind k) const {
    const auto& slot = first_positions[kind_index(k)];
    return slot ? &nums[*slot] : nullptr;
}

// Finds an existing num that can begin a new list: it has a startOverride, shares the abstract of
// the first num of this kind, and is not in `used`. Nums come in id order, so the lowest such id
// is returned.
std::optional<std::string> Numbering::restart_candidate(ListKind k, const std::set<std::string>& used) const {
    const NumDef* first = first_of_kind(k);
    if (!first) return std::nullopt;
    for (const NumDef& def : nums) {
        if (def.restarts && def.abstract_id == first->abstract_id && !used.contains(def.id)) return def.id;
    }
    return std::nullopt;
}

// One more than the largest numeric id; ids that are not numbers are ignored. For "1", "7" and "x"
// that is 8, and for no numeric ids at all it is 1.
std::uint64_t Numbering::next_id(std::span<const std::string_view> ids) {
    std::optional<std::uint64_t> largest;
    for (std::string_view id : ids) {
        if (auto v = parse_unsigned(id, kMax)) largest = std::max(largest.value_or(0), *v);
    }
    if (!largest) return 1;
    if (*largest < kMax) return *largest + 1;
    // The top is taken: the smallest number no id uses, rather than wrapping to 0.
    std::set<std::uint64_t> taken;
    for (std::string_view id : ids) {
        if (auto v = parse_unsigned(id, kMax)) taken.insert(*v);
    }
    std::uint64_t n = 1;
    while (taken.contains(n)) ++n;
    return n;
}

// Puts the element before the first child named in `before`, or at the end when there is none.
// Callers pass the names that must follow it in the schema's order. The tables are rebuilt, so
// earlier pointers into nums or the root's children are stale.
void Numbering::insert(Element element, std::initializer_list<std::string_view> before) {
    auto at = std::find_if(root.children.begin(), root.children.end(), [&](const xml::Node& n) {
        const Element* e = n.element();
        return e && std::find(before.begin(), before.end(), e->local()) != before.end();
    });
    root.children.insert(at, xml::Node(std::move(element)));
    changed = true;
    index();
}

// Adds a num for the abstract and returns its new id. `start` is a pair of level and first number.
std::string Numbering::add_num(std::string_view abstract_id, bool restart,
                               std::optional<std::pair<std::uint8_t, std::uint32_t>> start) {
    std::vector<std::string_view> ids;
    for (const NumDef& d : nums) ids.push_back(d.id);
    std::string id = fmt::format("{}", next_id(ids));
    Element num = wel("num").with_attr("w:numId", id).with_child(w_val("abstractNumId", abstract_id));
    // Level 0 gets its restart here unless `start` sets level 0 itself, since two overrides for
    // one level would contradict each other. A restart with start {2, 5} writes 1 for level 0 and
    // 5 for level 2.
    if (restart && !(start && start->first == 0)) {
        num.push(wel("lvlOverride").with_attr("w:ilvl", "0").with_child(w_val("startOverride", "1")));
    }
    if (start) {
        num.push(wel("lvlOverride")
                     .with_attr("w:ilvl", fmt::format("{}", start->first))
                     .with_child(w_val("startOverride", fmt::format("{}", start->second))));
    }
    insert(std::move(num), {"numIdMacAtCleanup"});
    // Remembers which nums were created here and not read from the document.
    added.insert(id);
    return id;
}

namespace {

// The "lvl" of that level in an abstract (or an override).
Element* level_of(Element& parent, std::uint8_t level) {
    // The ilvl text must match exactly, and a lvl without one is not found.
    for (Element& lvl : parent.elements_mut()) {
        if (lvl.is("lvl") && lvl.attr("ilvl") == fmt::format("{}", level)) return &lvl;
    }
    return nullptr;
}

void put_start(Element& lvl, std::string_view value) {
    if (Element* given = lvl.child_mut("start")) {
        given->set_attr("w:val", value);
    } else {
        // The schema has start as the first child of lvl.
        lvl.children.insert(lvl.children.begin(), xml::Node(w_val("start", value)));
    }
}

}  // namespace

// Gives the end of the children when no abstract has that id. The iterator is good only until the
// root's children change.
std::vector<xml::Node>::iterator Numbering::abstract_node(std::string_view abstract_id) {
    return std::find_if(root.children.begin(), root.children.end(), [&](const xml::Node& n) {
        const Element* e = n.element();
        return e && e->is("abstractNum") && e->attr("abstractNumId") == abstract_id;
    });
}

// Copies an abstract, applies `change` to one level of the copy and returns the copy's id. No num
// refers to the copy yet; linking one is up to the caller.
std::optional<std::string> Numbering::copy_abstract(std::string_view abstract_id, std::uint8_t level,
                                                    const std::function<void(Element&)>& change) {
    auto abstract = abstract_node(abstract_id);
    // Checking the level on the original first means the copy has it too, so `change` never gets a
    // null level.
    if (abstract == root.children.end() || !level_of(*abstract->element(), level)) return std::nullopt;
    // Under an id of its own and without the list identity (nsid) that would
    // make Word take it for the same list.
    std::vector<std::string_view> ids;
    for (const auto& [id, kinds] : abstracts) ids.push_back(id);
    std::string copy_id = fmt::format("{}", next_id(ids));
    Element copy = *abstract->element();
    copy.set_attr("w:abstractNumId", copy_id);
    std::erase_if(copy.children, [](const xml::Node& n) { return n.element() && n.element()->is("nsid"); });
    change(*level_of(copy, level));
    // Right behind the original, which keeps it among the abstracts and ahead of the nums.
    root.children.insert(std::next(abstract), xml::Node(std::move(copy)));
    changed = true;
    index();
    return copy_id;
}

// Sets where one num starts counting at a level without affecting other nums. It tries the num's
// own override first, then an abstract no other num uses, then a copy of a shared abstract. False
// means the num, its abstract or the level was not found.
bool Numbering::set_level_start(std::string_view num_id, std::uint8_t level, std::uint32_t start) {
    const std::string value = fmt::format("{}", start);
    Element* num = nullptr;
    for (Element& e : root.elements_mut()) {
        if (e.is("num") && e.attr("numId") == num_id) {
            num = &e;
            break;
        }
    }
    if (!num) return false;
    for (Element& o : num->elements_mut()) {
        if (!o.is("lvlOverride") || o.attr("ilvl") != fmt::format("{}", level)) continue;
        // An existing startOverride is changed first because index() lets it win over a start
        // inside the override's lvl.
        if (Element* so = o.child_mut("startOverride")) so->set_attr("w:val", value);
        else if (Element* lvl = o.child_mut("lvl")) put_start(*lvl, value);
        else o.push(w_val("startOverride", value));
        changed = true;
        index();
        return true;
    }
    // Taken as a string of its own, since copy_abstract() rebuilds nums while the id is still in
    // use.
    const std::string abstract_id = abstract_of(num_id);
    auto abstract = abstract_node(abstract_id);
    if (abstract == root.children.end()) return false;
    Element* lvl = level_of(*abstract->element(), level);
    if (!lvl) return false;
    // An abstract other nums share is copied for this one alone.
    if (std::ranges::count(nums, abstract_id, &NumDef::abstract_id) == 1) {
        put_start(*lvl, value);
        changed = true;
        index();
        return true;
    }
    // With nums 3 and 4 both on abstract 0, setting a start for 3 moves 3 to a new copy and leaves
    // 4 on abstract 0.
    auto copy = copy_abstract(abstract_id, level, [&](Element& l) { put_start(l, value); });
    if (!copy) return false;
    // The num is searched for again because inserting the copy may have moved the root's children,
    // leaving `num` dangling.
    for (Element& e : root.elements_mut()) {
        if (!e.is("num") || e.attr("numId") != num_id) continue;
        if (Element* ref = e.child_mut("abstractNumId")) ref->set_attr("w:val", *copy);
    }
    // The run inside copy_abstract() came before the num was linked to the copy, so the tables
    // still name the old abstract.
    index();
    return true;
}

// The raw text of the level, with its percent references left in.
std::optional<std::string> Numbering::level_text(std::string_view num_id, std::uint8_t level) const {
    auto at = num_positions.find(num_id);
    if (at == num_positions.end() || level > 8) return std::nullopt;
    return look_of(nums[at->second], abstracts_look, level).text;
}

// Gives nothing for a text with level numbers, because bullet_mark() refuses percent signs.
std::optional<std::string> Numbering::level_mark(std::string_view num_id, std::uint8_t level) const {
    auto at = num_positions.find(num_id);
    if (at == num_positions.end() || level > 8) return std::nullopt;
    return bullet_mark(look_of(nums[at->second], abstracts_look, level));
}

// Makes a new num whose level shows `mark`, on a copy of the given num's abstract. The given num
// is left alone, so paragraphs that use it keep their mark.
std::string Numbering::add_bullet_num(std::string_view num_id, std::uint8_t level, std::string_view mark) {
    auto copy = copy_abstract(abstract_of(num_id), level, [&](Element& lvl) {
        remove_named(lvl, "lvlText");
        // After numFmt, where the schema has it; the mark is a character of
        // the paragraph's face, not a code of a symbol font the level named.
        auto at = std::find_if(lvl.children.begin(), lvl.children.end(), [](const xml::Node& n) {
            const Element* e = n.element();
            return e && (e->is("lvlPicBulletId") || e->is("legacy") || e->is("lvlJc") || e->is("pPr") || e->is("rPr"));
        });
        lvl.children.insert(at, xml::Node(w_val("lvlText", mark)));
        if (Element* rpr = lvl.child_mut("rPr")) remove_named(*rpr, "rFonts");
    });
    // When the abstract or the level is missing, the given id comes back and nothing is added.
    return copy ? add_num(*copy, false) : std::string(num_id);
}

// Returns a copy, so it outlives the next index(). An unknown num gives an empty string.
std::string Numbering::abstract_of(std::string_view num_id) const {
    auto at = num_positions.find(num_id);
    return at == num_positions.end() ? std::string() : nums[at->second].abstract_id;
}

// Returns the first num of the kind, or builds an abstract with all nine levels and a num on it
// when the document has none.
std::string Numbering::ensure(ListKind k) {
    if (const NumDef* def = first_of_kind(k)) return def->id;
    std::vector<std::string_view> ids;
    for (const auto& [id, kinds] : abstracts) ids.push_back(id);
    std::string abs_id = fmt::format("{}", next_id(ids));
    static constexpr std::string_view kNumbered[3] = {"decimal", "lowerLetter", "lowerRoman"};
    Element abs = wel("abstractNum").with_attr("w:abstractNumId", abs_id);
    abs.push(w_val("multiLevelType", "hybridMultilevel"));
    for (int i = 0; i <= 8; ++i) {
        bool numbered = k == ListKind::Numbered;
        Element lvl = wel("lvl").with_attr("w:ilvl", fmt::format("{}", i));
        lvl.push(w_val("start", "1"));
        // The formats repeat every three levels: decimal at 0, letters at 1, roman at 2, decimal
        // again at 3.
        lvl.push(w_val("numFmt", numbered ? kNumbered[i % 3] : std::string_view("bullet")));
        // References count from 1, so level 2 gets the text "%3.".
        const std::string text =
            numbered ? fmt::format("%{}.", i + 1) : std::string(default_bullet(static_cast<std::size_t>(i)));
        lvl.push(w_val("lvlText", text));
        lvl.push(w_val("lvlJc", "left"));
        // Each level is 720 further in: 720 at level 0, 6480 at level 8.
        lvl.push(wel("pPr").with_child(
            wel("ind").with_attr("w:left", fmt::format("{}", 720 * (i + 1))).with_attr("w:hanging", "360")));
        abs.push(std::move(lvl));
    }
    // Abstracts have to come before all nums in the root.
    insert(std::move(abs), {"num", "numIdMacAtCleanup"});
    return add_num(abs_id, false);
}

// Prefers the num in use if it has the wanted kind at this level, then the one last used for the
// kind, then the document's first of that kind. Missing means there is none, so one has to be
// created.
ListPlan ListFlow::plan(ListKind k, std::uint8_t level, const Numbering& numbering) const {
    if (current && numbering.kind(*current, level) == k) return ListPlan{ListPlan::Use{*current}};
    if (const auto& mine = per_kind[kind_index(k)]) return ListPlan{ListPlan::Use{*mine}};
    const NumDef* first = numbering.first_of_kind(k);
    if (!first) return ListPlan{ListPlan::Missing{}};
    // Reusing a numbered num would carry on the earlier list's count. Bullets have no count, so
    // they can share one.
    if (k == ListKind::Numbered && used.contains(first->id)) return ListPlan{ListPlan::Restart{}};
    return ListPlan{ListPlan::Use{first->id}};
}

// Must follow each plan that is carried out, with the id really used; otherwise the next plan()
// works from old state.
void ListFlow::commit(ListKind k, const std::string& num_id) {
    current = num_id;
    per_kind[kind_index(k)] = num_id;
    used.insert(num_id);
}

// Keeps `used` on purpose: after a reset, a numbered list whose first num has already been used
// gets Restart and does not continue the old count.
void ListFlow::reset() {
    current.reset();
    per_kind[0].reset();
    per_kind[1].reset();
}

// Gives callers outside this namespace block the same mapping level_look() uses: nothing for
// "none" and "bullet", decimal for unknown names.
std::optional<NumberFormat> read_number_format(std::string_view value) { return number_format(value); }

}  // namespace kavrin_core::document::docx
