/*
 * Implements the in-memory XML tree: copying, comparing, destroying, searching and editing
 * elements, plus the builders that assemble a tree from a stack of open elements. Copies,
 * comparisons and searches keep their own work lists on the heap, because input may nest deeper
 * than the call stack allows. Elements own their children by value, so pointers from the searches
 * and views from the attribute lookups last only until the tree they point into is changed.
 */
#include "core/document/xml/tree.h"

namespace kavrin_core::document::xml {

std::string_view local(std::string_view qualified_name) {
    auto colon = qualified_name.rfind(':');
    return colon == std::string_view::npos ? qualified_name : qualified_name.substr(colon + 1);
}

Element::Element(const Element& other) : name(other.name), attrs(other.attrs) {
    // Copied level by level: the depth of the tree never deepens the call stack.
    std::vector<std::pair<const Element*, Element*>> work{{&other, this}};
    while (!work.empty()) {
        auto [from, to] = work.back();
        work.pop_back();
        to->children.reserve(from->children.size());  // keeps the pointers below valid
        for (const Node& n : from->children) {
            if (const Element* e = n.element()) {
                // The child goes in with its name and attributes alone and is queued, to be filled
                // when its pair is popped. Subtrees are filled last sibling first, yet each child
                // list keeps its order.
                to->children.emplace_back(e->shallow());
                work.emplace_back(e, to->children.back().element());
            } else {
                to->children.push_back(n);
            }
        }
    }
}
Element& Element::operator=(const Element& other) {
    if (this != &other) {
        // The copy is complete before this element changes, so `other` may be one of its own
        // descendants, and a failed allocation leaves it as it was.
        Element copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Element& Element::operator=(Element&& other) noexcept {
    if (this != &other) {
        // Moving a vector leaves its elements where they are. If `other` is a descendant of this
        // element, it therefore lives on inside `old` until its members have been taken.
        Element old(std::move(*this));  // dropped below without recursion
        name = std::move(other.name);
        attrs = std::move(other.attrs);
        children = std::move(other.children);
    }
    return *this;
}

namespace {
// How deep the destructors below run nested on this thread.
thread_local int destroy_depth = 0;
constexpr int max_nested_destroy = 200;
}  // namespace

Element::~Element() {
    if (children.empty()) return;
    if (destroy_depth < max_nested_destroy) {
        // The usual shallow tree: children go the plain way.
        ++destroy_depth;
        // Clearing runs the children's destructors, which come back here one level deeper; the
        // counter has to be raised before and lowered after.
        children.clear();
        --destroy_depth;
        return;
    }
    // Deeper than that: flatten the rest so the call stack stays bounded.
    std::vector<Node> pending = std::move(children);
    while (!pending.empty()) {
        Node node = std::move(pending.back());
        pending.pop_back();
        if (Element* e = node.element()) {
            for (Node& c : e->children) pending.push_back(std::move(c));
            // The grandchildren have moved to `pending`, so when `node` dies its destructor finds
            // no children and returns at once.
            e->children.clear();
        }
    }
}

void Element::set_attr(std::string_view qualified_name, std::string_view value) {
    for (auto& [name, v] : attrs) {
        if (name == qualified_name) {
            v = value;
            return;
        }
    }
    attrs.emplace_back(std::string(qualified_name), std::string(value));
}

Element& Element::with_attr(std::string_view qualified_name, std::string_view value) & {
    set_attr(qualified_name, value);
    return *this;
}

// Called on a temporary, this returns the element by value, so a chain such as
// Element("a").with_attr(...) does not end in a reference to something already destroyed.
Element Element::with_attr(std::string_view qualified_name, std::string_view value) && {
    set_attr(qualified_name, value);
    return std::move(*this);
}

Element& Element::with_text(std::string_view text) & {
    children.emplace_back(Text{std::string(text)});
    return *this;
}

Element Element::with_text(std::string_view text) && {
    children.emplace_back(Text{std::string(text)});
    return std::move(*this);
}

Element& Element::with_child(Element child) & {
    children.emplace_back(std::move(child));
    return *this;
}

Element Element::with_child(Element child) && {
    children.emplace_back(std::move(child));
    return std::move(*this);
}

void Element::push(Element child) { children.emplace_back(std::move(child)); }

void Element::extend_elements(std::vector<Element> elements) {
    for (auto& e : elements) children.emplace_back(std::move(e));
}

void Element::extend_elements(std::optional<Element> element) {
    if (element) children.emplace_back(std::move(*element));
}

void Element::extend_elements(std::optional<Element> first, std::optional<Element> second) {
    extend_elements(std::move(first));
    extend_elements(std::move(second));
}

// Prefixes are ignored and the first match in written order wins: with r:id before w:id, "id"
// gives the value of r:id. Use qattr where the prefix matters. The view points into the
// attribute's own string.
std::optional<std::string_view> Element::attr(std::string_view local_name) const {
    for (const auto& [name, value] : attrs) {
        if (xml::local(name) == local_name) return std::string_view(value);
    }
    return std::nullopt;
}

std::optional<std::string_view> Element::qattr(std::string_view qualified_name) const {
    for (const auto& [name, value] : attrs) {
        if (name == qualified_name) return std::string_view(value);
    }
    return std::nullopt;
}

const Element* Element::child(std::string_view local_name) const {
    for (const Node& n : children) {
        if (const Element* e = n.element(); e && e->is(local_name)) return e;
    }
    return nullptr;
}

// The pointer goes stale once this element's child list grows, since the children are stored in
// the vector itself.
Element* Element::child_mut(std::string_view local_name) {
    for (Node& n : children) {
        if (Element* e = n.element(); e && e->is(local_name)) return e;
    }
    return nullptr;
}

namespace {

// Depth-first pre-order over the descendants of `root` with an explicit stack,
// so no tree, however deep, deepens the call stack. `visit` returns false to
// stop.
template <class Visit>
void walk_descendants(const Element& root, Visit&& visit) {
    struct Frame {
        const Element* element;
        std::size_t next;
    };
    std::vector<Frame> stack{{&root, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.element->children.size()) {
            stack.pop_back();
            continue;
        }
        // `next` moves on before the push below, which may reallocate the stack and leave `top`
        // dangling. `node` refers into the tree, not the stack, and stays valid.
        const Node& node = top.element->children[top.next++];
        // A node is visited before its children are pushed, which makes the order pre-order: for
        // a(b(c), d) the visits are b, c, d.
        if (!visit(node)) return;
        if (const Element* e = node.element(); e && !e->children.empty()) stack.push_back({e, 0});
    }
}

}  // namespace

const Element* Element::find(std::string_view local_name) const {
    const Element* found = nullptr;
    walk_descendants(*this, [&](const Node& n) {
        if (const Element* e = n.element(); e && e->is(local_name)) {
            found = e;
            return false;
        }
        return true;
    });
    return found;
}

void Element::collect(std::string_view local_name, std::vector<const Element*>& out) const {
    walk_descendants(*this, [&](const Node& n) {
        if (const Element* e = n.element(); e && e->is(local_name)) out.push_back(e);
        return true;
    });
}

std::vector<const Element*> Element::descendants(std::string_view local_name) const {
    std::vector<const Element*> out;
    collect(local_name, out);
    return out;
}

// Adds to whatever `out` already holds, with nothing between the pieces; comments and processing
// instructions contribute nothing.
void Element::append_text(std::string& out) const {
    walk_descendants(*this, [&](const Node& n) {
        if (const Text* t = n.text()) out += t->value;
        return true;
    });
}

std::string Element::text() const {
    std::string out;
    append_text(out);
    return out;
}

Element Element::shallow() const {
    Element copy(name);
    copy.attrs = attrs;
    return copy;
}

std::string Element::to_xml() const {
    std::string out;
    write(out);
    return out;
}

// Compares what is stored, not what it means: attributes in another order differ, and so does "ab"
// held as one Text node against "a" and "b" held as two.
bool Element::operator==(const Element& other) const {
    std::vector<std::pair<const Element*, const Element*>> pending{{this, &other}};
    while (!pending.empty()) {
        auto [a, b] = pending.back();
        pending.pop_back();
        if (a->name != b->name || a->attrs != b->attrs || a->children.size() != b->children.size()) return false;
        for (std::size_t i = 0; i < a->children.size(); ++i) {
            const Node& x = a->children[i];
            const Node& y = b->children[i];
            // Both nodes must hold the same kind before the payloads are read; that is what makes
            // dereferencing the lookups on `y` valid.
            if (x.value.index() != y.value.index()) return false;
            if (const Element* ex = x.element()) {
                pending.emplace_back(ex, y.element());
            } else if (const Text* tx = x.text()) {
                if (tx->value != y.text()->value) return false;
            } else if (x.raw()->value != y.raw()->value) {
                return false;
            }
        }
    }
    return true;
}

bool Node::operator==(const Node& other) const {
    if (value.index() != other.value.index()) return false;
    if (const Element* e = element()) return *e == *other.element();
    if (const Text* t = text()) return t->value == other.text()->value;
    return raw()->value == other.raw()->value;
}

// An existing declaration of the prefix is kept even if it names another URI.
void ensure_namespace(Element& element, std::string_view prefix, std::string_view uri) {
    std::string name = "xmlns:";
    name += prefix;
    if (element.qattr(name)) return;
    element.attrs.emplace_back(std::move(name), std::string(uri));
}

// With no element open, an element becomes the root and replaces one set earlier, while text and
// verbatim markup are dropped.
void attach(std::vector<Element>& stack, std::optional<Element>& root, Node node) {
    if (!stack.empty()) {
        stack.back().children.push_back(std::move(node));
    } else if (Element* e = node.element()) {
        root = std::move(*e);
    }
}

// Joins text to a directly preceding Text node, so "a" then "b" become one node "ab"; with_text
// would make two. Text outside an open element is dropped.
void push_text(std::vector<Element>& stack, std::string_view text) {
    if (stack.empty()) return;
    auto& children = stack.back().children;
    if (!children.empty()) {
        if (Text* last = children.back().text()) {
            last->value += text;
            return;
        }
    }
    children.emplace_back(Text{std::string(text)});
}

void push_into(std::vector<Element>& stack, std::vector<Node>& top, Node node) {
    if (!stack.empty()) {
        stack.back().children.push_back(std::move(node));
    } else {
        top.push_back(std::move(node));
    }
}

// The finished element is moved out and popped first, so that push_into sees its parent as the
// innermost open element. With no parent left it lands in `top`.
void close(std::vector<Element>& stack, std::vector<Node>& top) {
    if (stack.empty()) return;
    Element done = std::move(stack.back());
    stack.pop_back();
    push_into(stack, top, Node(std::move(done)));
}

}  // namespace kavrin_core::document::xml
