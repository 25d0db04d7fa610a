/*
 * Walks the XML of a part and collects the paragraphs that hold letters, with the byte ranges of
 * their text. Scanner keeps one frame per open element and a stack of open paragraphs; the
 * vocabulary and the innermost frame decide what an element means. Character data gathers in one
 * pending draft until another event flushes it as a piece into the innermost paragraph. The
 * locator is told of elements as they open and close, outside skipped subtrees. attribute_rows()
 * and visit() are simpler passes without this state.
 */
#include "core/doc_translate/scan.h"

#include <algorithm>
#include <fmt/format.h>

#include "core/doc_translate/xml/error.h"
#include "core/document/unicode.h"
#include "core/document/xml/reader.h"
#include "core/utf8.h"

namespace kavrin_core::doc_translate::scan {

namespace dx = document::xml;
using markup::Piece;
using markup::PieceKind;
using markup::SpanKey;

namespace {

// Namespaces are tracked because elements are matched by namespace and local name, whatever prefix
// the part uses.
dx::Reader make_reader(std::string_view part) {
    dx::ReaderOptions options;
    options.track_namespaces = true;
    return dx::Reader(part, options);
}

// Character data must be UTF-8: the part's text is spliced as bytes.
Result<std::string_view> decoded(std::string_view raw, size_t offset) {
    const size_t bad = utf8::first_invalid(raw);
    if (bad != std::string_view::npos)
        return fail(xml::xml_error(fmt::format("text is not valid UTF-8 at byte {}", offset + bad)));
    return raw;
}

// The text an entity reference stands for; an unknown entity stays as written.
Result<std::string> reference_text(const dx::Event& event) {
    auto resolved = dx::resolve_reference(event.name);
    if (!resolved) {
        // The resolver gets just the name, so the place in the part is filled in from the event.
        resolved.error().offset = event.begin;
        return fail(xml::xml_error(resolved.error()));
    }
    std::string out;
    if (*resolved) {
        utf8::append(out, **resolved);
    } else {
        out = fmt::format("&{};", event.name);
    }
    return out;
}

// An end tag is resolved through the reader's namespaces, so the locator leaves an element by the
// same sort of name as it entered it.
ElementName end_name(const dx::Reader& reader, const dx::Event& event) {
    return xml::element_name(event.name, xml::ns_of(reader.namespaces().element(event.name)));
}

// What an open element means for the content below it. Skipped covers a whole subtree, Wrapper and
// Run add to the formatting key, and Opaque stands for one inline object. Neutral elements
// contribute nothing, but a paragraph may still open below them.
enum class FrameKind : uint8_t { Neutral, Skipped, Paragraph, Wrapper, Run, RunProperties, Property, Text, Opaque };

// Pushed by each start tag and popped by its end tag; empty tags push none. The meaning of the
// fields depends on the kind.
struct Frame {
    FrameKind kind = FrameKind::Neutral;
    size_t start = 0;   // Wrapper: start tag offset; Text: start tag range
    size_t end = 0;
    std::string bytes;  // Run: its property key; RunProperties: the key being built
};

// Character data gathered over adjacent events. tag_range is set when it stands in a text element;
// start and end span the raw bytes, entity references included.
struct Draft {
    std::optional<std::pair<size_t, size_t>> tag_range;
    SpanKey key;
    std::string text;
    size_t start = 0;
    size_t end = 0;
};

// A paragraph whose end tag has not come yet. Without a location it is still scanned, then
// discarded on closing.
struct OpenParagraph {
    std::optional<locate::Location> location;
    markup::ItemsBuilder items;
    size_t start = 0;
};

// Goes by code points, not bytes. A paragraph such as "12.5 %" has no letter and is left out of
// the scan.
bool has_alphabetic(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        auto d = utf8::decode(text, i);
        if (document::unicode::is_alphabetic(d.ch)) return true;
        i += d.len;
    }
    return false;
}

// Good for one run, since run() moves the result out. The vocabulary and the locator are held by
// reference and must outlive the scanner.
class Scanner {
public:
    Scanner(std::string_view part, const Vocabulary& vocabulary, locate::Locator& locator)
        : reader_(make_reader(part)), vocabulary_(vocabulary), locator_(locator) {}

