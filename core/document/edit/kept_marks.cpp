#include "core/document/edit/kept_marks.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/document/numbers.h"
#include "core/document/package/media.h"
#include "core/document/rtf/rtf.h"
#include "core/document/xml/tree.h"

namespace kavrin_core::document::edit {

namespace {

using xml::Element;

// A range mark at a character offset of its paragraph's text.
struct Mark {
    std::size_t at = 0;
    bool start = true;               // it opens a range (RTF tells, and only there it matters)
    bool range = true;               // false: a DOCX page break run the skeleton keeps in place
    std::optional<Element> element;  // DOCX, ODT
    std::string name;                // RTF: the bookmark's name; HTML: the id attribute as written
};

// Kept markup taken apart: what describes the paragraph, and its marks.
struct Kept {
    DocFormat format = DocFormat::Docx;
    Element shell;                   // DOCX: w:p with its pPr; ODT: the paragraph with its list and sections
    std::string head;                // RTF: the lines before the bookmarks; HTML: the attributes but the id
    std::optional<Element> section;  // DOCX: the w:sectPr the paragraph closes, out of its pPr
    std::vector<Mark> marks;

    bool moves_anything() const { return !marks.empty() || section; }
};

constexpr std::string_view kDocxRuns = "w:r";  // the empty run standing for the text in a DOCX skeleton
constexpr std::string_view kOdtRuns = "text:span";

std::optional<Kept> decode_docx(const Native& n, std::size_t length) {
    auto root = xml::parse(n.markup);
    if (!root || !root->is("p")) return std::nullopt;
    Kept k;
    k.shell = root->shallow();
    bool after = false;
    std::size_t at = 0;  // the characters the counted empty runs passed
    for (xml::Node& node : root->children) {
        Element* e = node.element();
        if (!e) continue;
        if (e->name == kDocxRuns && e->children.empty() && e->attr(package::kPlaceholderChars)) {
            const auto n = parse_unsigned(*e->attr(package::kPlaceholderChars), length);
            at = std::min(at + static_cast<std::size_t>(n.value_or(0)), length);
            continue;
        }
        if (e->is("pPr")) {
            for (auto it = e->children.begin(); it != e->children.end(); ++it) {
                if (const Element* c = it->element(); c && c->is("sectPr")) {
                    k.section = *c;
                    e->children.erase(it);
                    break;
                }
            }
            k.shell.push(std::move(*e));
        } else if (e->name == kDocxRuns && e->children.empty()) {
            after = true;
        } else {
            const bool start = !e->local().ends_with("End");
            const bool range = !e->is("r");
            k.marks.push_back(Mark{after ? length : at, start, range, std::move(*e), {}});
        }
    }
    return k;
}

std::optional<Kept> decode_odt(const Native& n, std::size_t length) {
    auto root = xml::parse(n.markup);
    if (!root || !(root->is("p") || root->is("h"))) return std::nullopt;
    Kept k;
    k.format = DocFormat::Odt;
    k.shell = root->shallow();
    bool after = false;
    for (xml::Node& node : root->children) {
        Element* e = node.element();
        if (!e) continue;
        if (e->name == "text:list" || e->name == "text:section") {
            k.shell.push(std::move(*e));
        } else if (e->name == kOdtRuns) {
            after = true;
        } else {
            const bool start = !e->local().ends_with("-end");
            k.marks.push_back(Mark{after ? length : 0, start, true, std::move(*e), {}});
        }
    }
    return k;
}

// The lines of the RTF reader's bookmark list (see rtf::kRtfMarks): "b" and "a"
// before and after the text, "m" at an offset that holds while the text is as
// long as its "l" line says; else such a mark counts as before (a start) or
// after (an end) the text, as the writer places it.
std::optional<Kept> decode_rtf(const Native& n, std::size_t length) {
    std::string_view markup = n.markup;
    std::size_t at = markup.starts_with(rtf::kRtfMarks) ? 0 : markup.find(fmt::format("\n{}", rtf::kRtfMarks));
    Kept k;
    k.format = DocFormat::Rtf;
    if (at == std::string_view::npos) {
        k.head = markup;
        return k;
    }
    if (at > 0) ++at;
    k.head = markup.substr(0, at);
    std::vector<std::string_view> lines;
    for (std::string_view rest = markup.substr(at + rtf::kRtfMarks.size()); !rest.empty();) {
        const std::size_t nl = rest.find('\n');
        lines.push_back(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    }
    std::optional<std::uint64_t> said;
    for (std::string_view line : lines)
        if (line.starts_with('l')) said = parse_unsigned(line.substr(1), std::numeric_limits<std::uint32_t>::max());
    const bool placed = said && *said == length;
    for (std::string_view line : lines) {
        if (line.size() < 3 || (line[0] != 'b' && line[0] != 'a' && line[0] != 'm')) continue;
        Mark m;
        m.start = line[1] == 's';
        m.name = line.substr(2);
        if (line[0] == 'a') m.at = length;
        if (line[0] == 'm') {
            const std::size_t space = m.name.find(' ');
            if (space == std::string::npos) continue;
            const auto offset = parse_unsigned(std::string_view(m.name).substr(0, space), length);
            m.at = placed && offset ? static_cast<std::size_t>(*offset) : (m.start ? 0 : length);
            m.name.erase(0, space + 1);
        }
        k.marks.push_back(std::move(m));
    }
    return k;
}

// An HTML paragraph keeps its element's attributes; its id is a mark at its start.
std::optional<Kept> decode_html(const Native& n) {
    Kept k;
    k.format = DocFormat::Html;
    k.head = n.markup;
    const std::size_t at = k.head.find(" id=\"");
    if (at == std::string::npos) return k;
    const std::size_t close = k.head.find('"', at + 5);
    if (close == std::string::npos) return k;
    k.marks.push_back(Mark{0, true, true, std::nullopt, k.head.substr(at, close + 1 - at)});
    k.head.erase(at, close + 1 - at);
    return k;
}

// A look at the text before parsing it: most paragraphs keep properties alone.
bool may_hold_marks(const Native& n) {
    auto has = [&](std::string_view s) { return n.markup.find(s) != std::string::npos; };
    switch (n.format) {
        case DocFormat::Docx:
            return has("Start") || has("End") || has("sectPr") || has("<w:r>") || has("<w:r ") || has("<w:r/>");
        case DocFormat::Odt: return has("mark");
        case DocFormat::Rtf: return has(rtf::kRtfMarks);
        case DocFormat::Html: return has(" id=\"");
        default: return false;
    }
}

// `all`: taken apart even when it holds no marks, for marks to join it.
std::optional<Kept> decode(const Native& n, std::size_t length, bool all = false) {
    if (!all && !may_hold_marks(n)) return std::nullopt;
    switch (n.format) {
        case DocFormat::Docx: return decode_docx(n, length);
        case DocFormat::Odt: return decode_odt(n, length);
        case DocFormat::Rtf: return decode_rtf(n, length);
        case DocFormat::Html: return decode_html(n);
        default: return std::nullopt;
    }
}

// An empty markup of the format, for a paragraph that kept none taking marks.
Kept empty_of(DocFormat format) {
    Kept k;
    k.format = format;
    k.shell = Element(format == DocFormat::Odt ? "text:p" : "w:p");
    return k;
}

// The marks in place round the run standing for the text; with no text, all
// before it. `counted`: a mark inside the text stands after empty runs
// counting the characters before it (DOCX); else it goes after the text.
void put_marks(Element& target, std::vector<Mark>& marks, std::string_view runs, std::size_t length,
               bool counted = false) {
    bool after = false;
    std::size_t at = 0;
    for (Mark& m : marks) {
        if (counted && m.at > at && m.at < length) {
            target.push(Element(runs).with_attr(package::kPlaceholderChars, std::to_string(m.at - at)));
            at = m.at;
        } else if (length > 0 && m.at > 0 && !after && (!counted || m.at >= length)) {
            target.push(Element(runs));
            after = true;
        }
        target.push(std::move(*m.element));
    }
}

Boxed<Native> encode(Kept k, std::size_t length) {
    std::ranges::stable_sort(k.marks, {}, &Mark::at);
    switch (k.format) {
        case DocFormat::Docx: {
            Element p = std::move(k.shell);
            if (k.section) {
                Element* ppr = p.child_mut("pPr");
                if (!ppr) {
                    p.children.insert(p.children.begin(), Element("w:pPr"));
                    ppr = p.child_mut("pPr");
                }
                ppr->push(std::move(*k.section));  // the writer puts pPr's children in schema order
            }
            put_marks(p, k.marks, kDocxRuns, length, true);
            if (p.children.empty()) return std::nullopt;
            return Native{p.to_xml(), {}, DocFormat::Docx};
        }
        case DocFormat::Odt: {
            Element p = std::move(k.shell);
            put_marks(p, k.marks, kOdtRuns, length);
            return Native{p.to_xml(), {}, DocFormat::Odt};
        }
        case DocFormat::Rtf: {
            std::string out = std::move(k.head);
            if (!k.marks.empty()) out += rtf::kRtfMarks;
            bool inside = false;
            for (const Mark& m : k.marks) {
                const char kind = m.start ? 's' : 'e';
                if (m.at == 0) {
                    out += fmt::format("b{}{}\n", kind, m.name);
                } else if (m.at >= length) {
                    out += fmt::format("a{}{}\n", kind, m.name);
                } else {
                    out += fmt::format("m{}{} {}\n", kind, m.at, m.name);
                    inside = true;
                }
            }
            if (inside) out += fmt::format("l{}\n", length);
            if (out.empty()) return std::nullopt;
            return Native{std::move(out), {}, DocFormat::Rtf};
        }
        default: {
            // One element has one id: the first mark's.
            std::string out = k.marks.empty() ? std::string() : k.marks.front().name;
            out += k.head;
            if (out.empty()) return std::nullopt;
            return Native{std::move(out), {}, k.format};
        }
    }
}

}  // namespace

KeptHalves split_kept(const Boxed<Native>& kept, std::size_t offset, std::size_t length) {
    if (!kept) return {};
    std::optional<Kept> k = decode(*kept, length);
    if (!k || !k->moves_anything()) return {kept, kept};
    offset = std::min(offset, length);
    Kept head{k->format, k->shell, k->head, std::nullopt, {}};
    Kept tail{k->format, std::move(k->shell), std::move(k->head), std::move(k->section), {}};
    for (Mark& m : k->marks) {
        bool to_tail = m.at > offset;
        if (m.at == offset) {
            if (offset == 0 && length > 0) to_tail = true;
            else if (offset == length) to_tail = false;
            else to_tail = m.start;
        }
        if (to_tail) {
            m.at -= offset;
            tail.marks.push_back(std::move(m));
        } else {
            head.marks.push_back(std::move(m));
        }
    }
    return {encode(std::move(head), offset), encode(std::move(tail), length - offset)};
}

Boxed<Native> join_kept(std::span<const KeptPart> parts) {
    if (parts.empty()) return std::nullopt;
    const KeptPart& first = parts.front();
    // Taken apart only once some later part has marks to bring.
    std::optional<Kept> joined;
    bool failed = false;
    std::size_t at = first.length;
    for (const KeptPart& part : parts.subspan(1)) {
        const std::size_t offset = at;
        at += part.length;
        if (failed || !*part.kept) continue;
        std::optional<Kept> b = decode(**part.kept, part.length);
        if (!b || !b->moves_anything()) continue;
        if (!joined) {
            joined = *first.kept ? decode(**first.kept, first.length, true) : empty_of(b->format);
            if (!joined) {
                failed = true;
                continue;
            }
        }
        if (joined->format != b->format) continue;
        for (Mark& m : b->marks) {
            m.at += offset;
            joined->marks.push_back(std::move(m));
        }
        // The joined paragraph ends where this part did, and so closes its section.
        if (b->section) joined->section = std::move(b->section);
    }
    if (!joined) return *first.kept;
    return encode(std::move(*joined), at);
}

Boxed<Native> join_kept(const Boxed<Native>& first, std::size_t first_length, const Boxed<Native>& second,
                        std::size_t second_length) {
    const KeptPart parts[] = {{&first, first_length}, {&second, second_length}};
    return join_kept(parts);
}

namespace {

// The markup taken apart when a mark stands inside the text, which an edit there moves.
std::optional<Kept> inner_marks(const Boxed<Native>& kept, std::size_t length) {
    if (!kept || length == 0) return std::nullopt;
    std::optional<Kept> k = decode(*kept, length);
    if (!k || std::ranges::none_of(k->marks, [&](const Mark& m) { return m.at > 0 && m.at < length; }))
        return std::nullopt;
    return k;
}

}  // namespace

Boxed<Native> insert_kept(const Boxed<Native>& kept, std::size_t offset, std::size_t inserted, std::size_t length) {
    std::optional<Kept> k = inserted == 0 ? std::nullopt : inner_marks(kept, length);
    if (!k) return kept;
    for (Mark& m : k->marks) {
        if (m.at == 0) continue;
        if (m.at >= length || m.at > offset || (m.at == offset && m.start)) m.at += inserted;
    }
    return encode(std::move(*k), length + inserted);
}

Boxed<Native> erase_kept(const Boxed<Native>& kept, std::size_t from, std::size_t to, std::size_t length) {
    to = std::min(to, length);
    std::optional<Kept> k = from >= to ? std::nullopt : inner_marks(kept, length);
    if (!k) return kept;
    const std::size_t gone = to - from;
    for (Mark& m : k->marks) {
        if (m.at == 0) continue;
        if (m.at >= length || m.at > to) m.at -= gone;
        else if (m.at > from) m.at = from;
    }
    return encode(std::move(*k), length - gone);
}

bool holds_marks(const Boxed<Native>& kept) {
    if (!kept) return false;
    const std::optional<Kept> k = decode(*kept, 0);
    return k && k->moves_anything();
}

Boxed<Native> without_marks(const Boxed<Native>& kept, std::size_t length) {
    if (!kept) return kept;
    std::optional<Kept> k = decode(*kept, length);
    if (!k || std::ranges::none_of(k->marks, &Mark::range)) return kept;
    std::erase_if(k->marks, [](const Mark& m) { return m.range; });
    return encode(std::move(*k), length);
}

}  // namespace kavrin_core::document::edit
