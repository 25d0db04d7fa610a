/*
 * Decides which elements stay as source instead of being read, finds where each one ends, and
 * draws out the words it shows. The reader asks kept_kind about a start tag, hands the tag to
 * KeptFinder::find and resumes tokenizing at the end offset it gets back. The end is searched in
 * the raw page text, not in tokens, so the tag has to be a view into the same page the finder was
 * built on. The two markup tests at the end work from stored markup alone.
 */
#include "core/document/html/kept.h"

#include <initializer_list>

#include "core/utf8.h"

namespace kavrin_core::document::html {

namespace {

using Names = std::initializer_list<std::string_view>;

bool is_one_of(std::string_view name, Names names) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Hyphen and colon belong to a name, so "select-box" is not taken for "select".
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':';
}

// `name` (lower case) is written at `at`, a whole tag name.
bool name_at(std::string_view page, std::size_t at, std::string_view name) {
    if (at + name.size() > page.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (lower(page[at + i]) != name[i]) return false;
    // The name has to stop here: "<selected" does not match "select", while a name cut off by the
    // end of the page does.
    return at + name.size() == page.size() || !is_name_char(page[at + name.size()]);
}

bool is_void(std::string_view name) { return is_one_of(name, {"input", "link", "meta", "base", "embed"}); }

// Their content is text to the tokenizer, or they cannot hold themselves: the first end tag closes them.
bool is_flat(std::string_view name) {
    return is_one_of(name, {"script", "style", "textarea", "template", "noscript", "select", "button"});
}

// Decodes one level, as the scan moves past each entity: "&amp;lt;" becomes "&lt;" and stays so.
// An "&" that starts no entity is copied as it is.
std::string decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            if (auto e = decode_entity(text.substr(i))) {
                out += utf8::encode(e->ch);
                i += e->length;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// A space is written only once a further character follows, which drops whitespace at both ends: "
// a  b " gives "a b".
std::string collapsed(std::string_view text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (is_html_space(c)) {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// The words of the element's content, markup left out; for a list of choices the
// chosen one (the first when none is marked).
std::string inner_words(std::string_view inner, std::string_view name) {
    // A textarea shows its content as typed, so tags inside it are text and its line breaks stay.
    if (name == "textarea") return decoded(inner);
    Tokenizer tokens(inner);
    std::string all, option, chosen, first;
    bool in_option = false, marked = false, have_first = false;
    // Runs at the next option, at an option's end tag and at the end of the content, because the
    // end tag may be left out. Outside an option it does nothing.
    const auto close_option = [&] {
        if (!in_option) return;
        in_option = false;
        if (!have_first) first = option, have_first = true;
        if (marked && chosen.empty()) chosen = option;
    };
    while (auto token = tokens.next()) {
        if (const auto* text = std::get_if<TextToken>(&*token)) {
            all += text->text;
            if (in_option) option += text->text;
        } else if (const auto* tag = std::get_if<Tag>(&*token); tag && tag->name == "option") {
            close_option();
            in_option = true;
            // The presence of the attribute marks the option; its value plays no part.
            marked = tag->attr("selected").has_value();
            option.clear();
        } else if (const auto* end = std::get_if<EndTag>(&*token); end && end->name == "option") {
            close_option();
        }
    }
    close_option();
    if (name == "select") return collapsed(decoded(chosen.empty() ? first : chosen));
    return collapsed(decoded(all));
}

}  // namespace

// Names are compared exactly, so the caller has to pass them in lower case.
std::optional<KeptKind> kept_kind(std::string_view name) {
    if (is_one_of(name, {"script", "style", "template", "noscript", "link", "meta", "base"})) return KeptKind::Invisible;
    if (is_one_of(name, {"input", "textarea", "select", "button", "iframe", "object", "embed", "video", "audio",
                         "canvas", "svg", "math", "map"}))
        return KeptKind::Inline;
    return std::nullopt;
}

std::optional<std::size_t> KeptFinder::close_of(const std::string& name, std::size_t from) {
    if (auto it = unclosed_from_.find(name); it != unclosed_from_.end() && from >= it->second) return std::nullopt;
    const bool flat = is_flat(name);
    // The start tag before `from` is already open and counts as one. For an object inside an
    // object the inner start tag raises this to 2, the first end tag brings it to 1, and the
    // second to 0 ends the search.
    std::size_t depth = 1;
    for (std::size_t at = page_.find('<', from); at != std::string_view::npos; at = page_.find('<', at + 1)) {
        const bool closing = at + 1 < page_.size() && page_[at + 1] == '/';
        if (!name_at(page_, at + (closing ? 2 : 1), name)) continue;
        if (!closing) {
            // A flat element does not nest: the text "<script" inside a script must not ask for a
            // second end tag.
            if (!flat) ++depth;
            continue;
        }
        if (--depth > 0) continue;
        const std::size_t gt = page_.find('>', at);
        // An end tag without its ">" takes the rest of the page.
        return gt == std::string_view::npos ? page_.size() : gt + 1;
    }
    unclosed_from_[name] = from;  // a later search could only start further on
    return std::nullopt;
}

KeptElement KeptFinder::find(const Tag& tag) {
    // The offset comes from subtracting pointers, which is valid only while tag.raw points into
    // page_.
    const std::size_t start = static_cast<std::size_t>(tag.raw.data() - page_.data());
    const std::size_t open_end = start + tag.raw.size();
    KeptElement out;
    out.end = open_end;
    if (tag.name == "input") {
        const std::string type = ascii_lower(tag.attr("type").value_or(""));
        // Types outside the list, such as checkbox or hidden, leave the text empty. A missing type
        // counts as a text field.
        if (is_one_of(type, {"", "text", "search", "email", "url", "tel", "number", "submit", "button", "reset"}))
            out.text = std::string(tag.attr("value").value_or(""));
        return out;
    }
    if (is_void(tag.name) || tag.raw.ends_with("/>")) return out;
    const auto close = close_of(tag.name, open_end);
    if (!close) return out;
    out.end = *close;
    if (is_one_of(tag.name, {"textarea", "select", "button"})) {
        // Searching back from the end finds the "<" of the end tag. In "<button>Go</button>" the
        // element ends at 19, the end tag starts at 10 and the start tag ends at 8, so the inner
        // part is the two characters "Go".
        const std::size_t inner_end = page_.rfind('<', *close - 1);
        out.text = inner_words(page_.substr(open_end, inner_end - open_end), tag.name);
    }
    return out;
}

bool kept_markup_invisible(std::string_view markup) {
    if (!markup.starts_with('<')) return false;
    std::size_t end = 1;
    while (end < markup.size() && is_name_char(markup[end])) ++end;
    // For an end tag the name stops at the slash and is empty, so the result is false.
    const std::string name = ascii_lower(markup.substr(1, end - 1));
    if (kept_kind(name) == KeptKind::Invisible) return true;
    // A hidden field draws nothing either.
    if (name != "input") return false;
    const std::string head = ascii_lower(markup);
    // The markup is searched as text, hence the three ways of quoting the value.
    return head.find("type=\"hidden\"") != std::string::npos || head.find("type=hidden") != std::string::npos ||
           head.find("type='hidden'") != std::string::npos;
}

bool kept_markup_is_block(std::string_view markup) {
    if (!markup.starts_with('<')) return false;
    const bool closing = markup.size() > 1 && markup[1] == '/';
    const std::size_t at = closing ? 2 : 1;
    // A form is stored as separate start and end tags around content that is read; the other kept
    // elements have their end tag in the same markup.
    if (closing) return name_at(markup, at, "form");
    for (std::string_view name : {"table", "form", "script", "style", "template", "noscript", "link", "meta", "base"})
        if (name_at(markup, at, name)) return true;
    return false;
}

}  // namespace kavrin_core::document::html
