// Beside the body: comments, footnotes, the final section's page geometry and
// its default and first-page headers and footers.
#include <cmath>

#include "core/document/docx/order.h"
#include "core/document/docx/reader.h"

namespace kavrin_core::document::docx {

std::string_view reference_kind(const Element& reference) { return attr_or(reference, "type", "default"); }

PageSetup read_page(const Element& section) {
    PageSetup page;
    if (const Element* size = section.child("pgSz")) {
        if (auto w = twips(*size, "w")) page.width = *w;
        if (auto h = twips(*size, "h")) page.height = *h;
    }
    if (const Element* mar = section.child("pgMar")) {
        auto read = [&](std::string_view name, float fallback) { return std::fabs(twips(*mar, name).value_or(fallback)); };
        page.margins.top = read("top", 72.0f);
        page.margins.right = read("right", 72.0f);
        page.margins.bottom = read("bottom", 72.0f);
        page.margins.left = read("left", 72.0f);
        page.margins.header = read("header", 35.4f);
        page.margins.footer = read("footer", 35.4f);
    }
    return page;
}

Result<Extras> Reader::extras(const Element* section) {
    Extras out;

    if (auto name = parts->rels.by_type(rel::comments)) {
        auto bytes = KV_TRY(package->read(*name));
        if (bytes) {
            auto root = KV_TRY(parse_bytes(*bytes));
            for (const Element& c : root.elements()) {
                if (!c.is("comment")) continue;
                Comment comment;
                comment.id = std::string(attr_or(c, "id"));
                comment.author = std::string(attr_or(c, "author"));
                if (auto date = c.attr("date")) comment.date = std::string(*date);
                append_visible(c, comment.text);
                comments[comment.id] = out.comments.size();
                out.comments.push_back(std::move(comment));
            }
        }
    }

    if (auto name = parts->rels.by_type(rel::footnotes)) {
        auto root = KV_TRY(enter(*name));
        if (root) {
            for (const Element& f : root->elements()) {
                if (!f.is("footnote")) continue;
                if (auto type = f.attr("type"); type && *type != "normal") continue;
                Element copy = f;
                std::optional<Element> mark;
                if (Element* p = copy.child_mut("p")) {
                    for (auto it = p->children.begin(); it != p->children.end(); ++it) {
                        const Element* r = it->element();
                        if (r && r->is("r") && r->child("footnoteRef")) {
                            mark = std::move(*it->element());
                            p->children.erase(it);
                            break;
                        }
                    }
                }
                Note note;
                note.paragraphs = KV_TRY(paragraphs(copy));
                if (auto id = f.attr("id")) notes[std::string(*id)] = out.notes.size();
                Element shell = f.shallow();
                if (mark) shell.push(std::move(*mark));
                note.native = package::structural(DocFormat::Docx, shell);
                out.notes.push_back(std::move(note));
            }
            rels.reset();
            lists.reset();
        }
    }

    if (!section) return out;
    bool title_page = false;
    if (const Element* t = section->child("titlePg")) title_page = is_on(*t);
    if (title_page) out.first_page = HeaderFooter{};
    out.page = read_page(*section);
    for (const Element& ref : section->elements()) {
        bool header = ref.is("headerReference");
        if (!header && !ref.is("footerReference")) continue;
        std::string_view kind = reference_kind(ref);
        HeaderFooter* target = nullptr;
        if (kind == "default") {
            target = &out.header_footer;
        } else if (kind == "first" && title_page) {
            target = &*out.first_page;
        } else {
            continue;
        }
        auto id = ref.attr("id");
        if (!id) continue;
        auto name = parts->rels.target(*id);
        if (!name) continue;
        auto root = KV_TRY(enter(*name));
        if (!root) continue;
        auto paras = KV_TRY(paragraphs(*root));
        rels.reset();
        lists.reset();
        (header ? target->header : target->footer) = std::move(paras);
    }
    return out;
}

}  // namespace kavrin_core::document::docx
