// Inside a paragraph: text with its white space collapsed, spans, links,
// footnotes, comments, tracked changes, range markers, pictures and fields.

#include <algorithm>
#include <array>
#include <deque>
#include <optional>

#include "core/base64.h"
#include "core/document/odt/reader.h"
#include "core/document/svm.h"

namespace kavrin_core::document::odt {

using xml::Element;

namespace {

// Walks the children of a paragraph element in document order and turns them into runs on a
// Collector. An Inline context (style, link, wrapping elements) goes down with each nested span or
// link and is handed to the collector with every run. Notes, comments and pictures are stored in
// lists on the reader, and their run carries the index. Tracked changes work through shared state:
// a change element updates the open changes and the collector's current revision, which later runs
// copy, so the walk has to keep document order.
constexpr std::array<std::string_view, 15> kMarkers = {
    "bookmark",
    "bookmark-start",
    "bookmark-end",
    "reference-mark",
    "reference-mark-start",
    "reference-mark-end",
    "toc-mark",
    "toc-mark-start",
    "toc-mark-end",
    "alphabetical-index-mark",
    "alphabetical-index-mark-start",
    "alphabetical-index-mark-end",
    "user-index-mark",
    "user-index-mark-start",
    "user-index-mark-end",
};

bool is_collapsible(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Only xlink:href and xlink:type="simple": the link needs no element of its own.
bool plain_link(const Element& link) {
    // Names are compared with their prefix, and one further attribute, such as a target frame or a
    // style name, makes the link not plain. A link without attributes counts as plain.
    return std::ranges::all_of(link.attrs, [](const auto& a) {
        return a.first == "xlink:href" || (a.first == "xlink:type" && a.second == "simple");
    });
}

// A missing attribute and one that does not parse both give 0, so callers cannot tell them from a
// real zero; the metafile branch of `frame` treats 0 as "no size given".
float length_or_zero(const Element& element, std::string_view local) {
    auto value = element.attr(local);
    auto points = value ? parse_length(*value) : std::nullopt;
    return points.value_or(0.0f);
}

}  // namespace

// The text is just a placeholder; the element itself travels as XML in `native`, next to its
// visible text. Callers add the field, comment or revision afterwards.
Run object_run(const Element& element) {
    Run run = Run::text_run(std::string(kObjectReplacement));
    run.native = Native{element.to_xml(), visible_text(element), DocFormat::Odt};
    return run;
}

// The white space state lives in the collector, not here, so collapsing works across text nodes
// and span borders: "a " followed by a span holding " b" gives "a " and "b".
void Reader::text(std::string_view text, const Inline& context, Collector& collector) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (is_collapsible(c)) {
            if (collector.after_space) continue;
            out += ' ';
            collector.after_space = true;
        } else {
            out += c;
            collector.after_space = false;
        }
    }
    // A node whose white space was wholly swallowed by an earlier space leaves no empty run
    // behind.
    if (out.empty()) return;
    Run run = Run::text_run(std::move(out));
    run.change = collector.change;
    collector.attach(std::move(run), context, *sheet);
}

