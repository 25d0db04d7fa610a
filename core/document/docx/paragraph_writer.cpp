// Paragraphs: kept block elements passed through, the kept paragraph skeleton
// with its range markers, and the inline wrappers (hyperlinks, simple fields,
// tracked changes) shared by neighbouring runs.
#include <algorithm>

#include <fmt/format.h>

#include "core/document/docx/order.h"
#include "core/document/docx/writer.h"
#include "core/document/numbers.h"
#include "core/document/package/media.h"
#include "core/utf8.h"

namespace kavrin_core::document::docx {

namespace {

using xml::Element;
using xml::Node;

// Local names, without prefix, of the start and end marks of ranges; passes_through lets one
// standing alone between blocks through as it is.
constexpr std::string_view kMarkers[] = {"bookmarkStart",      "bookmarkEnd",      "commentRangeStart",
                                         "commentRangeEnd",    "permStart",        "permEnd",
                                         "moveFromRangeStart", "moveFromRangeEnd", "moveToRangeStart",
                                         "moveToRangeEnd"};

bool is_marker(std::string_view local) {
    return std::find(std::begin(kMarkers), std::end(kMarkers), local) != std::end(kMarkers);
}

// A kept block element that stands for the whole paragraph.
bool passes_through(const Element& root) {
    std::string_view name = root.local();
    if (name == "altChunk" || name == "tbl") return true;
    if (name != "r") {
        // A content control keeps its blocks in sdtContent, other wrappers hold them directly. One
        // direct p or tbl child makes the element a block; a wrapper around runs only is left to
        // be written as a paragraph.
        const Element* look = root.child("sdtContent");
        if (!look) look = &root;
        for (const Element& c : look->elements()) {
            if (c.is("p") || c.is("tbl")) return true;
        }
    }
    return is_marker(name);
}

// Children are ignored but every attribute counts, so two w:ins with different ids stay two
// wrappers.
bool same_head(const Element& a, const Element& b) { return a.name == b.name && a.attrs == b.attrs; }

// Gives the outermost match, or chain.size() when there is none, so callers test the result
// against the size.
std::size_t find_local(const std::vector<Element>& chain, std::string_view local) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (chain[i].is(local)) return i;
    }
    return chain.size();
}

void remove_attrs_named(Element& e, std::string_view local) { remove_attrs(e, {local}); }

std::string_view field_instruction(Field f) { return f == Field::Page ? " PAGE " : " NUMPAGES "; }

// The byte a character offset of a run's text starts at.
std::size_t byte_at(std::string_view text, std::size_t chars) {
    // Counts whole UTF-8 characters, so a cut does not split one: in "éa" offset 1 is byte 2. An
    // offset past the end gives the end of the text.
    std::size_t pos = 0;
    for (; chars > 0 && pos < text.size(); --chars) utf8::next(text, pos);
    return pos;
}

// Closes open wrappers down to `depth`, innermost first.
void close_to(std::vector<Element>& stack, std::vector<Node>& top, std::size_t depth) {
    while (stack.size() > depth) xml::close(stack, top);
}

}  // namespace

