// Footnotes: the ids planned before the body is written, and the footnotes
// part rewritten only when the notes changed since they were read.
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "core/document/docx/order.h"
#include "core/document/docx/writer.h"
#include "core/document/package/media.h"

namespace kavrin_core::document::docx {

namespace {

using xml::Element;



std::optional<std::int64_t> parse_i64(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty() || text[0] == '+') return std::nullopt;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<std::string> own_id(const Note& note, bool in_source) {
    auto root = package::parse_native(note.native, DocFormat::Docx, in_source);
    if (!root) return std::nullopt;
    if (auto id = root->attr("id")) return std::string(*id);
    return std::nullopt;
}

Element separator(std::string_view type, std::string_view id) {
    Element spacing =
        wel("spacing").with_attr("w:after", "0").with_attr("w:line", "240").with_attr("w:lineRule", "auto");
    Element p =
        wel("p").with_child(wel("pPr").with_child(std::move(spacing))).with_child(wel("r").with_child(wel(type)));
    return wel("footnote").with_attr("w:type", type).with_attr("w:id", id).with_child(std::move(p));
}

bool same_notes(const std::vector<Note>& now, const std::vector<Image>& now_images, const Previous& previous) {
    const auto& before = previous.extras.notes;
    if (now.size() != before.size()) return false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i].native != before[i].native) return false;
        if (!same_paragraphs(now[i].paragraphs, now_images, before[i].paragraphs, previous.images)) return false;
    }
    return true;
}

}  // namespace

bool notes_unchanged(const Document& document, const Previous& previous) {
    return same_notes(document.notes, document.images, previous);
}

bool is_regular_note(const Element& note) {
    if (!note.is("footnote")) return false;
    auto type = note.attr("type");
    return !type || *type == "normal";
}

std::vector<std::string> plan_note_ids(const std::vector<Note>& notes, const Element* existing, bool in_source) {
    std::set<std::string> used;
    std::int64_t largest = 0;
    auto count = [&](std::string_view id) {
        if (auto v = parse_i64(id)) largest = std::max(largest, *v);
    };
    if (existing) {
        for (const Element& e : existing->elements()) {
            if (!e.is("footnote") || is_regular_note(e)) continue;
            if (auto id = e.attr("id")) {
                used.emplace(*id);
                count(*id);
            }
        }
    }
    std::vector<std::optional<std::string>> own;
    own.reserve(notes.size());
    for (const Note& n : notes) {
        own.push_back(own_id(n, in_source));
        if (own.back()) count(*own.back());
    }
    std::int64_t counter = largest == std::numeric_limits<std::int64_t>::max() ? largest : largest + 1;
    std::vector<std::string> out;
    out.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (own[i] && !used.contains(*own[i])) {
            out.push_back(*own[i]);
        } else {
            std::string id = fmt::format("{}", counter);
            while (used.contains(id)) {
                if (counter == std::numeric_limits<std::int64_t>::max()) {
                    // The top is taken: look for the smallest free number instead of wrapping.
                    std::int64_t n = 1;
                    while (used.contains(fmt::format("{}", n))) ++n;
                    id = fmt::format("{}", n);
                    break;
                }
                ++counter;
                id = fmt::format("{}", counter);
            }
            out.push_back(id);
        }
        used.insert(out.back());
    }
    return out;
}

Result<void> Writer::notes(const std::optional<std::pair<std::string, Element>>& existing, const Previous* previous) {
    const auto& list = document->notes;
    if (!existing && list.empty()) return {};
    if (previous && existing && notes_unchanged(*document, *previous)) return {};

    std::string name;
    Element root;
    if (existing) {
        name = existing->first;
        root = existing->second;
        remove_children(root, [](const Element& e) { return is_regular_note(e); });
    } else {
        name = parts
                   ->attach("footnotes.xml", rel::footnotes,
                            "application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml")
                   .first;
        root = part_root("footnotes");
        root.push(separator("separator", "-1"));
        root.push(separator("continuationSeparator", "0"));
    }

    KV_CHECK(enter(name));
    std::vector<Element> written;
    Result<void> status;
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto e = note(list[i], i);
        if (!e) {
            status = fail(std::move(e.error()));
            break;
        }
        written.push_back(std::move(*e));
    }
    if (status) settle_kept(written);
    leave();
    KV_CHECK(std::move(status));

    for (Element& e : written) root.push(std::move(e));
    ensure_part_namespaces(root);
    declare_prefixes(root);
    package->put(name, to_bytes(xml::serialize(root)));
    return {};
}

Result<Element> Writer::note(const Note& n, std::size_t index) {
    auto source = package::parse_native(n.native, DocFormat::Docx, in_source);
    Element e = source ? source->shallow() : wel("footnote");
    remove_attrs(e, {"id"});
    e.set_attr("w:id", index < note_ids.size() ? note_ids[index] : std::string());

    std::optional<Element> mark;
    if (source) {
        if (const Element* r = source->child("r")) mark = *r;
    }
    if (!mark) {
        std::vector<Element> content;
        content.push_back(wel("footnoteRef"));
        mark = run_with(
            wel("rPr").with_child(wel("rStyle").with_attr("w:val", parts->styles.ensure(Preset::footnote_reference()))),
            std::move(content));
    }

    auto elements = KV_TRY(paragraph_elements(n.paragraphs));
    for (Element& p : elements) {
        if (!p.is("p")) continue;
        std::size_t at = 0;
        while (at < p.children.size()) {
            const Element* c = p.children[at].element();
            if (!c || !c->is("pPr")) break;
            ++at;
        }
        p.children.insert(p.children.begin() + static_cast<std::ptrdiff_t>(at), xml::Node(std::move(*mark)));
        break;
    }
    for (Element& p : elements) e.push(std::move(p));
    return e;
}

}  // namespace kavrin_core::document::docx
