/*
 * Parses a markup fragment into a tree and copies two strings out of its ruby element, trying each
 * part's WordprocessingML name before the hyphenated one; a missing part gives none, an empty one
 * an empty string.
 */
#include "core/document/xml/ruby.h"

#include "core/document/xml/tree.h"

namespace kavrin_core::document::xml {

std::optional<Ruby> ruby_of(std::string_view markup) {
    auto root = parse(markup);
    if (!root) return std::nullopt;
    const Element* ruby = root->is("ruby") ? &*root : root->child("ruby");
    if (!ruby) return std::nullopt;
    const Element* base = ruby->child("rubyBase");
    if (!base) base = ruby->child("ruby-base");
    const Element* annotation = ruby->child("rt");
    if (!annotation) annotation = ruby->child("ruby-text");
    if (!base || !annotation) return std::nullopt;
    return Ruby{base->text(), annotation->text()};
}

}  // namespace kavrin_core::document::xml
