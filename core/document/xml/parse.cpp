/*
 * Turns the bytes of an XML document into a tree of elements and stops at the first error with a
 * CoreError. parse strips a byte-order mark, converts the bytes to UTF-8 where needed and pulls
 * events from a Reader. A start tag goes through open onto a stack; its end tag takes it off again
 * and hands it to the fold callback or to attach. Names, text and attribute values are checked as
 * UTF-8 before they are copied into the tree. Events are views into the bytes being read, so a
 * converted string has to outlive the reader.
 */
#include <unicode/ucnv.h>

#include <fmt/format.h>

#include "core/document/xml/tree.h"
#include "core/utf8.h"

namespace kavrin_core::document::xml {

namespace {

CoreError malformed(std::string_view detail) { return CoreError::conversion(fmt::format("malformed xml: {}", detail)); }

CoreError malformed(const SyntaxError& e) { return malformed(e.display()); }

// XML end-of-line handling: CR LF and a lone CR become LF.
void append_normalised_lines(std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // Steps over the LF of a CR LF pair: "a\r\n\rb" becomes a, two line feeds and b.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
}

// `offset` is where `bytes` starts in the input, so a bad byte 3 into a value that starts at 40 is
// reported at byte 43.
Result<void> check_utf8(std::string_view bytes, std::size_t offset, std::string_view what) {
    const std::size_t bad = utf8::first_invalid(bytes);
    if (bad == std::string_view::npos) return {};
    return fail(malformed(fmt::format("invalid UTF-8 in {} at byte {}", what, offset + bad)));
}

// Appends the resolved reference `&name;` found at `offset`.
Result<void> append_reference(std::string_view name, std::size_t offset, std::string& out) {
    auto resolved = resolve_reference(name);
    // resolve_reference does not know where the reference stands and reports offset 0, so the
    // position is filled in here.
    if (!resolved) {
        resolved.error().offset = offset;
        return fail(malformed(resolved.error()));
    }
    // Success with nothing inside means a name that is neither a character reference nor
    // predefined. Without a DTD it has no value, so the parse fails.
    if (!*resolved) return fail(malformed(fmt::format("unknown entity {}", name)));
    utf8::append(out, **resolved);
    return {};
}

// An attribute value as read without a DTD: references resolved, each tab,
// line feed and carriage return a space (CR LF counting as one).
Result<std::string> attribute_value(std::string_view raw, std::size_t offset) {
    // Once this has passed, the value can be scanned byte by byte: the bytes of a multi-byte
    // character are 0x80 or above and match none of the ASCII tests below.
    KV_CHECK(check_utf8(raw, offset, "an attribute value"));
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\r') {
            out += ' ';
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else if (c == '\n' || c == '\t') {
            out += ' ';
        } else if (c == '&') {
            // The name runs to the next ';' whatever lies between, so "a & b;" fails as the
            // unknown entity " b", while "a & b" fails here as a bare ampersand.
            auto semi = raw.find(';', i + 1);
            if (semi == std::string_view::npos || semi == i + 1) {
                return fail(malformed(
                    SyntaxError{"bare '&' (an unescaped ampersand or an unterminated reference)", offset + i}));
            }
            // The resolved character goes in as it is: a literal line feed turns into a space, but
            // &#10; stays a line feed.
            KV_CHECK(append_reference(raw.substr(i + 1, semi - i - 1), offset + i, out));
            // Leaves i on the ';', which the loop's own increment then passes.
            i = semi;
        } else {
            out += c;
        }
    }
    return out;
}

// The encoding named by the XML declaration, when there is one.
std::string_view declared_encoding(std::string_view bytes) {
    // Gives a view into `bytes`, empty when a part is missing. The quote that opens the name also
    // decides which one closes it, so encoding='latin1' and encoding="latin1" both give latin1.
    if (!bytes.starts_with("<?xml")) return {};
    auto end = bytes.find("?>");
    if (end == std::string_view::npos) return {};
    std::string_view decl = bytes.substr(0, end);
    auto at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    auto quote = decl.find_first_of("\"'", at);
    if (quote == std::string_view::npos) return {};
    auto close = decl.find(decl[quote], quote + 1);
    if (close == std::string_view::npos) return {};
    return decl.substr(quote + 1, close - quote - 1);
}

bool is_utf8_name(std::string_view name) {
    std::string lower;
    // Adds 32 to ASCII capitals ('U', 85, becomes 'u', 117), which does not depend on the locale.
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower == "utf-8" || lower == "utf8";
}

// A document in another encoding than UTF-8 (UTF-16 with a byte-order mark,
// or one its declaration names) converted to UTF-8; nothing when it already
// is UTF-8.
Result<std::optional<std::string>> to_utf8(std::string_view bytes) {
    std::string from;
    // The mark is looked at first and wins over a declaration. ICU's UTF-16 converter takes the
    // byte order from it.
    if (bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE")) {
        from = "UTF-16";
    } else {
        std::string_view declared = declared_encoding(bytes);
        if (declared.empty() || is_utf8_name(declared)) return std::optional<std::string>{};
        // Copied into a string because ucnv_convert wants a null-terminated name, which a view
        // does not promise.
        from = declared;
    }
    UErrorCode status = U_ZERO_ERROR;
    // A first run without a buffer, just to learn the output length. ICU reports
    // U_BUFFER_OVERFLOW_ERROR for it, which is the expected outcome here and no failure.
    int32_t needed = ucnv_convert("UTF-8", from.c_str(), nullptr, 0, bytes.data(),
                                  static_cast<int32_t>(bytes.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return fail(malformed(fmt::format("unsupported encoding {}", from)));
    }
    std::string out(static_cast<std::size_t>(needed), '\0');
    // ICU calls return at once when the status they are given holds an error, so the overflow from
    // the first run has to be cleared.
    status = U_ZERO_ERROR;
    ucnv_convert("UTF-8", from.c_str(), out.data(), needed, bytes.data(), static_cast<int32_t>(bytes.size()),
                 &status);
    // The buffer has exactly the needed length and no room for a terminator, hence the tolerated
    // warning.
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
        return fail(malformed(fmt::format("cannot decode the document as {}", from)));
    }
    return std::optional<std::string>(std::move(out));
}

}  // namespace

