/*
 * Builds the program's errors and puts them into words: one form for the user, one that shows the
 * error's case and fields. It also cuts a service's reply down to one line of limited length. A
 * reply that looks like an HTML page goes through page_words and markup_text first, and one_line
 * then tidies the spacing for pages and plain replies alike.
 */
#include "core/error.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "core/utf8.h"

namespace kavrin_core::error {

namespace {

// A path as the user reads it: ill-formed UTF-8 shows as U+FFFD.
std::string lossy_path(const std::filesystem::path& path) { return utf8::lossy(path.native()); }

// Escapes quotes and backslashes and leaves line breaks as they are: a"b becomes "a\"b" with its
// quotes.
std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

namespace {

// Changes A to Z alone and leaves other bytes as they are, so UTF-8 sequences pass through intact
// and the locale has no say.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where `what` (lower case) next starts in `text` at or after `from`, ignoring ASCII case.
std::size_t find_lower(std::string_view text, std::string_view what, std::size_t from) {
    for (std::size_t at = from; at + what.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < what.size() && lower(text[at + i]) == what[i]) ++i;
        if (i == what.size()) return at;
    }
    return std::string_view::npos;
}

// The reply must begin with a tag and also hold one of these page tags: "<p>no</p>" stays plain
// text, as does a sentence that mentions "<html" further on.
bool looks_like_markup(std::string_view said) {
    const std::size_t first = said.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos || said[first] != '<') return false;
    return find_lower(said, "<html", first) != std::string_view::npos ||
           find_lower(said, "<!doctype", first) != std::string_view::npos ||
           find_lower(said, "<body", first) != std::string_view::npos ||
           find_lower(said, "<title", first) != std::string_view::npos;
}

// The text of markup: tags become spaces, the contents of scripts, styles and comments go,
// and the common entities are decoded.
std::string markup_text(std::string_view page) {
    static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "}};
    std::string out;
    for (std::size_t pos = 0; pos < page.size();) {
        const char c = page[pos];
        if (c == '<') {
            std::string_view close = ">";
            if (page.substr(pos).starts_with("<!--")) close = "-->";
            else if (find_lower(page.substr(pos, 7), "<script", 0) == 0) close = "</script>";
            else if (find_lower(page.substr(pos, 6), "<style", 0) == 0) close = "</style>";
            const std::size_t end = find_lower(page, close, pos + 1);
            // A tag, comment or script that never ends drops the rest of the page: "a<b" gives
            // "a".
            if (end == std::string_view::npos) break;
            pos = end + close.size();
            // The space keeps words apart, so "a<br>b" reads "a b" and not "ab"; one_line later
            // folds repeated spaces.
            out += ' ';
            continue;
        }
        if (c == '&') {
            bool decoded = false;
            for (const auto& [entity, text] : kEntities) {
                if (find_lower(page.substr(pos, entity.size()), entity, 0) == 0) {
                    out += text;
                    // Moving past the entity means its result is not decoded again: "&amp;lt;"
                    // gives "&lt;". Entities outside the table stay as written.
                    pos += entity.size();
                    decoded = true;
                    break;
                }
            }
            if (decoded) continue;
        }
        out += c;
        ++pos;
    }
    return out;
}

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// The words of an error page: its body's text, else its title's.
std::string page_words(std::string_view page) {
    const std::size_t body = find_lower(page, "<body", 0);
    if (body != std::string_view::npos) {
        std::string text = markup_text(page.substr(body));
        // A body that holds nothing but scripts or empty tags comes out blank, and the title is
        // tried instead.
        if (!blank(text)) return text;
    }
    const std::size_t title = find_lower(page, "<title", 0);
    if (title != std::string_view::npos) {
        const std::size_t start = page.find('>', title);
        const std::size_t end = find_lower(page, "</title", title);
        // Requires the opening tag to end before the closing one starts, which keeps the length
        // below from wrapping around. Otherwise the whole page is used.
        if (start != std::string_view::npos && end != std::string_view::npos && start < end)
            return markup_text(page.substr(start + 1, end - start - 1));
    }
    return markup_text(page);
}

std::string one_line(std::string_view said) {
    std::string out;
    std::size_t chars = 0;
    bool space = false;
    for (std::size_t pos = 0; pos < said.size();) {
        const utf8::Decoded d = utf8::decode(said, pos);
        // Advances at least one byte even when the decoder reports no length, so the loop ends on
        // any input.
        const std::size_t length = d.len ? d.len : 1;
        const std::string_view piece = said.substr(pos, length);
        pos += length;
        const bool blank = length == 1 && (piece[0] == ' ' || piece[0] == '\n' || piece[0] == '\r' || piece[0] == '\t' ||
                                           piece[0] == '\f' || piece[0] == '\v');
        if (blank) {
            // A space is only noted here and written before the next visible character. Runs
            // shrink to one, and blanks at either end vanish: "  a \n b " gives "a b".
            space = !out.empty();
            continue;
        }
        // Counts characters, not bytes, and includes the pending space. With a limit of 3, "ab c"
        // reaches 2 + 1 at the c and gives "ab…", with no space before the ellipsis. The ellipsis
        // itself comes on top of the limit.
        if (chars + (space ? 1 : 0) >= kServiceWords) {
            out += "…";
            return out;
        }
        if (space) {
            out += ' ';
            ++chars;
            space = false;
        }
        if (d.valid) out.append(piece);
        else out += "\uFFFD";
        ++chars;
    }
    return out;
}

}  // namespace

