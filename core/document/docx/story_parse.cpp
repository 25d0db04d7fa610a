// Story parts parsed with runs of the same formatting folded together as they close: a
// paragraph of millions of one-letter runs becomes one run in the tree, at the cost of its text.
#include <algorithm>

#include "core/document/docx/reader.h"

namespace kavrin_core::document::docx {

namespace {

using xml::Element;

// Where the reader takes runs one after another into the same paragraph.
constexpr std::string_view kInline[] = {"p", "hyperlink", "ins", "moveTo", "smartTag", "customXml", "dir", "bdo"};

// The run's one w:t when it holds nothing else but its properties first: the text the reader
// would append to the run before it, when their properties are the same.
Element* lone_text(Element& run) {
    std::size_t at = 0;
    const auto& kids = run.children;
    if (at < kids.size() && kids[at].element() && kids[at].element()->is("rPr")) ++at;
    if (at + 1 != kids.size()) return nullptr;
    Element* t = run.children[at].element();
    if (!t || !t->is("t")) return nullptr;
    if (!std::ranges::all_of(t->children, [](const xml::Node& n) { return n.text() != nullptr; })) return nullptr;
    return t;
}

const Element* properties_of(const Element& run) {
    const xml::Element* first = run.children.empty() ? nullptr : run.children.front().element();
    return first && first->is("rPr") ? first : nullptr;
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Text at the element's edges that a consumer drops unless xml:space keeps it.
bool edge_space(const Element& t) {
    if (t.children.empty()) return false;
    const std::string& first = t.children.front().text()->value;
    const std::string& last = t.children.back().text()->value;
    return (!first.empty() && is_xml_space(first.front())) || (!last.empty() && is_xml_space(last.back()));
}

bool fold_like_run(Element& parent, Element& done) {
    if (!done.is("r") || parent.children.empty()) return false;
    if (std::ranges::find(kInline, parent.local()) == std::end(kInline)) return false;
    Element* last = parent.children.back().element();
    if (!last || !last->is("r")) return false;
    Element* into = lone_text(*last);
    Element* from = into ? lone_text(done) : nullptr;
    if (!from) return false;
    // Kept markup (a text box, a kept block) is written back as folded: spaces at the edge of
    // either text stay only under the same xml:space.
    if (into->attrs != from->attrs) return false;
    if (into->qattr("xml:space") != "preserve" && (edge_space(*into) || edge_space(*from))) return false;
    const Element* a = properties_of(*last);
    const Element* b = properties_of(done);
    if ((a == nullptr) != (b == nullptr) || (a && !(*a == *b))) return false;
    for (xml::Node& n : from->children) {
        std::string& text = n.text()->value;
        if (!into->children.empty() && into->children.back().text()) into->children.back().text()->value += text;
        else into->children.emplace_back(xml::Text{std::move(text)});
    }
    return true;
}

}  // namespace

Result<Element> parse_story(const Bytes& bytes) {
    return xml::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), fold_like_run);
}

}  // namespace kavrin_core::document::docx