// `tag` must be a Start or Empty event of this same reader, since offsets are worked out from its
// views.
Result<Element> open(const Reader& reader, const Event& tag) {
    KV_CHECK(check_utf8(tag.name, tag.begin + 1, "a tag name"));
    Element element{std::string(tag.name)};
    auto attributes = reader.strict_attributes(tag);
    if (!attributes) return fail(malformed(attributes.error()));
    element.attrs.reserve(attributes->size());
    for (const RawAttribute& a : *attributes) {
        KV_CHECK(check_utf8(a.name, a.begin, "an attribute name"));
        // The value points into the reader's input, so the pointer difference is its byte offset.
        std::size_t value_offset = static_cast<std::size_t>(a.value.data() - reader.input().data());
        std::string value = KV_TRY(attribute_value(a.value, value_offset));
        element.attrs.emplace_back(std::string(a.name), std::move(value));
    }
    return element;
}

// `fold` is offered an element when its end tag arrives, together with the ancestors still open,
// outermost first. If it returns true the element is dropped, otherwise it is attached. The root
// and empty-element tags are not offered.
Result<Element> parse(std::string_view bytes, const Fold& fold) {
    if (bytes.size() >= 3 && bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    auto converted = KV_TRY(to_utf8(bytes));
    if (converted) {
        bytes = *converted;
        // A converter may carry the mark over as U+FEFF, which is these three bytes in UTF-8.
        // Offsets in errors count from the bytes left after this step.
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    }

    Reader reader(bytes);
    std::vector<Element> stack;
    std::vector<std::size_t> held;  // for each open element, the nodes it holds with itself
    std::optional<Element> root;
    std::string scratch;
    std::size_t nodes = 0;  // in the tree: a subtree folded away no longer counts
    while (true) {
        auto next = reader.next();
        if (!next) return fail(malformed(next.error()));
        const Event& event = *next;
        const EventKind kind = event.kind;
        if (kind == EventKind::Start || kind == EventKind::Empty || kind == EventKind::Comment || kind == EventKind::PI) {
            ++nodes;
            // Past max_nodes a document goes on only if it has spent at least min_bytes_per_node
            // bytes per node still counted; max_nodes_hard applies regardless. The test comes
            // before the element is built, so a refused node costs no memory.
            const bool lean = event.begin < nodes * min_bytes_per_node;
            if (nodes > max_nodes && (lean || nodes > max_nodes_hard))
                return fail(CoreError::document_too_large(
                    fmt::format("malformed xml: more than {} elements", lean ? max_nodes : max_nodes_hard)));
        }
        switch (event.kind) {
            case EventKind::Start:
                stack.push_back(KV_TRY(open(reader, event)));
                // `held` moves in step with `stack`, and the 1 is the element itself.
                held.push_back(1);
                break;
            case EventKind::End: {
                // The reader already refuses an end tag with nothing open; this guards the back()
                // calls below.
                if (stack.empty()) return fail(malformed("unbalanced end tag"));
                Element done = std::move(stack.back());
                stack.pop_back();
                const std::size_t inside = held.back();
                held.pop_back();
                // With b inside a and an empty c inside b, nodes is 3 and b holds 2. Folding b
                // leaves nodes at 1 and a holding 1; keeping it makes a hold 3.
                if (fold && !stack.empty() && fold(std::span<Element>(stack), done)) {
                    nodes -= inside;
                    break;
                }
                if (!held.empty()) held.back() += inside;
                attach(stack, root, Node(std::move(done)));
                break;
            }
            case EventKind::Empty:
                if (!held.empty()) ++held.back();
                attach(stack, root, Node(KV_TRY(open(reader, event))));
                break;
            case EventKind::Text:
                if (stack.empty()) break;  // outside the root: dropped
                KV_CHECK(check_utf8(event.content, event.begin, "text"));
                // Copied once: a paragraph of tens of millions of characters is one text.
                if (event.content.find('\r') == std::string_view::npos) {
                    push_text(stack, event.content);
                    break;
                }
                scratch.clear();
                append_normalised_lines(event.content, scratch);
                push_text(stack, scratch);
                break;
            case EventKind::CData:
                if (stack.empty()) break;
                // The content starts 9 bytes into the event, after the opening delimiter.
                KV_CHECK(check_utf8(event.content, event.begin + 9, "a CDATA section"));
                push_text(stack, event.content);
                break;
            case EventKind::Comment:
                if (!held.empty()) ++held.back();
                attach(stack, root, Node(Raw{fmt::format("<!--{}-->", event.content)}));
                break;
            case EventKind::PI:
                if (!held.empty()) ++held.back();
                attach(stack, root, Node(Raw{fmt::format("<?{}?>", utf8::lossy(event.content))}));
                break;
            case EventKind::Decl:
            // The DTD is skipped, so a reference to an entity declared there fails as unknown.
            case EventKind::DocType:
                break;
            case EventKind::EntityRef:
                // Resolved text bypasses the line-end handling, so &#13; stays a carriage return.
                scratch.clear();
                KV_CHECK(append_reference(event.name, event.begin, scratch));
                push_text(stack, scratch);
                break;
            case EventKind::Eof:
                // The reader does not treat elements left open at the end as an error, so it is
                // checked here.
                if (!stack.empty()) return fail(malformed("unclosed element"));
                if (!root) return fail(malformed("no root element"));
                return std::move(*root);
        }
    }
}

}  // namespace kavrin_core::document::xml