    Result<std::vector<Scanned>> run() {
        while (true) {
            auto event = reader_.next();
            if (!event) return fail(xml::xml_error(event.error()));
            const dx::Event& e = *event;
            switch (e.kind) {
                case dx::EventKind::Start: start_tag(e); break;
                case dx::EventKind::Empty: empty_tag(e); break;
                case dx::EventKind::End: end_tag(e); break;
                case dx::EventKind::Text:
                case dx::EventKind::CData: {
                    auto text = KV_TRY(decoded(e.content, e.begin));
                    characters(text, e.begin, e.end);
                    break;
                }
                case dx::EventKind::EntityRef: {
                    auto text = KV_TRY(reference_text(e));
                    characters(text, e.begin, e.end);
                    break;
                }
                case dx::EventKind::Eof: {
                    // Nested paragraphs close before the one around them.
                    auto by_start = [](const Scanned& a, const Scanned& b) { return a.start < b.start; };
                    // An inner paragraph starting at 50 is stored before the outer one starting at
                    // 10; sorting restores document order.
                    if (!std::is_sorted(scanned_.begin(), scanned_.end(), by_start)) {
                        std::stable_sort(scanned_.begin(), scanned_.end(), by_start);
                    }
                    return std::move(scanned_);
                }
                // Any other event ends the draft, so no piece has a byte range that reaches across
                // it.
                default: flush(); break;
            }
        }
    }

private:
    const Frame* top() const { return frames_.empty() ? nullptr : &frames_.back(); }
    FrameKind top_kind() const { return frames_.empty() ? FrameKind::Neutral : frames_.back().kind; }

    // Leaves volatile attributes out of the key, so runs that differ in nothing else fall into one
    // span.
    xml::KeepAttribute keep() const {
        const VolatileProps* v = &vocabulary_.volatile_props;
        return [v](Ns ns, std::string_view local) { return v->keeps(ns, local); };
    }

    // The same element can mean different things by its parent frame, and where the vocabulary's
    // lists overlap, the first test wins. Skipped is tested first and so holds anywhere.
    Frame classify(const xml::Element& el, const dx::Event& e) const {
        const Vocabulary& v = vocabulary_;
        if (el.any(v.skipped)) return {FrameKind::Skipped};
        switch (top_kind()) {
            case FrameKind::Neutral:
            // Inside an inline object only paragraphs matter: one nested there is scanned on its
            // own, and everything else is passed through.
            case FrameKind::Opaque:
                if (el.any(v.paragraphs)) return {FrameKind::Paragraph};
                return {FrameKind::Neutral};
            case FrameKind::Paragraph:
            case FrameKind::Wrapper:
                if (el.any(v.paragraphs)) return {FrameKind::Paragraph};
                if (el.any(v.runs)) return {FrameKind::Run};
                if (el.any(v.texts)) return {FrameKind::Text, e.begin, e.end};
                if (el.any(v.wrappers)) return {FrameKind::Wrapper, e.begin};
                // An element in none of the lists counts as an inline object, so it keeps its
                // place in the text as a placeholder.
                return {FrameKind::Opaque};
            case FrameKind::Run:
                // The key starts with the attributes of the properties element itself; its
                // children are appended as they come.
                if (el.any(v.run_properties)) return {FrameKind::RunProperties, 0, 0, el.canonical_attributes(keep())};
                if (el.any(v.texts)) return {FrameKind::Text, e.begin, e.end};
                return {FrameKind::Opaque};
            case FrameKind::RunProperties:
            case FrameKind::Property:
                if (el.any(v.volatile_props.elements)) return {FrameKind::Skipped};
                return {FrameKind::Property};
            case FrameKind::Text: return {FrameKind::Neutral};
            case FrameKind::Skipped: return {FrameKind::Skipped};
        }
        return {FrameKind::Neutral};
    }

    // Walks outwards and stops at the nearest paragraph, so a nested one does not take on
    // formatting from around the outer one. Wrappers are told apart by offset: two alike ones
    // starting at 120 and 300 give different keys and stay separate spans.
    SpanKey key() const {
        SpanKey k;
        for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
            if (it->kind == FrameKind::Paragraph) break;
            if (it->kind == FrameKind::Wrapper) k.wrappers.push_back(it->start);
            if (it->kind == FrameKind::Run) k.properties = it->bytes;
        }
        return k;
    }

    // Properties may nest, so the search goes past Property frames. The pointer leads into frames_
    // and is good only until the next push or pop.
    std::string* run_properties_buffer() {
        for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
            if (it->kind == FrameKind::RunProperties) return &it->bytes;
        return nullptr;
    }

