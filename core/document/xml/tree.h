// The XML tree of the office formats: elements with qualified names as written,
// attributes in order, and children that are elements, text or verbatim markup.
// Prefixes are never resolved; lookups compare local names (after the last ":").
#pragma once

#include <functional>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/document/xml/reader.h"
#include "core/error.h"

namespace kavrin_core::document::xml {

struct Node;

// Character data, unescaped.
struct Text {
    std::string value;
    bool operator==(const Text&) const = default;
};

// Markup written back verbatim: "<!--…-->" or "<?…?>".
struct Raw {
    std::string value;
    bool operator==(const Raw&) const = default;
};

// The local part of a qualified name: after its last ":", or the whole name.
std::string_view local(std::string_view qualified_name);

struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<Node> children;

    Element() = default;
    explicit Element(std::string qualified_name) : name(std::move(qualified_name)) {}
    explicit Element(std::string_view qualified_name) : name(qualified_name) {}
    explicit Element(const char* qualified_name) : name(qualified_name) {}
    Element(const Element&);
    Element(Element&&) noexcept = default;
    Element& operator=(const Element&);
    Element& operator=(Element&&) noexcept;
    // Tears the subtree down without recursion, however deep it is.
    ~Element();

    // Replaces the value of the first attribute named exactly so, in place;
    // else appends the attribute.
    void set_attr(std::string_view qualified_name, std::string_view value);
    Element& with_attr(std::string_view qualified_name, std::string_view value) &;
    Element with_attr(std::string_view qualified_name, std::string_view value) &&;
    // Appends a new Text node, also after another one.
    Element& with_text(std::string_view text) &;
    Element with_text(std::string_view text) &&;
    Element& with_child(Element child) &;
    Element with_child(Element child) &&;
    void push(Element child);
    void extend_elements(std::vector<Element> elements);
    void extend_elements(std::optional<Element> element);
    void extend_elements(std::optional<Element> first, std::optional<Element> second);

    // The direct child elements in order.
    auto elements() const;
    auto elements_mut();

    std::string_view local() const { return xml::local(name); }
    bool is(std::string_view local_name) const { return local() == local_name; }
    std::optional<std::string_view> attr(std::string_view local_name) const;
    std::optional<std::string_view> qattr(std::string_view qualified_name) const;
    const Element* child(std::string_view local_name) const;
    Element* child_mut(std::string_view local_name);
    // The first descendant in depth-first pre-order; the element itself is not
    // considered.
    const Element* find(std::string_view local_name) const;
    // Every descendant in depth-first pre-order, matches searched too.
    void collect(std::string_view local_name, std::vector<const Element*>& out) const;
    std::vector<const Element*> descendants(std::string_view local_name) const;
    // The strings of all descendant Text nodes in document order.
    void append_text(std::string& out) const;
    std::string text() const;
    Element shallow() const;

    // The element as XML text, without a declaration.
    void write(std::string& out) const;
    std::string to_xml() const;

    bool operator==(const Element& other) const;
};

struct Node {
    std::variant<Element, Text, Raw> value;

    Node(Element e) : value(std::move(e)) {}  // NOLINT: a node is any of its cases
    Node(Text t) : value(std::move(t)) {}     // NOLINT
    Node(Raw r) : value(std::move(r)) {}      // NOLINT

    const Element* element() const { return std::get_if<Element>(&value); }
    Element* element() { return std::get_if<Element>(&value); }
    const Text* text() const { return std::get_if<Text>(&value); }
    Text* text() { return std::get_if<Text>(&value); }
    const Raw* raw() const { return std::get_if<Raw>(&value); }

    bool operator==(const Node& other) const;
};

inline auto Element::elements() const {
    return children | std::views::filter([](const Node& n) { return n.element() != nullptr; }) |
           std::views::transform([](const Node& n) -> const Element& { return *n.element(); });
}

inline auto Element::elements_mut() {
    return children | std::views::filter([](Node& n) { return n.element() != nullptr; }) |
           std::views::transform([](Node& n) -> Element& { return *n.element(); });
}

// A parsed element costs well over a hundred bytes however few the input
// spent on it, and a package part of a few hundred kilobytes inflates to
// millions of "<a/>": parsing refuses more elements, comments and processing
// instructions than `max_nodes` unless the input spent at least
// `min_bytes_per_node` on each of them so far, and never more than
// `max_nodes_hard`. What the writers make (three to seven elements of a dozen
// bytes or more for each line, paragraph or cell) reads back up to millions of
// paragraphs; a small hostile file still stops at the first limit.
inline constexpr std::size_t max_nodes = std::size_t{1} << 22;
inline constexpr std::size_t min_bytes_per_node = 8;
inline constexpr std::size_t max_nodes_hard = std::size_t{1} << 25;

// Called as each element closes, with the elements still open (the root first, its parent
// last): true when what `done` holds was taken in elsewhere (it is then not appended). A reader
// folds markup it would read as one piece while the tree is being built, so the tree never
// holds it all; what is taken in counts no more toward the limits on elements.
using Fold = std::function<bool(std::span<Element> open, Element& done)>;

// Parses one XML document into the tree of its root element. Failures are
// CoreError::Conversion "malformed xml: …".
Result<Element> parse(std::string_view bytes, const Fold& fold = {});

// An element from a Start or Empty event of `reader`: its name and its
// attributes decoded and normalised, no children.
Result<Element> open(const Reader& reader, const Event& tag);

// The fixed declaration line, then the element.
std::string serialize(const Element& element);

// What `serialize` gives, handed to `sink` in pieces; each child of `streamed` (an
// element inside `root`, or root itself) is written and then freed, leaving
// `streamed` empty: a long document's part never stands whole as text or as a tree.
void serialize_into(Element& root, Element& streamed, const std::function<void(std::string_view)>& sink);
// What `serialize` gives before and after the children of `streamed` (an element inside
// `root`, or root itself), which are left out and freed: the caller writes them between.
// None when `streamed` is not in the tree.
std::optional<std::pair<std::string, std::string>> serialize_around(Element& root, Element& streamed);

// Appends text escaped for XML content or for a double-quoted attribute value.
void escape_into(std::string_view text, bool attribute, std::string& out);

// Adds xmlns:<prefix>="<uri>" unless an attribute of exactly that name exists.
void ensure_namespace(Element& element, std::string_view prefix, std::string_view uri);

// Builders over a stack of open elements (innermost last).
void attach(std::vector<Element>& stack, std::optional<Element>& root, Node node);
void push_text(std::vector<Element>& stack, std::string_view text);
void push_into(std::vector<Element>& stack, std::vector<Node>& top, Node node);
void close(std::vector<Element>& stack, std::vector<Node>& top);

}  // namespace kavrin_core::document::xml