// Depth-first: the top level hands out its next child until none is left, then is popped and its
// parent goes on. An error from a note or a picture ends the walk.
Result<void> Reader::inline_content(const Element& element, const Inline& outer, Collector& collector) {
    // Spans and links nest as deep as the XML parser allows. They are walked with a
    // stack of our own rather than by recursion, so any depth fits a worker's stack.
    struct Level {
        const Element* element;
        std::size_t next = 0;
        std::optional<Inline> own;  // the level's context when it has one of its own
        // Points to `own`, or to the context of an enclosing level, which outlives this one
        // because levels are popped from the top.
        const Inline* context;
    };
    std::deque<Level> levels;  // references to its elements survive pushes
    levels.push_back(Level{&element, 0, std::nullopt, &outer});
    auto enter = [&](const Element& child, std::optional<Inline> own, const Inline* same) {
        Level& level = levels.emplace_back(Level{&child, 0, std::move(own), same});
        // Set once the level sits in the deque: a pointer taken from the temporary would dangle
        // after the move.
        if (level.own) level.context = &*level.own;
    };
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next >= level.element->children.size()) {
            levels.pop_back();
            continue;
        }
        // The index advances before the child is handled, so a parent resumes at the next sibling
        // once the child's level is popped.
        const xml::Node& node = level.element->children[level.next++];
        const Inline& context = *level.context;
        if (const xml::Text* t = node.text()) {
            text(t->value, context, collector);
            continue;
        }
        const Element* child = node.element();
        if (!child) continue;
        const std::string_view name = child->local();

        if (name == "a") {
            enter(*child, link_context(*child, context), nullptr);
            continue;
        }
        if (name == "span") {
            // A span without a style changes nothing, so its children share the surrounding
            // context and no wrapper is recorded.
            if (!child->attr("style-name")) enter(*child, std::nullopt, &context);
            else enter(*child, span_context(*child, context), nullptr);
            continue;
        }
        if (name == "change" || name == "change-start" || name == "change-end") {
            change(*child, context, collector);
            continue;
        }
        if (std::ranges::find(kMarkers, name) != kMarkers.end()) {
            // The flag tells whether a run already stands before the marker in this collector.
            collector.markers.push(*child, !collector.runs.empty());
            continue;
        }
        if (name == "soft-page-break") continue;

        // What follows takes a place in the line, so a space after it is kept. The branches above
        // leave the flag alone: "a ", a bookmark and " b" still give a single space.
        collector.after_space = false;
        auto note_class = child->attr("note-class");
        // A note of another class falls through to `leaf` and is kept as an object.
        if (name == "note" && (note_class == "footnote" || note_class == "endnote")) {
            KV_CHECK(footnote(*child, context, collector));
            continue;
        }
        if (name == "annotation") {
            annotation(*child, context, collector);
            continue;
        }
        // False means that `frame` attached nothing, so the element goes on to `leaf`; attaching
        // before returning false would put it in twice.
        if (name == "frame" && KV_TRY(frame(*child, context, collector))) continue;
        leaf(*child, name, context, collector);
    }
    return {};
}

// The branches below are kept out of `inline_content`, whose frame is on the stack
// once for every note nested in a note: only what recursion needs stays there.
Inline Reader::link_context(const Element& child, const Inline& context) const {
    // Fields are copied one by one, here and in `span_context`; a field added to Inline and
    // forgotten here would fall back to its default inside links.
    Inline inner;
    inner.link = context.link;
    // A link without an address keeps the one around it.
    if (auto href = child.attr("href")) inner.link = Symbol::intern(*href);
    inner.style = context.style;
    inner.styled = context.styled;
    inner.paragraph_size = context.paragraph_size;
    inner.paragraph_text = context.paragraph_text;
    inner.complex = context.complex;
    inner.paragraph_complex_size = context.paragraph_complex_size;
    inner.paragraph_complex_bold = context.paragraph_complex_bold;
    inner.paragraph_complex_italic = context.paragraph_complex_italic;
    // For a plain link the address in `link` says it all, so wrappers and span style pass through
    // unchanged. Otherwise its shell joins the wrappers, inside those already enclosing it.
    if (plain_link(child)) {
        inner.wrappers = context.wrappers;
        inner.span_style = context.span_style;
    } else {
        inner.wrappers = context.enclosing();
        inner.wrappers.push_back(child.shallow());
    }
    return inner;
}

Inline Reader::span_context(const Element& child, const Inline& context) const {
    // The attribute must be present; `inline_content` checks it before calling.
    const std::string_view style = *child.attr("style-name");
    Inline inner;
    inner.style = sheet->span(style, context.style);
    inner.styled = sheet->styled_span(style, context.styled, context.paragraph_size);
    inner.paragraph_size = context.paragraph_size;
    inner.paragraph_text = context.paragraph_text;
    inner.complex = sheet->complex_span(style, context.complex, context.paragraph_complex_size);
    inner.paragraph_complex_size = context.paragraph_complex_size;
    inner.paragraph_complex_bold = context.paragraph_complex_bold;
    inner.paragraph_complex_italic = context.paragraph_complex_italic;
    inner.wrappers = context.enclosing();
    inner.span_style = std::string(style);
    inner.link = context.link;
    return inner;
}

