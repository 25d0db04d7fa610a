// Content controls and custom XML around table rows and cells: found when a
// table is read, built again around the same rows and cells when it is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/run.h"

#include "core/document/xml/tree.h"
#include "core/error.h"

namespace kavrin_core::document::docx {

// A row or cell and the w:sdt / w:customXml elements around it, outermost first.
struct Wrapped {
    const xml::Element* element = nullptr;
    std::vector<const xml::Element*> around;
};

// The elements named `name` ("tr" or "tc") among the children, looking through
// content controls and custom XML.
Result<std::vector<Wrapped>> wrapped_children(const xml::Element& element, std::string_view name);

// Adds children to `into`, opening the wrappers each one had (their properties
// kept, their content rebuilt) and closing them where the next one has others.
// Wrappers are told apart by identity: children of one wrapper stay together.
// The last paragraph of a content control kept whole in the body (a cover page), when
// it ends on a page break; the body's next block then starts a page.
const xml::Element* page_closing_paragraph(const xml::Element& block);
xml::Element* page_closing_paragraph(xml::Element& block);

class WrapBuilder {
public:
    explicit WrapBuilder(xml::Element& into) : into_(into) {}
    void push(xml::Element child, const std::vector<const xml::Element*>& around);
    // Closes every open wrapper; call before `into` is moved.
    void finish() { close_to(0); }

private:
    struct Open {
        const xml::Element* source;
        xml::Element shell;
        xml::Element content;
        bool direct;  // custom XML holds its children itself
    };
    void close_to(std::size_t depth);
    xml::Element& target();

    xml::Element& into_;
    std::vector<Open> open_;
};

// The content controls around a body paragraph or table, outermost first, which the
// reader keeps in its skeleton's properties (`props`: "pPr" or "tblPr"), and the
// skeleton without them; nullopt when it keeps none.
struct Controlled {
    Native rest;
    std::vector<xml::Element> shells;
    // How many of the shells, outermost first, a page break right after this
    // block closes inside (0: the break stands after them all).
    std::size_t closing_break = 0;
};
// Set on a control's shell in the skeleton of its last block when a page break
// closes the control; never written out.
inline constexpr std::string_view kClosingBreakMark = "kv-closing-break";
std::optional<Controlled> controls_of(const Boxed<Native>& skeleton, std::string_view props);

// Adds body elements to `out` inside the content controls each had, one control
// holding the elements side by side that had it (told apart by its properties).
class ControlBuilder {
public:
    explicit ControlBuilder(std::vector<xml::Element>& out) : out_(out) {}
    void push(xml::Element element, const std::vector<xml::Element>& shells);
    void finish() { close_to(0); }
    // The element pushed last, inside the controls still open; null before any.
    xml::Element* last();

private:
    struct Open {
        std::string key;
        xml::Element shell;
        xml::Element content;
    };
    void close_to(std::size_t depth);
    void append(xml::Element element);

    std::vector<xml::Element>& out_;
    std::vector<Open> open_;
};

}  // namespace kavrin_core::document::docx
