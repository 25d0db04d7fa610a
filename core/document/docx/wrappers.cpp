#include "core/document/docx/wrappers.h"

#include "core/document/docx/reader.h"

namespace kavrin_core::document::docx {

namespace {

using xml::Element;

Result<void> collect(const Element& element, std::string_view name, std::vector<const Element*>& around,
                     std::vector<Wrapped>& out) {
    if (around.size() >= kMaxDepth) return fail(too_deep());
    for (const Element& child : element.elements()) {
        if (child.is(name)) {
            out.push_back(Wrapped{&child, around});
        } else if (child.is("sdt") || child.is("customXml")) {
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

Element& WrapBuilder::target() {
    if (open_.empty()) return into_;
    return open_.back().direct ? open_.back().shell : open_.back().content;
}

void WrapBuilder::close_to(std::size_t depth) {
    while (open_.size() > depth) {
        Open done = std::move(open_.back());
        open_.pop_back();
        if (!done.direct) done.shell.push(std::move(done.content));
        target().push(std::move(done.shell));
    }
}

void WrapBuilder::push(Element child, const std::vector<const Element*>& around) {
    std::size_t same = 0;
    while (same < open_.size() && same < around.size() && open_[same].source == around[same]) ++same;
    close_to(same);
    for (std::size_t k = same; k < around.size(); ++k) {
        const Element& source = *around[k];
        Open open{&source, source.shallow(), Element{}, !source.is("sdt")};
        for (const Element& c : source.elements()) {
            if (c.is("sdtPr") || c.is("sdtEndPr") || c.is("customXmlPr")) open.shell.push(c);
            else if (c.is("sdtContent")) open.content = c.shallow();
        }
        if (!open.direct && open.content.name.empty()) {
            const std::size_t colon = source.name.find(':');
            open.content = Element(colon == std::string::npos ? "sdtContent" : source.name.substr(0, colon + 1) + "sdtContent");
        }
        open_.push_back(std::move(open));
    }
    target().push(std::move(child));
}

}  // namespace kavrin_core::document::docx
