/*
 * Turns trees into XML text, either as one string or in pieces for a sink. Both ways share the
 * escaping and the element writer; the piecewise one first serialises the tree with a placeholder
 * where the streamed children belong, then sends the text before it, each child and the text after
 * it. Streaming uses up the children of the streamed element, so the tree cannot be written a
 * second time with them.
 */
#include "core/document/xml/tree.h"

namespace kavrin_core::document::xml {

void escape_into(std::string_view text, bool attribute, std::string& out) {
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Characters XML 1.0 cannot hold at all (C0 controls other than tab,
        // line feed and carriage return; U+FFFE and U+FFFF) are dropped: one
        // of them would make the whole part unreadable.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        // U+FFFE is EF BF BE and U+FFFF is EF BF BF; the mask 0xFE turns both last bytes into BE.
        // Skipping two here plus the loop's own step passes all three bytes.
        if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            i += 2;
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // A parser turns a literal carriage return into a line feed, and a literal tab or line
            // feed in an attribute into a space; character references survive both.
            case '\r': out += "&#13;"; break;
            case '"':
                if (attribute) out += "&quot;";
                else out += c;
                break;
            case '\t':
                if (attribute) out += "&#9;";
                else out += c;
                break;
            case '\n':
                if (attribute) out += "&#10;";
                else out += c;
                break;
            default: out += c;
        }
    }
}

namespace {

void write_start(const Element& e, std::string& out) {
    out += '<';
    out += e.name;
    for (const auto& [name, value] : e.attrs) {
        out += ' ';
        out += name;
        out += "=\"";
        escape_into(value, true, out);
        out += '"';
    }
    // A childless element is complete here, so callers must write an end tag only when there are
    // children.
    out += e.children.empty() ? "/>" : ">";
}

}  // namespace

void Element::write(std::string& out) const {
    // An explicit stack: the depth of the tree never deepens the call stack.
    struct Frame {
        const Element* element;
        std::size_t next;
    };
    write_start(*this, out);
    if (children.empty()) return;
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.element->children.size()) {
            out += "</";
            out += top.element->name;
            out += '>';
            stack.pop_back();
            continue;
        }
        const Node& node = top.element->children[top.next++];
        if (const Element* e = node.element()) {
            write_start(*e, out);
            if (!e->children.empty()) stack.push_back({e, 0});
        } else if (const Text* t = node.text()) {
            escape_into(t->value, false, out);
        } else {
            out += node.raw()->value;
        }
    }
}

std::optional<std::pair<std::string, std::string>> serialize_around(Element& root, Element& streamed) {
    // Written with one mark in the children's place. No parsed part holds the mark: XML
    // has no way to write its first character.
    static constexpr std::string_view kMark = "\x01streamed\x01";
    streamed.children.clear();
    // The mark has to be Raw: as Text, escape_into would drop its \x01 bytes and the search below
    // would find nothing.
    streamed.children.emplace_back(Raw{std::string(kMark)});
    std::string around = serialize(root);
    streamed.children.clear();
    const std::size_t at = around.find(kMark);
    if (at == std::string::npos) return std::nullopt;
    std::string tail = around.substr(at + kMark.size());
    around.resize(at);
    return std::pair{std::move(around), std::move(tail)};
}

void serialize_into(Element& root, Element& streamed, const std::function<void(std::string_view)>& sink) {
    // Without this case the placeholder would force "<a></a>" where serialize gives "<a/>".
    if (streamed.children.empty()) {
        sink(serialize(root));
        return;
    }
    // Taken out first because serialize_around clears the child list.
    std::vector<Node> children = std::move(streamed.children);
    auto around = serialize_around(root, streamed);
    if (!around) {
        // `streamed` lies outside `root`: nothing of it belongs here.
        sink(serialize(root));
        return;
    }
    sink(around->first);
    std::string piece;
    for (Node& node : children) {
        piece.clear();
        if (const Element* e = node.element()) e->write(piece);
        else if (const Text* t = node.text()) escape_into(t->value, false, piece);
        else piece += node.raw()->value;
        // Overwriting the node frees its subtree before the sink runs. The sink's view is good for
        // that call alone, since `piece` is reused.
        node = Node(Text{});
        sink(piece);
    }
    sink(around->second);
}

std::string serialize(const Element& element) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    element.write(out);
    return out;
}

}  // namespace kavrin_core::document::xml
