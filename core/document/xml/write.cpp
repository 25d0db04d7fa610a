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
        if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            i += 2;
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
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

std::string serialize(const Element& element) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    element.write(out);
    return out;
}

}  // namespace kavrin_core::document::xml
