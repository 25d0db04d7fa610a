/*
 * Finds table rows or cells through the content controls and custom XML around them, and nests
 * elements back into such wrappers on writing. The lookup records each match with its chain of
 * wrappers, outermost first, and WrapBuilder takes those chains back. controls_of pulls stored
 * control shells out of a skeleton's properties, in the form ControlBuilder takes. Both builders
 * keep a stack of open wrappers: a push keeps the prefix it shares with the previous chain, closes
 * the rest and opens what is new. Wrappers still open reach the output only through finish().
 */
#include "core/document/docx/wrappers.h"

#include "core/document/docx/reader.h"

namespace kavrin_core::document::docx {

namespace {

using xml::Element;

Result<void> collect(const Element& element, std::string_view name, std::vector<const Element*>& around,
                     std::vector<Wrapped>& out) {
    // `around` doubles as the recursion depth, so deeply nested wrappers end in an error instead
    // of exhausting the stack.
    if (around.size() >= kMaxDepth) return fail(too_deep());
    for (const Element& child : element.elements()) {
        if (child.is(name)) {
            // Takes a copy of the current chain, since `around` goes on changing; the element
            // pointers stay valid only while the source tree does.
            out.push_back(Wrapped{&child, around});
        } else if (child.is("sdt") || child.is("customXml")) {
            // Custom XML, or a control lacking sdtContent, is searched directly.
            const Element* content = child.child("sdtContent");
            around.push_back(&child);
            KV_CHECK(collect(content ? *content : child, name, around, out));
            around.pop_back();
        }
    }
    return {};
}

}  // namespace

Result<std::vector<Wrapped>> wrapped_children(const Element& element, std::string_view name) {
    std::vector<Wrapped> out;
    std::vector<const Element*> around;
    KV_CHECK(collect(element, name, around, out));
    return out;
}

// Follows the last child of each nested control down to a paragraph. A block that is itself a
// paragraph gives null, as does an empty control.
const Element* page_closing_paragraph(const Element& block) {
    const Element* at = &block;
    for (std::size_t depth = 0; at && at->is("sdt") && depth < kMaxDepth; ++depth) {
        const Element* content = at->child("sdtContent");
        const Element* last = nullptr;
        if (content)
            for (const Element& c : content->elements()) last = &c;
        at = last;
    }
    if (at == &block || !at || !at->is("p")) return nullptr;
    // Its last run, past range marks, holds nothing but the page break.
    for (auto c = at->children.rbegin(); c != at->children.rend(); ++c) {
        const Element* e = c->element();
        // Properties, range marks and non-element nodes are skipped, so the first element left,
        // seen from the end, decides the result.
        if (!e || e->is("pPr") || e->is("bookmarkStart") || e->is("bookmarkEnd") || e->is("proofErr")) continue;
        if (!e->is("r")) return nullptr;
        const Element* only = nullptr;
        for (const Element& part : e->elements()) {
            if (part.is("rPr")) continue;
            // A second element beside the break means the run holds more than the break.
            if (only) return nullptr;
            only = &part;
        }
        const auto type = only && only->is("br") ? only->attr("type") : std::nullopt;
        return type && *type == "page" ? at : nullptr;
    }
    return nullptr;
}

Element* page_closing_paragraph(Element& block) {
    return const_cast<Element*>(page_closing_paragraph(static_cast<const Element&>(block)));
}

Element& WrapBuilder::target() {
    if (open_.empty()) return into_;
    return open_.back().direct ? open_.back().shell : open_.back().content;
}

void WrapBuilder::close_to(std::size_t depth) {
    while (open_.size() > depth) {
        // Popped before target() is called, so that the finished wrapper lands in its parent, or
        // in `into_` when none is left.
        Open done = std::move(open_.back());
        open_.pop_back();
        if (!done.direct) done.shell.push(std::move(done.content));
        target().push(std::move(done.shell));
    }
}

// With A and B open, pushing a child whose chain is A, C gives same = 1: B is closed into A, C is
// opened inside A, and the child goes into C.
void WrapBuilder::push(Element child, const std::vector<const Element*>& around) {
    std::size_t same = 0;
    while (same < open_.size() && same < around.size() && open_[same].source == around[same]) ++same;
    close_to(same);
    for (std::size_t k = same; k < around.size(); ++k) {
        const Element& source = *around[k];
        Open open{&source, source.shallow(), Element{}, !source.is("sdt")};
        for (const Element& c : source.elements()) {
            // Only property elements are copied from the source; the rows or cells arrive through
            // later pushes, so copying them here would duplicate them.
            if (c.is("sdtPr") || c.is("sdtEndPr") || c.is("customXmlPr")) open.shell.push(c);
            else if (c.is("sdtContent")) open.content = c.shallow();
        }
        if (!open.direct && open.content.name.empty()) {
            // Keeps the source's prefix: "w:sdt" has its colon at 1, giving "w:sdtContent".
            const std::size_t colon = source.name.find(':');
            open.content = Element(colon == std::string::npos ? "sdtContent" : source.name.substr(0, colon + 1) + "sdtContent");
        }
        open_.push_back(std::move(open));
    }
    target().push(std::move(child));
}

std::optional<Controlled> controls_of(const Boxed<Native>& skeleton, std::string_view props) {
    // A cheap text search spares parsing markup that cannot hold a control.
    if (!skeleton || skeleton->format != DocFormat::Docx || skeleton->markup.find("sdt") == std::string::npos)
        return std::nullopt;
    auto root = xml::parse(skeleton->markup);
    if (!root) return std::nullopt;
    Element* pr = nullptr;
    for (Element& c : root->elements_mut()) {
        if (c.is(props)) {
            pr = &c;
            break;
        }
    }
    if (!pr) return std::nullopt;
    Controlled out;
    std::erase_if(pr->children, [&](xml::Node& n) {
        Element* e = n.element();
        if (!e || !e->is("sdt")) return false;
        // A drop in the attribute count shows that the mark was there; it is removed before the
        // shell is kept, so it cannot reach the output.
        const std::size_t marks = e->attrs.size();
        std::erase_if(e->attrs, [](const auto& a) { return a.first == kClosingBreakMark; });
        out.shells.push_back(std::move(*e));
        // Counts shells up to and including the marked one: with the mark on the second of three,
        // closing_break is 2.
        if (out.shells.back().attrs.size() != marks) out.closing_break = out.shells.size();
        return true;
    });
    if (out.shells.empty()) return std::nullopt;
    out.rest = *skeleton;
    out.rest.markup = root->to_xml();
    return out;
}

// The pointer refers into vectors that later pushes and finish() change, so use it before the next
// call.
Element* ControlBuilder::last() {
    // Every push ends in the innermost open control's content.
    if (!open_.empty()) return open_.back().content.children.empty() ? nullptr : open_.back().content.children.back().element();
    return out_.empty() ? nullptr : &out_.back();
}

void ControlBuilder::append(Element element) {
    if (open_.empty()) out_.push_back(std::move(element));
    else open_.back().content.push(std::move(element));
}

void ControlBuilder::close_to(std::size_t depth) {
    while (open_.size() > depth) {
        Open done = std::move(open_.back());
        open_.pop_back();
        done.shell.push(std::move(done.content));
        append(std::move(done.shell));
    }
}

void ControlBuilder::push(Element element, const std::vector<Element>& shells) {
    std::vector<std::string> keys;
    keys.reserve(shells.size());
    // Keys are taken before any content is added, so an open control still compares equal to the
    // next element's shell.
    for (const Element& s : shells) keys.push_back(s.to_xml());
    std::size_t same = 0;
    while (same < open_.size() && same < keys.size() && open_[same].key == keys[same]) ++same;
    close_to(same);
    for (std::size_t k = same; k < shells.size(); ++k) {
        const std::size_t colon = shells[k].name.find(':');
        Element content(colon == std::string::npos ? std::string("sdtContent") : shells[k].name.substr(0, colon + 1) + "sdtContent");
        open_.push_back(Open{std::move(keys[k]), shells[k], std::move(content)});
    }
    append(std::move(element));
}

}  // namespace kavrin_core::document::docx
