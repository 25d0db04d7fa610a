/*
 * Reads a styles sheet into an element tree and a parallel list of parsed definitions, answers
 * what a style id means, and adds styles the sheet lacks. Styles::make fills the tree, the
 * document defaults and the definitions. The lookups for role, list, page break and properties
 * then follow basedOn links through chain, nearest style first. Names are compared as keys without
 * white space or case, so a display name and an id can meet in Preset::of_key. Styles::ensure adds
 * to the tree and the definitions together and sets changed; since that can move the definitions
 * in memory, pointers got from chain must not be kept across it.
 */
#include "core/document/docx/styles.h"

#include <cmath>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <fmt/format.h>

#include "core/document/docx/numbering.h"
#include "core/document/docx/order.h"
#include "core/document/docx/parts.h"
#include "core/document/docx/reader.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::docx {

namespace {

constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Bounds the basedOn walk. Two styles based on each other would loop forever; here the walk stops
// after 16 entries, repeats included, and ancestors beyond that have no effect.
constexpr std::size_t kChainLimit = 16;

// Pure ASCII takes a short path without ICU. Other text is lowered under the root locale, so a key
// does not change with the machine's language, as it would for the Turkish dotted and dotless i.
std::string lower_full(std::string_view text) {
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    if (ascii) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        return out;
    }
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool same_role(const Role& a, const Role& b) { return a == b; }

// Ids are compared byte for byte, and of duplicates the first in sheet order wins. The pointer
// refers into the caller's definitions and lives only as long as they stay in place.
const StyleDef* first_with_id(std::span<const StyleDef> defs, std::string_view id) {
    for (const StyleDef& d : defs) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

}  // namespace

// White space goes first, then case: "heading 1" and "Heading1" both become "heading1". The
// original bytes are copied rather than the decoded character, so nothing is encoded again on the
// way.
std::string style_key(std::string_view display_name) {
    std::string kept;
    kept.reserve(display_name.size());
    std::size_t pos = 0;
    while (pos < display_name.size()) {
        std::size_t start = pos;
        char32_t c = utf8::next(display_name, pos);
        if (!unicode::is_white_space(c)) kept.append(display_name.substr(start, pos - start));
    }
    return lower_full(kept);
}

// Passed through style_key, these names must give keys that of_key maps back to the same preset:
// "HTML Preformatted" becomes "htmlpreformatted", which is code again. "Normal" is the fallback
// and has no entry there.
std::string Preset::name() const {
    if (std::holds_alternative<Hyperlink>(value)) return "Hyperlink";
    if (std::holds_alternative<FootnoteReference>(value)) return "footnote reference";
    const Role& r = std::get<Role>(value);
    if (r.is<Role::Title>()) return "Title";
    if (auto level = r.heading_level()) return fmt::format("heading {}", *level);
    if (r.is<Role::Quote>()) return "Quote";
    if (r.is<Role::Code>()) return "HTML Preformatted";
    return "Normal";
}

// Each id has the same style_key as the matching name(). Styles::canonical depends on that when it
// asks role() about an id the sheet does not define, so change the two lists together.
std::string Preset::candidate_id() const {
    if (std::holds_alternative<Hyperlink>(value)) return "Hyperlink";
    if (std::holds_alternative<FootnoteReference>(value)) return "FootnoteReference";
    const Role& r = std::get<Role>(value);
    if (r.is<Role::Title>()) return "Title";
    if (auto level = r.heading_level()) return fmt::format("Heading{}", *level);
    if (r.is<Role::Quote>()) return "Quote";
    if (r.is<Role::Code>()) return "HTMLPreformatted";
    return "Normal";
}

// Expects a key already made by style_key; a raw display name such as "Heading 1" would not match.
std::optional<Preset> Preset::of_key(std::string_view key) {
    if (key == "title") return role(Role::Title{});
    if (key == "quote" || key == "intensequote") return role(Role::Quote{});
    if (key == "code" || key == "sourcecode" || key == "htmlpreformatted") return role(Role::Code{});
    if (key == "hyperlink") return hyperlink();
    if (key == "footnotereference") return footnote_reference();
    if (key.starts_with("heading")) {
        auto n = parse_u8(key.substr(7));
        if (!n || *n == 0) return std::nullopt;
        // Deeper headings collapse to level 3, so "heading7" gives 3, while "heading0" was turned
        // away above.
        return role(Role::heading(*n > 3 ? 3 : *n));
    }
    return std::nullopt;
}

// Gives nothing for a style without an id or of a type other than paragraph or character, such as
// a table style. A style with no type at all is still read.
std::optional<StyleDef> StyleDef::parse(const Element& style) {
    StyleDef def;
    if (auto type = style.attr("type")) {
        if (*type == "character") {
            def.character = true;
        } else if (*type != "paragraph") {
            return std::nullopt;
        }
    }
    auto id = style.attr("styleId");
    if (!id) return std::nullopt;
    def.id = std::string(*id);
    if (auto d = style.attr("default")) def.is_default = *d == "1" || *d == "true" || *d == "on";
    if (const Element* ppr = style.child("pPr")) def.props.read_paragraph(*ppr);
    if (const Element* rpr = style.child("rPr")) def.props.read_run(*rpr);
    // The key comes from the display name, not the id, so a sheet with translated or arbitrary ids
    // is still recognised by name.
    if (const Element* name = style.child("name")) {
        if (auto v = name->attr("val")) def.key = style_key(*v);
    }
    if (const Element* based = style.child("basedOn")) {
        if (auto v = based->attr("val")) def.based_on = std::string(*v);
    }
    if (const Element* ppr = style.child("pPr")) {
        // The level is kept as written, counting from 0; role() turns it into a heading number.
        if (const Element* outline = ppr->child("outlineLvl")) {
            if (auto v = outline->attr("val")) def.outline = parse_u8(*v);
        }
        // Set only when the element is there, so an explicit "off" differs from silence and can
        // end the search through the parents.
        if (const Element* brk = ppr->child("pageBreakBefore")) def.page_break_before = is_on(*brk);
        NumPrRef list = read_num_pr(*ppr);
        def.num_id = std::move(list.num_id);
        // The level falls back to 0 even without a list id; list() reads it only when num_id is
        // set.
        def.num_level = list.level.value_or(0);
    }
    return def;
}

// With a root, the sheet's own tree is kept and read. Without one, a minimal sheet holding just a
// default "Normal" paragraph style is built, so that lookups have a default style to fall back on.
Styles Styles::make(std::optional<std::string> part, std::optional<Element> root) {
    Styles s;
    s.part = std::move(part);
    if (root) {
        s.root = std::move(*root);
        if (const Element* defaults = s.root.child("docDefaults")) {
            const Element* rpr_default = defaults->child("rPrDefault");
            const Element* ppr_default = defaults->child("pPrDefault");
            if (const Element* rpr = rpr_default ? rpr_default->child("rPr") : nullptr) {
                s.defaults.read_run(*rpr);
                const Element* lang = rpr->child("lang");
                // An empty value or one longer than 35 bytes is ignored, leaving the language as
                // it was.
                if (auto v = lang ? lang->attr("val") : std::nullopt; v && !v->empty() && v->size() <= 35)
                    s.language = std::string(*v);
            }
            if (const Element* ppr = ppr_default ? ppr_default->child("pPr") : nullptr) s.defaults.read_paragraph(*ppr);
        }
        // Has to follow the reading of docDefaults, because it fills only what is still unset.
        s.fill_unsaid_defaults();
        for (const Element& child : s.root.elements()) {
            if (!child.is("style")) continue;
            // Styles that parse turns down stay in the tree and are only missing from the
            // definitions.
            if (auto def = StyleDef::parse(child)) s.defs.push_back(std::move(*def));
        }
    } else {
        s.root = Element("w:styles").with_attr("xmlns:w", kMainNs);
        Element normal = wel("style")
                             .with_attr("w:type", "paragraph")
                             .with_attr("w:default", "1")
                             .with_attr("w:styleId", "Normal")
                             .with_child(w_val("name", "Normal"))
                             .with_child(wel("qFormat"));
        // Parsed before the next line moves the element into the tree; the other way round it
        // would read a moved-from element.
        if (auto def = StyleDef::parse(normal)) s.defs.push_back(std::move(*def));
        s.root.push(std::move(normal));
        s.fill_unsaid_defaults();
    }
    return s;
}

void Styles::fill_unsaid_defaults() {
    const Element* defaults_element = root.child("docDefaults");
    // The presence of rPrDefault counts, even when it is empty.
    const bool run_defaults = defaults_element && defaults_element->child("rPrDefault");
    // Run defaults that leave a size or face unsaid mean the format's 10 pt
    // Times New Roman; a sheet without run defaults at all is read as the
    // office programs read it, in Calibri 11 pt.
    if (!defaults.size) defaults.size = run_defaults ? 10.0f : 11.0f;
    // A theme font counts as a stated face. Size and face are settled separately: run defaults
    // giving only 12 pt keep it and get Times New Roman.
    if (!defaults.font && !defaults.font_theme) defaults.font = run_defaults ? "Times New Roman" : "Calibri";
}

// Replaces the sheet's defaults both in memory and in the tree, so the two agree on face and size.
// The w:sz value is in half points: 10.5 pt is written as 21.
void Styles::use_program_defaults(std::string_view family, float size) {
    Element rpr = wel("rPr")
                      .with_child(wel("rFonts")
                                      .with_attr("w:ascii", family)
                                      .with_attr("w:hAnsi", family)
                                      .with_attr("w:cs", family))
                      .with_child(w_val("sz", fmt::format("{}", std::lround(size * 2.0f))));
    defaults.read_run(rpr);
    Element element = wel("docDefaults").with_child(wel("rPrDefault").with_child(std::move(rpr)));
    std::erase_if(root.children, [](const xml::Node& n) {
        const Element* e = n.element();
        return e && e->is("docDefaults");
    });
    // The format's schema wants docDefaults ahead of the styles, hence the front; the old one was
    // removed first so that there are never two.
    root.children.insert(root.children.begin(), std::move(element));
    changed = true;
}

// The style itself comes first, then its parents. An unknown id gives an empty list, and a basedOn
// naming a missing style ends the walk there.
std::vector<const StyleDef*> Styles::chain(std::span<const StyleDef> defs, std::string_view id) {
    std::vector<const StyleDef*> out;
    const StyleDef* def = first_with_id(defs, id);
    while (def && out.size() < kChainLimit) {
        out.push_back(def);
        if (!def->based_on) break;
        def = first_with_id(defs, *def->based_on);
    }
    return out;
}

// Layers properties from weakest to strongest: document defaults, then the surrounding table
// style, then the style chain. A character style starts from nothing and ignores `under`, so the
// result holds only what the character styles themselves say.
StyleProps Styles::props(std::optional<std::string_view> id, bool character, const StyleProps* under) const {
    StyleProps out = character ? StyleProps{} : defaults;
    if (under && !character) out.overlay(*under);
    std::vector<const StyleDef*> line;
    if (id) line = chain(defs, *id);
    // A paragraph with no style, or with an id the sheet lacks, takes the first paragraph style
    // marked as default.
    if (line.empty() && !character) {
        for (const StyleDef& d : defs) {
            if (d.is_default && !d.character) {
                line = chain(defs, d.id);
                break;
            }
        }
    }
    // Runs from the farthest ancestor to the style itself, so the nearer one wins: with 10 pt in
    // the parent and 12 pt in the child, the result is 12.
    for (auto it = line.rbegin(); it != line.rend(); ++it) out.overlay((*it)->props);
    // Under the default paragraph style, a table style's size, weight and
    // slant stand over that style's own (its face does not), as LibreOffice sets cells.
    if (under && !character && !line.empty() && line.front()->is_default) {
        // With a table style at 9 pt and the default style at 11 pt, the cell gets 9. This holds
        // only when the default style itself applies, not a style based on it.
        if (under->size) out.size = under->size;
        if (under->bold) out.bold = under->bold;
        if (under->italic) out.italic = under->italic;
    }
    return out;
}

std::optional<Role> Styles::role(std::span<const StyleDef> defs, std::string_view id) {
    if (!first_with_id(defs, id)) {
        // An id the sheet does not define is judged by its own spelling, so "Heading2" still reads
        // as a level 2 heading.
        auto preset = Preset::of_key(style_key(id));
        if (preset && preset->is_paragraph()) return std::get<Role>(preset->value);
        return std::nullopt;
    }
    for (const StyleDef* def : chain(defs, id)) {
        if (def->character) continue;
        // Each style is tried by name, then by outline level, before its parent is looked at. A
        // style named "Clause" with outline level 1, based on "heading 1", is therefore a level 2
        // heading.
        if (auto preset = Preset::of_key(def->key); preset && preset->is_paragraph()) {
            return std::get<Role>(preset->value);
        }
        if (def->outline && *def->outline < 9) {
            // Outline levels 0 to 8 are headings, capped at level 3: 0 gives 1, 1 gives 2, and 5
            // gives 3. Level 9 means body text in the format.
            return Role::heading(static_cast<std::uint8_t>(std::min<int>(*def->outline, 2) + 1));
        }
    }
    return std::nullopt;
}

// The nearest style with a list id supplies both the id and the level; a level is never combined
// with an id from another style in the chain.
std::optional<std::pair<std::string, std::uint8_t>> Styles::list(std::span<const StyleDef> defs,
                                                                std::string_view id) {
    for (const StyleDef* def : chain(defs, id)) {
        if (def->num_id) return std::make_pair(*def->num_id, def->num_level);
    }
    return std::nullopt;
}

// The nearest style that says anything decides, so a child that switches the break off overrides a
// parent that has it on.
bool Styles::page_break_before(std::span<const StyleDef> defs, std::string_view id) {
    for (const StyleDef* def : chain(defs, id)) {
        if (def->page_break_before) return *def->page_break_before;
    }
    return false;
}

// A missing section or type counts as a new page, the format's default. Only "continuous", and
// "nextColumn" with real columns, can avoid one.
bool section_starts_page(const Element* next) {
    if (!next) return true;
    const Element* type = next->child("type");
    const auto val = type ? type->attr("val") : std::nullopt;
    if (!val) return true;
    if (*val == "continuous") return false;
    if (*val == "nextColumn") {
        const Element* cols = next->child("cols");
        const auto num = cols ? parse_unsigned(attr_or(*cols, "num"), 64) : std::nullopt;
        // Moving to the next column stays on the page only with two or more columns; a missing or
        // unreadable count is taken as a single column.
        return !num || *num < 2;
    }
    return true;
}

// The format keeps a section's properties either directly in the body, for the last section, or
// inside the pPr of the paragraph that ends the section.
const Element* closing_section(const Element& child) {
    if (child.is("sectPr")) return &child;
    if (!child.is("p")) return nullptr;
    const Element* ppr = child.child("pPr");
    return ppr ? ppr->child("sectPr") : nullptr;
}

bool starts_page(const Element& ppr, std::span<const StyleDef> defs) {
    // The paragraph's own setting wins even when it is off; the style is asked only when the
    // paragraph is silent.
    if (const Element* brk = ppr.child("pageBreakBefore")) return is_on(*brk);
    const Element* style = ppr.child("pStyle");
    auto id = style ? style->attr("val") : std::nullopt;
    return id && Styles::page_break_before(defs, *id);
}

// Picks the id to use for a preset without adding anything: a style of the right name and kind,
// else the usual id if it is free or already means the same, else that id with a "Kv" prefix.
std::string Styles::canonical(std::span<const StyleDef> defs, const Preset& preset) {
    std::string key = style_key(preset.name());
    bool paragraph = preset.is_paragraph();
    for (const StyleDef& d : defs) {
        // Comparing `character` with `paragraph` by inequality demands the same kind, so a
        // character style named "Title" is not taken for the paragraph one.
        if (d.key == key && d.character != paragraph) return d.id;
    }
    std::string candidate = preset.candidate_id();
    if (paragraph) {
        auto r = role(defs, candidate);
        // When the id is free, role() judges it by spelling and the plain id is returned. If
        // "Title" belongs to a style named "My Title" that has no role, the result is "KvTitle".
        if (r && same_role(*r, std::get<Role>(preset.value))) return candidate;
        return "Kv" + candidate;
    }
    const StyleDef* def = first_with_id(defs, candidate);
    if (!def) return candidate;
    auto mapped = Preset::of_key(def->key);
    if (def->character && mapped && *mapped == preset) return candidate;
    return "Kv" + candidate;
}

// Returns the id of a style for the preset, creating it only when the sheet has none under that
// id; a second call finds the first one's style and leaves the sheet alone.
std::string Styles::ensure(const Preset& preset) {
    std::string id = canonical(defs, preset);
    if (first_with_id(defs, id)) return id;
    bool paragraph = preset.is_paragraph();
    Element style = wel("style").with_attr("w:type", paragraph ? "paragraph" : "character").with_attr("w:styleId", id);
    style.push(w_val("name", preset.name()));
    if (paragraph) style.push(w_val("next", "Normal"));
    style.push(wel("qFormat"));
    // Filled apart and pushed after name, next and qFormat, since the schema fixes the order of a
    // style's children, with pPr before rPr.
    Element ppr = wel("pPr");
    Element rpr = wel("rPr");
    if (std::holds_alternative<Preset::Hyperlink>(preset.value)) {
        rpr.push(w_val("color", "0563C1"));
        rpr.push(w_val("u", "single"));
    } else if (std::holds_alternative<Preset::FootnoteReference>(preset.value)) {
        rpr.push(w_val("vertAlign", "superscript"));
    } else {
        const Role& r = std::get<Role>(preset.value);
        if (r.is<Role::Title>()) {
            ppr.push(wel("spacing").with_attr("w:after", "80"));
            ppr.push(wel("contextualSpacing"));
            // The title is drawn bold: the file says so for every reader.
            rpr.push(wel("b"));
            rpr.push(w_val("sz", "56"));
        } else if (auto level = r.heading_level()) {
            int n = std::clamp<int>(*level, 1, 3);
            ppr.push(wel("keepNext"));
            ppr.push(wel("spacing").with_attr("w:before", "240").with_attr("w:after", "60"));
            // Outline levels count from 0, so heading 2 is written as 1, and role() adds the one
            // back.
            ppr.push(w_val("outlineLvl", fmt::format("{}", *level - 1)));
            rpr.push(wel("b"));
            // Half points again: 16, 14 and 13 pt for levels 1, 2 and 3.
            rpr.push(w_val("sz", n == 1 ? "32" : n == 2 ? "28" : "26"));
        } else if (r.is<Role::Quote>()) {
            // Indents are in twentieths of a point: 864 is 0.6 inch on each side.
            ppr.push(wel("ind").with_attr("w:left", "864").with_attr("w:right", "864"));
            rpr.push(wel("i"));
            rpr.push(w_val("color", "404040"));
        } else if (r.is<Role::Code>()) {
            ppr.push(wel("spacing").with_attr("w:after", "0"));
            rpr.push(wel("rFonts")
                         .with_attr("w:ascii", "Courier New")
                         .with_attr("w:hAnsi", "Courier New")
                         .with_attr("w:cs", "Courier New"));
            rpr.push(w_val("sz", "20"));
        }
    }
    if (!ppr.children.empty()) style.push(std::move(ppr));
    style.push(std::move(rpr));
    // Parsed before the element is moved into the tree, so that later lookups see the new style at
    // once.
    if (auto def = StyleDef::parse(style)) defs.push_back(std::move(*def));
    root.push(std::move(style));
    changed = true;
    return id;
}

}  // namespace kavrin_core::document::docx