// Splits the kept skeleton into properties and marks before, inside and after the text, cuts runs
// where a mark falls within them, then writes each run under the wrappers it shares with the run
// before. A paragraph that is one kept block comes back as that block, so the result need not be a
// w:p.
Result<Element> Writer::paragraph(const Paragraph& para) {
    if (para.runs.size() == 1 && in_source) {
        if (auto kept = package::parse_native(para.runs[0].native, DocFormat::Docx, true)) {
            if (passes_through(*kept)) {
                // A block passed through ends the list under way, as a paragraph without a list
                // does in apply_list.
                lists.reset();
                return std::move(*kept);
            }
        }
    }

    std::optional<Element> source_props;
    std::vector<Element> before, after;
    // Marks inside the text, at their character offsets: the empty runs before them count the characters.
    std::vector<std::pair<std::size_t, Element>> inside;
    if (auto skeleton = package::parse_native(para.native, DocFormat::Docx, in_source)) {
        bool seen_run = false;
        std::size_t at = 0;
        for (Element& c : skeleton->elements_mut()) {
            if (c.is("pPr")) {
                // The first pPr wins; a later one is dropped.
                if (!source_props) source_props = std::move(c);
                continue;
            }
            if (c.name == "w:r" && c.children.empty()) {  // stands for the runs
                // An empty run with a character count moves the offset on; one without it ends the
                // counting, and what follows goes to `after`. So bookmarkStart, a run of 5,
                // bookmarkEnd, a plain run, commentRangeEnd give one mark before, one inside at 5
                // and one after.
                if (const auto n = c.attr(package::kPlaceholderChars); n && !seen_run)
                    at += static_cast<std::size_t>(parse_unsigned(*n, 1u << 30).value_or(0));
                else
                    seen_run = true;
                continue;
            }
            if (seen_run) after.push_back(std::move(c));
            else if (at == 0) before.push_back(std::move(c));
            else inside.emplace_back(at, std::move(c));
        }
    }
    // A text run a mark stands inside is written in pieces, the mark between them.
    std::vector<Run> cut;
    if (!inside.empty()) {
        std::size_t pos = 0, next = 0;
        for (const Run& r : para.runs) {
            const std::size_t len = r.char_len();
            Run rest = r;
            std::size_t start = pos;
            // Marks at 4 and 7 in a run of ten characters cut it into pieces of 4, 3 and 3. Atomic
            // runs are not cut.
            while (!r.is_atomic() && next < inside.size() && inside[next].first < pos + len) {
                const std::size_t at = inside[next++].first;
                // A mark at the edge of a piece, or a second one at the same offset, needs no
                // further cut.
                if (at <= start) continue;
                const std::size_t bytes = byte_at(rest.text, at - start);
                // Each piece starts as a copy of the run, so style, properties and change go with
                // both parts.
                Run head = rest;
                head.text = rest.text.substr(0, bytes);
                rest.text.erase(0, bytes);
                cut.push_back(std::move(head));
                start = at;
            }
            cut.push_back(std::move(rest));
            // Marks up to the run's end are passed over here, also those within an atomic run:
            // they are placed before the next run.
            pos += len;
            while (next < inside.size() && inside[next].first <= pos) ++next;
        }
    }
    const std::vector<Run>& runs = inside.empty() ? para.runs : cut;

    Element ppr = paragraph_properties(std::move(source_props), para.format);
    Element p("w:p");
    // The schema wants pPr as the first child; one left without children is not written.
    if (!ppr.children.empty()) p.push(std::move(ppr));
    for (Element& m : before) p.push(std::move(m));

    std::vector<Element> stack;
    std::vector<Node> top;
    ObjectSpacing spacing;
    std::size_t pos = 0, next_mark = 0;
    std::size_t runs_markup = std::string::npos;  // in `top`: the markup of the runs just written
    for (const Run& r : runs) {
        // The marks at this place, inside the wrappers still open (a link, a tracked change) as the file may have them.
        for (; next_mark < inside.size() && inside[next_mark].first <= pos; ++next_mark)
            xml::push_into(stack, top, std::move(inside[next_mark].second));
        // Moved on only after the marks were placed: until here pos counts the text before this
        // run, so a mark at 4 follows the piece that ends at 4.
        pos += r.char_len();
        std::vector<Element> chain;
        std::optional<Element> run_props;
        if (auto kept = package::parse_native(r.properties, DocFormat::Docx, in_source)) {
            // The kept properties are the run inside its source wrappers, such as hyperlink, then
            // ins, then r. Each level above the r gives its head to the chain, outermost first,
            // and the r gives its rPr.
            const Element* current = &*kept;
            while (current) {
                if (current->is("r")) {
                    if (const Element* rpr = current->child("rPr")) run_props = *rpr;
                    break;
                }
                chain.push_back(wrapper_head(*current));
                const Element* next = nullptr;
                for (const Element& c : current->elements()) {
                    // Children named like sdtPr describe the wrapper; the way down to the run is
                    // the first child that is not one of them.
                    if (c.local().size() < 2 || !c.local().ends_with("Pr")) {
                        next = &c;
                        break;
                    }
                }
                current = next;
            }
        }

        // Hyperlink.
        LinkChange link = LinkChange::None;
        std::size_t h = find_local(chain, "hyperlink");
        if (h < chain.size() && r.style->link) {
            // The target comes from the model, so the old id goes first; the wrapper's other
            // attributes stay.
            remove_attrs_named(chain[h], "id");
            chain[h].set_attr("r:id", current_rels().link(r.style->link->view()));
        } else if (h < chain.size()) {
            // With no link in the model the wrapper goes only when it points nowhere; one with an
            // id, anchor or docLocation stays.
            if (!chain[h].attr("id") && !chain[h].attr("anchor") && !chain[h].attr("docLocation")) {
                chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(h));
                link = LinkChange::Dropped;
            }
        } else if (r.style->link) {
            Element head = Element("w:hyperlink").with_attr("r:id", current_rels().link(r.style->link->view()));
            chain.insert(chain.begin(), std::move(head));
            link = LinkChange::Added;
        }

        // Simple field.
        if (r.field) {
            std::string_view instr = field_instruction(*r.field);
            std::size_t f = find_local(chain, "fldSimple");
            if (f < chain.size()) {
                auto current = chain[f].attr("instr");
                // An instruction that already means this field is kept as written, with its
                // switches.
                if (!(current && field_kind(*current) == r.field)) {
                    remove_attrs_named(chain[f], "instr");
                    chain[f].set_attr("w:instr", instr);
                }
            } else {
                // A new field stands just outside the first ins or del: hyperlink, ins becomes
                // hyperlink, fldSimple, ins. Without either it is innermost.
                std::size_t at = chain.size();
                for (std::size_t i = 0; i < chain.size(); ++i) {
                    if (chain[i].is("ins") || chain[i].is("del")) {
                        at = i;
                        break;
                    }
                }
                chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(at),
                             Element("w:fldSimple").with_attr("w:instr", instr));
            }
        }

        // Has to follow the link and field steps: a new revision wrapper is appended and so stands
        // inside both.
        apply_revision(chain, r);

        // Wrappers shared with the previous run.
        std::size_t comparable = r.field ? find_local(chain, "fldSimple") : chain.size();
        // k counts the equal heads from the outermost in. With hyperlink, ins open and hyperlink,
        // del wanted it is 1: the ins closes and a del opens in the same link. For a field the
        // count stops before its fldSimple, so neighbouring fields each get their own.
        std::size_t k = 0;
        while (k < comparable && k < stack.size() && same_head(chain[k], stack[k])) ++k;
        close_to(stack, top, k);
        for (std::size_t i = k; i < chain.size(); ++i) stack.push_back(std::move(chain[i]));

        // Text under w:del is w:delText, not w:t, so run() is told whether a del is open at any
        // depth.
        bool deleted = std::any_of(stack.begin(), stack.end(), [](const Element& e) { return e.is("del"); });
        std::vector<Element> written = run(r, std::move(run_props), deleted, link, spacing);
        // Text runs outside any wrapper, with nothing kept from the source, are written out as
        // markup at once: a paragraph of millions of runs holds no tree of them.
        if (stack.empty() && !r.is_atomic() && !r.properties && !r.change && !r.style->link) {
            // The markup node is reused only while it is the last in `top`; a mark or wrapper
            // after it starts a new one, which keeps the order. The empty test comes first because
            // size() - 1 would wrap round to npos, the value runs_markup starts with.
            if (top.empty() || runs_markup != top.size() - 1) {
                top.emplace_back(xml::Raw{});
                runs_markup = top.size() - 1;
            }
            std::string& markup = std::get<xml::Raw>(top.back().value).value;
            for (const Element& e : written) e.write(markup);
            continue;
        }
        for (Element& e : written) xml::push_into(stack, top, std::move(e));
    }
    close_to(stack, top, 0);
    for (Node& n : top) p.children.push_back(std::move(n));
    // Marks the text fell short of (it was cut shorter outside the editor's reach) close it.
    for (; next_mark < inside.size(); ++next_mark) p.push(std::move(inside[next_mark].second));
    for (Element& m : after) p.push(std::move(m));
    return p;
}