void Reader::leaf(const Element& child, std::string_view name, const Inline& context, Collector& collector) {
    Run run;
    if (name == "s" || name == "tab" || name == "line-break") {
        std::string spaces;
        if (name == "s") spaces.assign(static_cast<std::size_t>(space_count(child)), ' ');
        else if (name == "tab") spaces = "\t";
        else spaces = kLineSeparator;
        // A space count of 0 adds no run.
        if (spaces.empty()) return;
        run = Run::text_run(std::move(spaces));
    } else if (auto field = field_of(child)) {
        // When the second value is true the field alone makes the run; otherwise the element's XML
        // is kept along with it.
        if (field->second) {
            run = Run::field_run(field->first);
        } else {
            run = object_run(child);
            run.field = field->first;
        }
    } else {
        run = object_run(child);
    }
    run.change = collector.change;
    collector.attach(std::move(run), context, *sheet);
}

Result<void> Reader::footnote(const Element& element, const Inline& context, Collector& collector) {
    Note note;
    note.endnote = element.attr("note-class") == "endnote";
    note.plain_number = true;
    const Element* body = element.child("note-body");
    if (body) {
        // Notes can nest, so the earlier value is put back rather than false, and before the
        // result is unwrapped, so that an error return cannot leave the flag set.
        const bool saved = in_note;
        in_note = true;
        auto paragraphs = outside_body([&] { return collect_paragraphs(*body); });
        in_note = saved;
        note.paragraphs = KV_TRY(std::move(paragraphs));
    }
    // The shell keeps the note, its citation and its body as shallow copies; the body's content
    // lives in `note.paragraphs`.
    Element shell = element.shallow();
    if (const Element* citation = element.child("note-citation")) shell.push(citation->shallow());
    if (body) shell.push(body->shallow());
    note.native = package::structural(DocFormat::Odt, shell);
    notes.push_back(std::move(note));
    // The index is read right after the push, since collecting the body may have added nested
    // notes first.
    Run run = Run::note_run(notes.size() - 1);
    run.change = collector.change;
    collector.attach(std::move(run), context, *sheet);
    return {};
}

void Reader::annotation(const Element& element, const Inline& context, Collector& collector) {
    Comment comment;
    if (auto name = element.attr("name")) comment.id = std::string(*name);
    if (const Element* creator = element.child("creator")) comment.author = creator->text();
    if (const Element* date = element.child("date")) comment.date = date->text();
    comment.text = annotation_text(element.children);
    comments.push_back(std::move(comment));
    Run run = object_run(element);
    run.comment = comments.size() - 1;
    run.change = collector.change;
    collector.attach(std::move(run), context, *sheet);
}

void Reader::change(const Element& element, const Inline& context, Collector& collector) {
    // The element itself is kept at its place whatever its region says, and before
    // `collector.change` is updated below.
    collector.attach(object_run(element), context, *sheet);
    const std::string id(element.attr("change-id").value_or(""));
    const Region* region = nullptr;
    // An unknown id leaves `region` null: no text is added and no range opens.
    if (auto it = regions.find(id); it != regions.end()) region = &it->second;
    const std::optional<Symbol> author = region ? region->author : std::nullopt;
    auto is_kind = [&](RevisionKind kind) { return region && region->kind && *region->kind == kind; };

    if (element.is("change")) {
        // A deletion is a single point in the text; the removed words come from the region and
        // carry their own revision, leaving the collector's current one untouched.
        if (is_kind(RevisionKind::Deletion) && !region->text.empty()) {
            Run run = Run::text_run(region->text);
            run.change = Revision{author, RevisionKind::Deletion};
            collector.attach(std::move(run), context, *sheet);
        }
    } else if (element.is("change-start")) {
        if (is_kind(RevisionKind::Insertion)) open_changes.emplace_back(id, Revision{author, RevisionKind::Insertion});
    } else {
        // Removed by id, not from the top, because ranges may overlap: start A, start B, end A
        // leaves B open.
        std::erase_if(open_changes, [&](const auto& open) { return open.first == id; });
    }
    // The range opened last wins. With A and B open, runs carry B; after B ends they carry A
    // again.
    collector.change = open_changes.empty() ? std::nullopt : std::optional<Revision>(open_changes.back().second);
}

