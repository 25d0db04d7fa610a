// Story parts parsed with runs of the same formatting folded together as they close: a
// paragraph of millions of one-letter runs becomes one run in the tree, at the cost of its text.
#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>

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

// Distinct properties past this many, or properties of more elements, stay in the tree where
// the parser counts them: what the table keeps is not counted.
constexpr std::size_t kMaxTakenProps = 4096;
constexpr std::size_t kMaxPropsElements = 64;

// Whether the element holds at most `most` elements, itself included.
bool at_most(const Element& e, std::size_t most) {
    std::vector<const Element*> stack{&e};
    std::size_t seen = 0;
    while (!stack.empty()) {
        const Element* at = stack.back();
        stack.pop_back();
        if (++seen > most) return false;
        for (const Element& c : at->elements()) stack.push_back(&c);
    }
    return true;
}

// Takes the plain runs of the body's own paragraphs into a TakenRuns as they close.
class Taker {
public:
    explicit Taker(TakenRuns& taken) : taken_(taken) {}

    bool operator()(std::span<Element> open, Element& done) {
        const bool in_body_paragraph = open.size() == 3 && open[0].is("document") && open[1].is("body") && open[2].is("p");
        if (!in_body_paragraph) {
            if (open.size() == 2 && done.is("p")) open_fields_ = 0;
            return !open.empty() && fold_like_run(open.back(), done);
        }
        if (!done.is("r")) return false;
        // A complex field is read by looking ahead over its runs: they all stay in the tree.
        for (const Element& c : done.elements()) {
            if (!c.is("fldChar")) continue;
            const auto type = c.attr("fldCharType");
            if (type == "begin") ++open_fields_;
            else if (type == "end" && open_fields_ > 0) --open_fields_;
        }
        Element* t = lone_text(done);
        if (open_fields_ > 0 || !t) return fold_like_run(open.back(), done);
        const Element* rpr = properties_of(done);
        const std::optional<std::uint32_t> props = rpr ? number_of(*rpr) : TakenRuns::kNone;
        if (!props) return fold_like_run(open.back(), done);

        std::size_t length = 0;
        for (const xml::Node& n : t->children) length += n.text()->value.size();
        if (taken_.text.size() + length > std::numeric_limits<std::uint32_t>::max()) return fold_like_run(open.back(), done);
        if (length == 0) return true;  // read as no run at all
        const std::size_t from = taken_.text.size();
        // A paragraph of one long text is not held twice.
        if (from == 0 && t->children.size() == 1) taken_.text = std::move(t->children.front().text()->value);
        else for (const xml::Node& n : t->children) taken_.text += n.text()->value;
        // As the reader takes a w:t's text: its line ends are spaces.
        for (std::size_t i = from; i < taken_.text.size(); ++i) {
            if (taken_.text[i] == '\n' || taken_.text[i] == '\r') taken_.text[i] = ' ';
        }

        Element& paragraph = open.back();
        Element* mark = paragraph.children.empty() ? nullptr : paragraph.children.back().element();
        if (mark && mark->name == kTakenRuns) {
            TakenRuns::Span& last = taken_.spans.back();
            if (last.props == *props && last.offset + last.length == from &&
                last.length + length <= std::numeric_limits<std::uint32_t>::max()) {
                last.length += static_cast<std::uint32_t>(length);
                return true;
            }
        } else {
            paragraph.push(Element(kTakenRuns).with_attr("from", std::to_string(taken_.spans.size())).with_attr("to", ""));
            mark = paragraph.children.back().element();
        }
        taken_.spans.push_back({static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(length), *props});
        mark->attrs[1].second = std::to_string(taken_.spans.size());
        return true;
    }

private:
    // The number of properties deep-equal to `rpr`, added when new; none when the table is full.
    std::optional<std::uint32_t> number_of(const Element& rpr) {
        for (std::uint32_t recent : recent_) {
            if (recent != TakenRuns::kNone && taken_.props[recent] == rpr) return recent;
        }
        std::string key = rpr.to_xml();
        auto found = numbers_.find(key);
        std::uint32_t number = 0;
        if (found != numbers_.end()) {
            number = found->second;
        } else {
            if (taken_.props.size() >= kMaxTakenProps || !at_most(rpr, kMaxPropsElements)) return std::nullopt;
            number = static_cast<std::uint32_t>(taken_.props.size());
            taken_.props.push_back(rpr);
            numbers_.emplace(std::move(key), number);
        }
        recent_[1] = recent_[0];
        recent_[0] = number;
        return number;
    }

    TakenRuns& taken_;
    std::unordered_map<std::string, std::uint32_t> numbers_;
    std::uint32_t recent_[2] = {TakenRuns::kNone, TakenRuns::kNone};
    int open_fields_ = 0;
};

}  // namespace

Result<Element> parse_story(const Bytes& bytes, TakenRuns* taken, const xml::Fold& then) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (taken) {
        if (!then) return xml::parse(text, Taker(*taken));
        return xml::parse(text, [taker = Taker(*taken), &then](std::span<Element> open, Element& done) mutable {
            return taker(open, done) || then(open, done);
        });
    }
    return xml::parse(text, [&then](std::span<Element> open, Element& done) {
        return fold_like_run(open.back(), done) || (then && then(open, done));
    });
}

}  // namespace kavrin_core::document::docx
