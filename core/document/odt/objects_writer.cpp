// The atomic runs of a paragraph: pictures, footnotes, comments and page fields.

#include <algorithm>

#include <fmt/format.h>

#include "core/base64.h"
#include "core/document/odt/writer.h"

namespace kavrin_core::document::odt {

using xml::Element;

namespace {

// Footnotes nested deeper than this are written with an empty body.
constexpr std::size_t kMaxNoteDepth = 16;

}  // namespace

// Kept ODT markup wins over the picture's bytes: when it parses, its frame is returned with at
// most the size changed and no picture part is added. Otherwise a frame is built around the data.
// An index outside the document's images gives nothing.
std::optional<Element> Writer::image(std::size_t index) {
    if (index >= document->images.size()) return std::nullopt;
    const Image& picture = document->images[index];
    if (auto frame = package::parse_native(picture.native, DocFormat::Odt, write_back)) {
        // Unless both sides are positive, the kept frame holds on to the size it came with.
        if (picture.width > 0 && picture.height > 0) {
            set_length(*frame, "svg:width", picture.width);
            set_length(*frame, "svg:height", picture.height);
        }
        return frame;
    }
    // A format text is used in a part name only when it is a plain extension;
    // anything else goes in as PNG when it decodes, else without extension.
    std::string extension = package::safe_extension(picture);
    const Bytes* data = &picture.data;
    // Declared outside the branch because data may point into it until the bytes are encoded or
    // copied below.
    std::optional<Bytes> png;
    if (extension.empty()) {
        png = package::to_png(picture.data);
        if (png) {
            extension = "png";
            data = &*png;
        }
    }
    const std::string media_type(package::media_type(extension));
    Element draw_image("draw:image");
    // A flat file has no parts to refer to, so the bytes go inline as base64; a package gets a
    // part and a link to it.
    if (flat) {
        draw_image.push(Element("office:binary-data").with_text(base64_encode(*data)));
    } else {
        std::string path;
        // Parts are remembered by image index, so a picture shown three times is stored once and
        // linked three times.
        if (auto known = picture_paths.find(index); known != picture_paths.end()) {
            path = known->second;
        } else {
            path = unique("Pictures/kavrin_image", extension.empty() ? std::string() : "." + extension);
            picture_paths.emplace(index, path);
            pictures.push_back(PicturePart{path, *data, media_type});
        }
        draw_image.set_attr("xlink:href", path);
        draw_image.set_attr("xlink:type", "simple");
        draw_image.set_attr("xlink:show", "embed");
        draw_image.set_attr("xlink:actuate", "onLoad");
    }
    draw_image.set_attr("draw:mime-type", media_type);
    auto [width, height] = package::image_extent(picture);
    Element frame("draw:frame");
    frame.set_attr("draw:name", unique("KvImage"));
    frame.set_attr("text:anchor-type", "as-char");
    frame.set_attr("svg:width", points(width));
    frame.set_attr("svg:height", points(height));
    frame.set_attr("draw:z-index", "0");
    frame.push(std::move(draw_image));
    return frame;
}

// Kept markup supplies the attributes, while the class, citation text and body are written anew
// from the model. Paragraphs may themselves hold notes, so this can be re-entered through
// paragraphs() with open_notes_ as the stack of notes being written.
Result<std::optional<Element>> Writer::footnote(std::size_t index) {
    if (index >= document->notes.size()) return std::optional<Element>();
    const Note& note = document->notes[index];
    std::optional<Element> kept = package::parse_native(note.native, DocFormat::Odt, write_back);
    if (kept && !kept->is("note")) kept.reset();

    Element out = kept ? kept->shallow() : Element("text:note").with_attr("text:id", "");
    out.set_attr("text:note-class", note.endnote ? "endnote" : "footnote");
    // A kept id survives only on its first use; a copy of the same note gets a fresh one. Both
    // branches record the id, so ids stay distinct among the notes written.
    auto id = out.attr("id");
    if (id && !id->empty() && !note_ids.contains(std::string(*id))) {
        note_ids.emplace(*id);
    } else {
        const std::string fresh = unique("ftn");
        out.set_attr("text:id", fresh);
        note_ids.insert(fresh);
    }
    // Taken before the body is written, so an outer note is numbered ahead of the notes inside it:
    // the outer one is 1, the nested one 2. A note with its own label uses up a number too: "*" is
    // followed by 2.
    const std::uint64_t number = ++note_count;

    const Element* kept_citation = kept ? kept->child("note-citation") : nullptr;
    Element citation = kept_citation ? kept_citation->shallow() : Element("text:note-citation");
    auto label = kept_citation ? kept_citation->attr("label") : std::nullopt;
    citation.children.emplace_back(xml::Text{label ? std::string(*label) : std::to_string(number)});

    const Element* kept_body = kept ? kept->child("note-body") : nullptr;
    Element body = kept_body ? kept_body->shallow() : Element("text:note-body");
    // A note that refers to itself, or notes nested past the limit, would be
    // written inside themselves for ever: such a note gets an empty body.
    const bool recursive = std::ranges::find(open_notes_, index) != open_notes_.end();
    if (!recursive && open_notes_.size() < kMaxNoteDepth) {
        open_notes_.push_back(index);
        auto written = paragraphs(note.paragraphs);
        // Popped before the error check, so a failed body does not leave the note marked as open.
        open_notes_.pop_back();
        if (!written) return std::unexpected(std::move(written).error());
        for (Element& e : *written) body.push(std::move(e));
    }
    out.push(std::move(citation));
    out.push(std::move(body));
    return std::optional<Element>(std::move(out));
}

std::optional<Element> Writer::annotation(const Run& run, std::size_t index) {
    std::optional<Element> kept = package::parse_native(run.native, DocFormat::Odt, write_back);
    if (kept && !kept->is("annotation")) kept.reset();
    // Without a comment in the model, the run's kept annotation goes back as it was, or nothing if
    // there is none.
    if (index >= document->comments.size()) return kept;
    const Comment& comment = document->comments[index];
    const bool was_kept = kept.has_value();
    Element out = was_kept ? std::move(*kept) : Element("office:annotation");
    if (!was_kept && !comment.id.empty()) out.set_attr("office:name", comment.id);
    if (was_kept && !comment.id.empty() && out.attr("name")) {
        // The value is changed in place so that the attribute keeps its prefix and position. A
        // kept annotation without a name does not gain one.
        for (auto& [name, value] : out.attrs) {
            if (xml::local(name) == "name") {
                value = comment.id;
                break;
            }
        }
    }
    const bool no_author = !was_kept && comment.author.empty();
    set_text_child(out, "dc:creator", no_author ? std::nullopt : std::optional<std::string_view>(comment.author),
                   std::nullopt);
    set_text_child(out, "dc:date", comment.date ? std::optional<std::string_view>(*comment.date) : std::nullopt,
                   "dc:creator");
    // Kept paragraphs and lists stay, formatting included, as long as they still read as the
    // comment's text. One difference replaces them all with plain paragraphs.
    if (annotation_text(out.children) != comment.text) {
        std::erase_if(out.children, [](const xml::Node& node) {
            const Element* e = node.element();
            return e && (e->is("p") || e->is("h") || e->is("list"));
        });
        std::string_view text = comment.text;
        while (true) {
            // The last piece has no break after it, so find gives npos and substr takes the rest.
            // "a\nb" makes two paragraphs, and "a\n" makes "a" and an empty one.
            const std::size_t end = text.find('\n');
            out.push(text_paragraph(text.substr(0, end)));
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
    }
    return out;
}

Element Writer::field(const Run& run, Field kind) const {
    if (auto kept = package::parse_native(run.native, DocFormat::Odt, write_back)) {
        // Only the kind is compared, not the exact flag, so kept markup with attributes the model
        // cannot describe is written back whole. A run whose kind has changed gets a fresh
        // element.
        if (auto found = field_of(*kept); found && found->first == kind) return std::move(*kept);
    }
    if (kind == Field::Page) return Element("text:page-number").with_attr("text:select-page", "current");
    return Element("text:page-count");
}

}  // namespace kavrin_core::document::odt