    void add_opaque(FrameKind parent) {
        const bool inside = parent == FrameKind::Paragraph || parent == FrameKind::Wrapper ||
                            parent == FrameKind::Run || parent == FrameKind::RunProperties ||
                            parent == FrameKind::Property || parent == FrameKind::Text;
        if (inside && !paragraphs_.empty()) paragraphs_.back().items.opaque();
    }

    void start_tag(const dx::Event& e) {
        // Must come before a new paragraph is pushed, or the pending text would land in the nested
        // paragraph instead of the outer one.
        flush();
        if (top_kind() == FrameKind::Skipped) {
            // The frame keeps start and end tags balanced. The locator is not entered, and
            // end_tag() accordingly returns before leave().
            frames_.push_back({FrameKind::Skipped});
            return;
        }
        const xml::Element el(reader_, e);
        Frame f = classify(el, e);
        if (f.kind != FrameKind::Skipped) {
            // Comes before locate(), so that the location is taken with the paragraph itself
            // entered.
            locator_.enter(el);
            if (f.kind == FrameKind::Paragraph) {
                paragraphs_.push_back({locator_.locate(), {}, e.begin});
            } else if (f.kind == FrameKind::Property) {
                if (std::string* buffer = run_properties_buffer()) *buffer += el.canonical(keep());
            } else if (f.kind == FrameKind::Opaque) {
                // The new frame is not pushed yet, so top_kind() is still the parent.
                add_opaque(top_kind());
            }
        }
        frames_.push_back(std::move(f));
    }

    // No end event follows, so nothing is pushed and the locator is entered and left right here.
    // An empty paragraph yields no text but still passes through the locator.
    void empty_tag(const dx::Event& e) {
        flush();
        if (top_kind() == FrameKind::Skipped) return;
        const xml::Element el(reader_, e);
        const FrameKind parent = top_kind();
        // Tested before classify(), which could otherwise make the blanks an inline object instead
        // of text.
        if (vocabulary_.space && el.name() == vocabulary_.space->element &&
            (parent == FrameKind::Paragraph || parent == FrameKind::Wrapper)) {
            if (paragraphs_.empty()) return;
            // A count of 3 gives three blanks. A missing, unreadable or too large count gives one,
            // so the part cannot demand a huge string.
            uint64_t count = 1;
            if (auto value = el.attr(vocabulary_.space->count)) {
                auto n = locate::parse_unsigned(*value);
                if (n && *n <= max_space_count) count = *n;
            }
            Piece piece{PieceKind::Space, 0, 0, std::string(count, ' '), e.begin, e.end};
            paragraphs_.back().items.piece(key(), std::move(piece));
            return;
        }
        Frame f = classify(el, e);
        if (f.kind == FrameKind::Skipped) return;
        locator_.enter(el);
        if (f.kind == FrameKind::RunProperties) {
            if (!frames_.empty() && frames_.back().kind == FrameKind::Run) frames_.back().bytes = std::move(f.bytes);
        } else if (f.kind == FrameKind::Property) {
            if (std::string* buffer = run_properties_buffer()) *buffer += el.canonical(keep());
        } else if (f.kind == FrameKind::Opaque) {
            add_opaque(parent);
        }
        locator_.leave(el.name());
    }

    void end_tag(const dx::Event& e) {
        // Must run while the paragraph is still open, or its last text would be lost.
        flush();
        if (frames_.empty()) return;
        Frame f = std::move(frames_.back());
        frames_.pop_back();
        switch (f.kind) {
            case FrameKind::Skipped: return;
            case FrameKind::Paragraph: close_paragraph(); break;
            case FrameKind::RunProperties:
                // The run gets its key once the properties are complete; text that follows in the
                // run reads it through key().
                if (!frames_.empty() && frames_.back().kind == FrameKind::Run) frames_.back().bytes = std::move(f.bytes);
                break;
            case FrameKind::Property:
                // Marks where the property ends, so a child inside it and a sibling after it give
                // different keys.
                if (std::string* buffer = run_properties_buffer()) *buffer += '/';
                break;
            default: break;
        }
        locator_.leave(end_name(reader_, e));
    }

    // Joins adjacent character data: "a &amp; b" at bytes 10 to 19 arrives in three events and
    // becomes one piece "a & b" with that range. Outside a text element it counts only where the
    // vocabulary allows loose text.
    void characters(std::string_view text, size_t before, size_t after) {
        std::optional<std::pair<size_t, size_t>> tag_range;
        const FrameKind kind = top_kind();
        if (kind == FrameKind::Text) {
            tag_range.emplace(frames_.back().start, frames_.back().end);
        } else if (!((kind == FrameKind::Paragraph || kind == FrameKind::Wrapper) && vocabulary_.loose_text)) {
            flush();
            return;
        }
        if (!pending_) {
            // The key is taken once, at the first chunk. Tags flush the draft, so later chunks
            // stand in the same frames.
            pending_ = Draft{tag_range, key(), std::string(text), before, after};
        } else {
            pending_->text += text;
            pending_->end = after;
        }
    }

