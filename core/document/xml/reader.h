// The one XML pull reader of the program: a small tokenizer over the bytes of a
// document that hands out one event at a time, each with its byte range in the
// input and its raw bytes, so callers can splice the input back exactly.
//
// It never processes a DTD and never expands entities itself: references in
// text come out as EntityRef events (or stay inside Text, by option), and
// attribute values are handed out raw. Callers that want values decoded use
// `unescape`. Unbound prefixes and unknown entity names are not its concern.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/xml/namespaces.h"

namespace kavrin_core::document::xml {

enum class EventKind {
    Start,      // <name attrs>
    End,        // </name>
    Empty,      // <name attrs/>
    Text,       // character data between markup
    CData,      // <![CDATA[content]]>
    Comment,    // <!--content-->
    Decl,       // <?xml content?>
    PI,         // <?content?>
    DocType,    // <!DOCTYPE content>
    EntityRef,  // &name;
    Eof,
};

struct Event {
    EventKind kind = EventKind::Eof;
    std::size_t begin = 0;  // offset of the first byte of the event
    std::size_t end = 0;    // offset just past it
    std::string_view raw;   // input[begin, end)
    // Start, Empty, End: the qualified name as written. EntityRef: the name
    // between "&" and ";" ("amp", "#10", "#x41"). PI and Decl: the target.
    std::string_view name;
    // Start, Empty: the raw bytes of the attribute list (after the name, up to
    // "/>" or ">"). Text: the text as written. CData, Comment, DocType: what
    // stands between the markup's delimiters. PI, Decl: everything between
    // "<?" and "?>".
    std::string_view content;
};

// A failure of the reader: what is wrong, and at which byte of the input.
struct SyntaxError {
    std::string message;
    std::size_t offset = 0;

    // "<message> at byte <offset>"
    std::string display() const;
};

template <class T>
using Parsed = std::expected<T, SyntaxError>;

// One attribute of a tag, as written.
struct RawAttribute {
    std::string_view name;
    std::string_view value;  // between the quotes, references not replaced
    char quote = '"';
    std::size_t begin = 0;   // offsets into the reader's input
    std::size_t end = 0;
};

// Walks the attribute list of a tag in document order. Attributes that do not
// parse (no "=", no quotes, a stray character) are passed over: the walk
// resumes at the next whitespace.
class AttributeCursor {
public:
    AttributeCursor(std::string_view input, std::size_t begin, std::size_t end)
        : input_(input), pos_(begin), end_(end) {}

    std::optional<RawAttribute> next();

private:
    std::string_view input_;
    std::size_t pos_;
    std::size_t end_;
};

struct ReaderOptions {
    // An end tag must name the innermost open element.
    bool check_end_names = true;
    // Deeper nesting is refused: hostile inputs cannot make callers recurse
    // without bound.
    std::size_t max_depth = 1000;
    // References in text come as their own EntityRef events; when false they
    // stay inside the Text event's content.
    bool split_references = true;
    // Keep a namespace resolver up to date (see `namespaces()`).
    bool track_namespaces = false;
};

class Reader {
public:
    explicit Reader(std::string_view input, ReaderOptions options = {});

    // The next event; Eof at the end (and again on every later call). At the
    // end of input open elements are no error of the reader: callers decide.
    Parsed<Event> next();

    // The attributes of a Start or Empty event, lenient walk.
    AttributeCursor attributes(const Event& tag) const;
    // The attributes of a Start or Empty event, checked strictly: a missing
    // "=", a value without quotes, a "<" inside a value or a repeated name is
    // an error.
    Parsed<std::vector<RawAttribute>> strict_attributes(const Event& tag) const;

    std::string_view input() const { return input_; }
    std::size_t offset() const { return pos_; }
    // Elements open after the last event.
    std::size_t depth() const { return open_.size(); }
    // Namespace declarations in effect at the last Start, Empty or End event
    // (and between events). Only kept when `track_namespaces` is set.
    const NamespaceResolver& namespaces() const { return resolver_; }

private:
    Parsed<Event> read_markup();
    Parsed<Event> read_text();
    Parsed<Event> read_reference();
    Parsed<Event> read_tag();
    Parsed<Event> read_end_tag();
    Parsed<Event> read_bang();
    Parsed<Event> read_pi();
    Event make(EventKind kind, std::size_t begin, std::size_t end) const;

    std::string_view input_;
    ReaderOptions options_;
    std::size_t pos_ = 0;
    std::vector<std::string_view> open_;
    NamespaceResolver resolver_;
    bool pop_scope_ = false;  // the last event was Empty or End: its scope closes now
};

// Resolves a character reference name ("#10", "#x41") to its code point, or
// one of the five predefined entities; nothing for any other name.
std::optional<char32_t> predefined_entity(std::string_view name);
// The same, with an error for a malformed or out-of-range character reference.
Parsed<std::optional<char32_t>> resolve_reference(std::string_view name);

// Text or an attribute value with its character references and predefined
// entities replaced. `unknown_entity` receives the first other entity name;
// the result is then empty and `unknown_entity` set.
Parsed<std::string> unescape(std::string_view raw, std::string* unknown_entity);

}  // namespace kavrin_core::document::xml