std::string service_words(std::string_view said) {
    return looks_like_markup(said) ? one_line(page_words(said)) : one_line(said);
}

// An error code of zero counts as unset, and the stored text is used. For system and generic codes
// the number follows the message, as in "No such file or directory (os error 2)" on Linux.
std::string IoSource::display() const {
    if (!code) return text;
    if (code.category() == std::system_category() || code.category() == std::generic_category())
        return fmt::format("{} (os error {})", code.message(), code.value());
    return code.message();
}

CoreError CoreError::io(const std::filesystem::path& path, std::error_code source) {
    return Io{path, IoSource{source, {}}};
}

CoreError CoreError::io(const std::filesystem::path& path, std::string_view source_text) {
    return Io{path, IoSource{{}, std::string(source_text)}};
}

// Pass the errno value saved right after the failing call. Zero would make an unset code with no
// text, leaving the message without a reason.
CoreError CoreError::io_errno(const std::filesystem::path& path, int errnum) {
    return io(path, std::error_code(errnum, std::system_category()));
}

std::string CoreError::display() const {
    // Each error case needs an overload here and in debug(); std::visit does not compile while one
    // is missing.
    struct Visitor {
        std::string operator()(const Io& e) const {
            return fmt::format("io error at {}: {}", lossy_path(e.path), e.source.display());
        }
        std::string operator()(const Pdf& e) const { return "pdf error: " + e.text; }
        std::string operator()(const Ocr& e) const { return "ocr error: " + e.text; }
        std::string operator()(const ModelNotInstalled& e) const {
            return fmt::format("model {} is not installed", e.code);
        }
        std::string operator()(const Conversion& e) const { return "conversion error: " + e.text; }
        std::string operator()(const ToolUnavailable& e) const {
            return fmt::format("external tool {} is not available: {}", e.tool, e.detail);
        }
        std::string operator()(const Network& e) const { return "network error: " + e.text; }
        std::string operator()(const AiProvider& e) const { return "ai provider error: " + e.text; }
        std::string operator()(const Unauthenticated& e) const { return e.text; }
        std::string operator()(const Other& e) const { return e.text; }
        std::string operator()(const Config& e) const { return "configuration error: " + e.text; }
        std::string operator()(const Cancelled&) const { return "operation cancelled"; }
    };
    return std::visit(Visitor{}, kind_);
}

std::string CoreError::debug() const {
    struct Visitor {
        std::string operator()(const Io& e) const {
            // Doubled braces are fmt's way to print single ones, giving Io { path: "/a", source:
            // "..." }.
            return fmt::format("Io {{ path: {}, source: {} }}", debug_quoted(lossy_path(e.path)),
                               debug_quoted(e.source.display()));
        }
        std::string operator()(const Pdf& e) const { return "Pdf(" + debug_quoted(e.text) + ")"; }
        std::string operator()(const Ocr& e) const { return "Ocr(" + debug_quoted(e.text) + ")"; }
        std::string operator()(const ModelNotInstalled& e) const {
            return "ModelNotInstalled(" + debug_quoted(e.code) + ")";
        }
        std::string operator()(const Conversion& e) const { return "Conversion(" + debug_quoted(e.text) + ")"; }
        std::string operator()(const ToolUnavailable& e) const {
            return fmt::format("ToolUnavailable {{ tool: {}, detail: {} }}", debug_quoted(e.tool), debug_quoted(e.detail));
        }
        std::string operator()(const Network& e) const { return "Network(" + debug_quoted(e.text) + ")"; }
        std::string operator()(const AiProvider& e) const { return "AiProvider(" + debug_quoted(e.text) + ")"; }
        std::string operator()(const Unauthenticated& e) const {
            return "Unauthenticated(" + debug_quoted(e.text) + ")";
        }
        std::string operator()(const Other& e) const { return "Other(" + debug_quoted(e.text) + ")"; }
        std::string operator()(const Config& e) const { return "Config(" + debug_quoted(e.text) + ")"; }
        std::string operator()(const Cancelled&) const { return "Cancelled"; }
    };
    return std::visit(Visitor{}, kind_);
}

}  // namespace kavrin_core::error
