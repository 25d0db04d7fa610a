// Footnotes and endnotes: the ids planned before the body is written, and the
// notes parts rewritten only when the notes changed since they were read.
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "core/document/docx/order.h"
#include "core/document/docx/writer.h"
#include "core/document/package/media.h"

namespace kavrin_core::document::docx {

namespace {

using xml::Element;



// Reads a whole string as a signed number. std::from_chars takes no leading plus, so one is
// removed first: "+7" gives 7. Trailing text, as in "12a", and values beyond 64 bits give nothing.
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

// Builds a special note, a single paragraph whose run holds the mark. `type` is used twice, as the
// w:type value and as the name of the element in the run.
Element separator(const NoteKind& kind, std::string_view type, std::string_view id) {
    Element spacing =
        wel("spacing").with_attr("w:after", "0").with_attr("w:line", "240").with_attr("w:lineRule", "auto");
    Element p =
        wel("p").with_child(wel("pPr").with_child(std::move(spacing))).with_child(wel("r").with_child(wel(type)));
    return wel(kind.element).with_attr("w:type", type).with_attr("w:id", id).with_child(std::move(p));
}

// Order counts, as notes are compared pairwise. Each side brings its own image list, since
// paragraphs can name pictures by index.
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

// Looks at the notes of both kinds together, so an edited footnote also makes an existing endnotes
// part be rewritten.
bool notes_unchanged(const Document& document, const Previous& previous) {
    return same_notes(document.notes, document.images, previous);
}

// A note without a type is a normal one; separators carry another type and are not regular.
bool is_regular_note(const Element& note, const NoteKind& kind) {
    if (!note.is(kind.element)) return false;
    auto type = note.attr("type");
    return !type || *type == "normal";
}

// Returns one entry per note in the list, empty for notes of the other kind, so Writer::note can
// look an id up by the note's index. For example, with separators -1 and 0 and three notes whose
// own ids are "2", none and "2", the result is "2", "3", "4": the first keeps its id, and the
// duplicate is renumbered.
std::vector<std::string> plan_note_ids(const std::vector<Note>& notes, const Element* existing, bool in_source,
                                       const NoteKind& kind) {
    std::set<std::string> used;
    std::int64_t largest = 0;
    auto count = [&](std::string_view id) {
        if (auto v = parse_i64(id)) largest = std::max(largest, *v);
    };
    // Only the special notes reserve their ids here, as they stay in the part. The regular ones
    // are replaced, and their ids count through the notes that still carry them.
    if (existing) {
        for (const Element& e : existing->elements()) {
            if (!e.is(kind.element) || is_regular_note(e, kind)) continue;
            if (auto id = e.attr("id")) {
                used.emplace(*id);
                count(*id);
            }
        }
    }
    // All own ids are counted before any number is handed out, so numbering starts above the ids
    // of later notes too. Ids that are not numbers do not move the count but can still be kept.
    std::vector<std::optional<std::string>> own;
    own.reserve(notes.size());
    for (const Note& n : notes) {
        own.push_back(n.endnote == kind.endnote ? own_id(n, in_source) : std::nullopt);
        if (own.back()) count(*own.back());
    }
    std::int64_t counter = largest == std::numeric_limits<std::int64_t>::max() ? largest : largest + 1;
    std::vector<std::string> out;
    out.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (notes[i].endnote != kind.endnote) {
            out.emplace_back();
            continue;
        }
        if (own[i] && !used.contains(*own[i])) {
            out.push_back(*own[i]);
        } else {
            std::string id = fmt::format("{}", counter);
            // The limit is tested before the increment, which would otherwise overflow.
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
        // Kept and new ids are both recorded, so neither can be given out again.
        used.insert(out.back());
    }
    return out;
}

// Writes one kind's part, using the ids already planned in note_ids. It does nothing when there is
// neither a part nor a note of the kind, or when a previous reading shows the notes unchanged.
Result<void> Writer::notes(const NoteKind& kind, const std::optional<std::pair<std::string, Element>>& existing,
                           const Previous* previous) {
    const auto& list = document->notes;
    bool any = std::any_of(list.begin(), list.end(), [&](const Note& n) { return n.endnote == kind.endnote; });
    if (!existing && !any) return {};
    if (previous && existing && notes_unchanged(*document, *previous)) return {};

    std::string name;
    Element root;
    if (existing) {
        name = existing->first;
        root = existing->second;
        // The special notes and the root's attributes stay; the regular notes are all written
        // again below.
        remove_children(root, [&](const Element& e) { return is_regular_note(e, kind); });
    } else {
        name = parts->attach(kind.file, kind.rel, kind.content_type).first;
        root = part_root(fmt::format("{}s", kind.element));
        // New ids from plan_note_ids start at 1 or higher, clear of these two.
        root.push(separator(kind, "separator", "-1"));
        root.push(separator(kind, "continuationSeparator", "0"));
    }

    KV_CHECK(enter(name));
    std::vector<Element> written;
    Result<void> status;
    // The index runs over notes of both kinds, because note_ids is laid out the same way.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].endnote != kind.endnote) continue;
        auto e = note(list[i], i);
        if (!e) {
            status = fail(std::move(e.error()));
            break;
        }
        written.push_back(std::move(*e));
    }
    // A failure is held in `status` rather than returned at once, so that leave() always pairs
    // with enter().
    if (status) settle_kept(written);
    leave();
    KV_CHECK(std::move(status));

    for (Element& e : written) root.push(std::move(e));
    ensure_part_namespaces(root, parts->rels.strict);
    declare_prefixes(root);
    package->put(name, to_bytes(xml::serialize(root)));
    return {};
}

Result<Element> Writer::note(const Note& n, std::size_t index) {
    auto source = package::parse_native(n.native, DocFormat::Docx, in_source);
    const NoteKind& kind = note_kind(n.endnote);
    // Kept attributes are reused when the element is of the right kind. The old id is then removed
    // before the planned one is set, so the note cannot carry both.
    Element e = source && source->is(kind.element) ? source->shallow() : wel(kind.element);
    remove_attrs(e, {"id"});
    e.set_attr("w:id", index < note_ids.size() ? note_ids[index] : std::string());

    // The reader moves the run with the note's mark out of the first paragraph and keeps it as a
    // child of the note's shell. It is taken from there with its own formatting, or made new in
    // the reference style.
    std::optional<Element> mark;
    if (source) {
        const Element* r = source->child("r");
        if (r && r->child(kind.mark)) mark = *r;
    }
    if (!mark) {
        std::vector<Element> content;
        content.push_back(wel(kind.mark));
        mark = run_with(
            wel("rPr").with_child(wel("rStyle").with_attr("w:val", parts->styles.ensure(Preset::footnote_reference()))),
            std::move(content));
    }

    auto elements = KV_TRY(paragraph_elements(n.paragraphs));
    // The mark goes back into the first paragraph, after any w:pPr, which has to come first in a
    // w:p: with children pPr and r, it lands at index 1. The loop ends there, since the mark has
    // been moved from.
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
