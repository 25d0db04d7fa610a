// Comments of a document that did not come from DOCX (an ODT, RTF or HTML source, or a
// fresh one): each anchor written as a comment reference and the comments part made for
// them. A DOCX source keeps its own comments part and references as they were read.
#include <algorithm>
#include <string>

#include "core/document/docx/parts.h"
#include "core/document/docx/writer.h"

namespace kavrin_core::document::docx {

namespace {

using xml::Element;

// "YYYY-MM-DDTHH:MM:SS", optionally followed by more: what w:date accepts.
bool is_date_time(std::string_view text) {
    constexpr std::string_view pattern = "0000-00-00T00:00:00";
    if (text.size() < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool ok = pattern[i] == '0' ? text[i] >= '0' && text[i] <= '9' : text[i] == pattern[i];
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::optional<Element> Writer::comment_reference(const Run& r, std::optional<Element> properties) {
    if (!r.comment || !new_comments || *r.comment >= document->comments.size()) return std::nullopt;
    if (std::ranges::find(comments_written, *r.comment) == comments_written.end()) comments_written.push_back(*r.comment);
    std::vector<Element> content;
    content.push_back(wel("commentReference").with_attr("w:id", std::to_string(*r.comment)));
    return run_with(std::move(properties), std::move(content));
}

void Writer::comments() {
    if (comments_written.empty()) return;
    const std::string name =
        parts
            ->attach("comments.xml", rel::comments,
                     "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml")
            .first;
    Element root = part_root("comments");
    for (std::size_t index : comments_written) {
        const Comment& c = document->comments[index];
        Element e = wel("comment").with_attr("w:id", std::to_string(index)).with_attr("w:author", c.author);
        if (c.date && is_date_time(*c.date)) e.set_attr("w:date", *c.date);
        std::string_view text = c.text;
        do {
            const std::size_t end = std::min(text.find('\n'), text.size());
            e.push(wel("p").with_child(text_run(text.substr(0, end), std::nullopt, "t")));
            text.remove_prefix(std::min(end + 1, text.size()));
        } while (!text.empty());
        root.push(std::move(e));
    }
    ensure_part_namespaces(root, parts->rels.strict);
    declare_prefixes(root);
    package->put(name, to_bytes(xml::serialize(root)));
}

}  // namespace kavrin_core::document::docx