namespace {

// Where a picture set as a character stands, as LibreOffice places it: its
// frame style's vertical position against the line, else against the baseline
// (a character's place is taken as the baseline, as LibreOffice does).
InlineSeat seat_of(const Element& frame, const StyleSheet& sheet) {
    // Each property comes from the first style in the chain that sets it, so the two may come from
    // different styles.
    std::optional<std::string_view> pos, rel;
    if (auto name = frame.attr("style-name"))
        for (const StyleEntry* entry : sheet.chain("graphic", *name, true))
            if (const Element* props = entry->element.child("graphic-properties")) {
                if (!pos) pos = props->qattr("style:vertical-pos");
                if (!rel) rel = props->qattr("style:vertical-rel");
            }
    using Kind = InlineSeat::Kind;
    InlineSeat seat;
    // Tested before the reference, so an explicit offset counts whatever the picture is placed
    // against. Combinations matched by no branch keep the default seat.
    if (pos == "from-top") {
        seat.kind = Kind::Hanging;
        seat.drop = length_or_zero(frame, "y");
    } else if (rel == "line") {
        if (pos == "top") seat.kind = Kind::LineTop;
        else if (pos == "middle") seat.kind = Kind::LineMiddle;
        else if (pos == "bottom") seat.kind = Kind::LineBottom;
    } else if (pos == "middle") {
        seat.kind = Kind::Middle;
    } else if (pos == "bottom") {
        seat.kind = Kind::Hanging;
    }
    return seat;
}

}  // namespace

Result<bool> Reader::frame(const Element& element, const Inline& context, Collector& collector) {
    const Element* picture = element.child("image");
    if (!picture) return false;
    Image image;
    if (auto href = picture->attr("href")) {
        if (href->find("://") != std::string_view::npos) return false;  // never fetched
        std::string_view part = *href;
        while (part.starts_with("./")) part.remove_prefix(2);
        if (!package) return false;
        auto data = KV_TRY(package->read_if_sound(part));
        // A picture whose data does not read back stays in its place, shown as missing.
        const auto& damaged = package->damaged();
        // A part not listed as damaged is simply absent, and the frame stays an object. A damaged
        // one goes on with empty data, which also fails the metafile test below.
        if (!data && std::find(damaged.begin(), damaged.end(), part) == damaged.end()) return false;
        if (data) image.data = std::move(*data);
        image.format = package::extension_of(part);
    } else {
        const Element* binary = picture->child("binary-data");
        if (!binary) return false;
        auto data = base64_decode(binary->text());
        if (!data) return false;
        image.data = std::move(*data);
        // Embedded data has no file name, so the format is worked out from the image, whose data
        // must be set first.
        image.format = package::image_extension(image);
    }
    // An object whose picture is a metafile keeps its own content's text, and
    // shows what the metafile places where it reads.
    if (const Element* object = element.child("object"); object && is_star_view_metafile(image.data)) {
        auto shown = KV_TRY(object_text(*object));
        auto drawing = svm::read(image.data);
        if (drawing) {
            const float w = length_or_zero(element, "width"), h = length_or_zero(element, "height");
            // A missing or zero side falls back to the drawing's own: width 0 and height 50 give
            // the drawing's width by 50.
            drawing = drawing->fitted(w > 0.0f ? w : drawing->width, h > 0.0f ? h : drawing->height);
            // The object's own content wins; the labels serve when it gave no text. They are read
            // here, before the drawing is moved into the run.
            if (!shown && !drawing->labels.empty()) shown = drawing_text(*drawing);
        }
        // With neither content nor labels, the metafile is stored below like any other picture.
        if (shown) {
            Run run = object_run(element);
            run.native->text = std::move(*shown);
            if (drawing) run.native->drawing = std::make_shared<const svm::Drawing>(std::move(*drawing));
            run.change = collector.change;
            collector.attach(std::move(run), context, *sheet);
            return true;
        }
    }
    image.width = length_or_zero(element, "width");
    image.height = length_or_zero(element, "height");
    // Other anchors keep the default seat, since their picture does not stand in the line as a
    // character.
    if (element.attr("anchor-type") == "as-char") image.seat = seat_of(element, *sheet);
    image.native = Native{element.to_xml(), {}, DocFormat::Odt};
    images.push_back(std::move(image));
    Run run = Run::image_run(images.size() - 1);
    run.change = collector.change;
    collector.attach(std::move(run), context, *sheet);
    return true;
}

}  // namespace kavrin_core::document::odt