    void flush() {
        if (!pending_) return;
        if (!paragraphs_.empty()) {
            Draft& d = *pending_;
            Piece piece;
            // Without a tag range the piece keeps its default kind, Loose.
            if (d.tag_range) {
                piece.kind = PieceKind::Element;
                piece.tag_start = d.tag_range->first;
                piece.tag_end = d.tag_range->second;
            }
            piece.text = std::move(d.text);
            piece.start = d.start;
            piece.end = d.end;
            paragraphs_.back().items.piece(std::move(d.key), std::move(piece));
        }
        pending_.reset();
    }

    // Trims, numbers and keeps or drops the paragraph. It is popped before any test, so an early
    // return leaves the stack right.
    void close_paragraph() {
        if (paragraphs_.empty()) return;
        OpenParagraph open = std::move(paragraphs_.back());
        paragraphs_.pop_back();
        if (!open.location) return;
        // Inline objects at the edges are cut off and stay untouched in the part: tab, span, tab,
        // span, break becomes span, tab, span, and just the inner tab gets a number. With no span
        // at all nothing remains, and base_key() gives none.
        auto& items = open.items.items;
        while (!items.empty() && std::holds_alternative<markup::Opaque>(items.back())) items.pop_back();
        auto first_span = std::find_if(items.begin(), items.end(),
                                       [](const markup::Item& i) { return std::holds_alternative<markup::Span>(i); });
        items.erase(items.begin(), first_span);
        auto base = markup::base_key(items);
        if (!base) return;
        markup::Paragraph paragraph{std::move(*open.location), std::move(items), {}, std::move(*base)};
        paragraph.assign_roles();
        if (!has_alphabetic(paragraph.plain())) return;
        scanned_.push_back({std::move(paragraph), open.start});
    }

    dx::Reader reader_;
    const Vocabulary& vocabulary_;
    locate::Locator& locator_;
    std::optional<Draft> pending_;
    std::vector<Frame> frames_;
    std::vector<OpenParagraph> paragraphs_;
    std::vector<Scanned> scanned_;
};

}  // namespace

Result<std::vector<Scanned>> scan(std::string_view part, const Vocabulary& vocabulary, locate::Locator& locator) {
    return Scanner(part, vocabulary, locator).run();
}

// One row per matching element at any depth, in document order. Cells follow the order of
// attributes and are empty where the element lacks one.
Result<std::vector<std::vector<std::optional<std::string>>>> attribute_rows(
    std::string_view part, ElementName element, std::span<const ElementName> attributes) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    dx::Reader reader = make_reader(part);
    while (true) {
        auto event = reader.next();
        if (!event) return fail(xml::xml_error(event.error()));
        const dx::Event& e = *event;
        if (e.kind == dx::EventKind::Eof) return rows;
        if (e.kind == dx::EventKind::Text) {
            // The text is not used, but invalid UTF-8 in it still fails the whole call.
            KV_TRY(decoded(e.content, e.begin));
        } else if (e.kind == dx::EventKind::Start || e.kind == dx::EventKind::Empty) {
            const xml::Element el(reader, e);
            if (el.name() != element) continue;
            auto& row = rows.emplace_back();
            row.reserve(attributes.size());
            for (const ElementName& a : attributes) row.push_back(el.attr(a));
        }
    }
}

// The visitor gets either an element or a text, never both. The element lives only for the
// duration of the call, so its pointer must not be kept.
Result<void> visit(std::string_view part, const std::function<void(const Visit&)>& visitor) {
    dx::Reader reader = make_reader(part);
    while (true) {
        auto event = reader.next();
        if (!event) return fail(xml::xml_error(event.error()));
        const dx::Event& e = *event;
        if (e.kind == dx::EventKind::Eof) return {};
        if (e.kind == dx::EventKind::Text) {
            auto text = KV_TRY(decoded(e.content, e.begin));
            visitor(Visit{nullptr, text});
        } else if (e.kind == dx::EventKind::Start || e.kind == dx::EventKind::Empty) {
            const xml::Element el(reader, e);
            visitor(Visit{&el, {}});
        }
    }
}

}  // namespace kavrin_core::doc_translate::scan