// Brings the innermost revision wrapper of the chain in line with the run's change: removes it,
// renames it or adds one. Wrappers further out are left alone.
void Writer::apply_revision(std::vector<Element>& chain, const Run& r) {
    std::size_t c = chain.size();
    for (std::size_t i = chain.size(); i-- > 0;) {
        if (chain[i].is("ins") || chain[i].is("del") || chain[i].is("moveTo") || chain[i].is("moveFrom")) {
            c = i;
            break;
        }
    }
    if (!r.change) {
        if (c < chain.size()) chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(c));
        return;
    }
    std::string_view wanted = r.change->kind == RevisionKind::Insertion ? "ins" : "del";
    std::string author = r.change->author ? std::string(r.change->author->view()) : std::string();
    if (c < chain.size()) {
        Element& e = chain[c];
        // A moveTo already says insertion and a moveFrom deletion, so a matching move keeps its
        // name.
        std::string_view move = wanted == "ins" ? "moveTo" : "moveFrom";
        if (e.local() != wanted && e.local() != move) e.name = fmt::format("w:{}", wanted);
        // Only a different author is written over; the wrapper's id and other attributes stay.
        if (attr_or(e, "author") != author) {
            remove_attrs_named(e, "author");
            e.set_attr("w:author", author);
        }
        return;
    }
    Element e(fmt::format("w:{}", wanted));
    e.set_attr("w:id", fmt::format("{}", next_change_id));
    next_change_id = saturating_next(next_change_id);
    // Written even when empty, as the schema requires an author.
    e.set_attr("w:author", author);
    chain.push_back(std::move(e));
}

Result<std::vector<Element>> Writer::paragraph_elements(const std::vector<Paragraph>& paragraphs) {
    std::vector<Element> out;
    out.reserve(paragraphs.size() + 1);
    for (const Paragraph& p : paragraphs) out.push_back(KV_TRY(paragraph(p)));
    // Ends the blocks with a paragraph, as a table cell must; an empty list gives one empty w:p.
    // The extra place reserved above is for it.
    if (out.empty() || !out.back().is("p")) out.push_back(Element("w:p"));
    return out;
}

}  // namespace kavrin_core::document::docx
