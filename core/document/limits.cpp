/*
 * Holds documents to the limits on paragraphs, runs and characters at two stages. Before parsing,
 * RTF and HTML bytes are scanned for paragraph openers by hand, and XML markup is counted through
 * xml::Tally, for one part or summed over several. After reading, the built document is walked
 * story by story and counted again, comments included. Every refusal carries an error made by
 * `too_large`, or the package's own when a part is past its size, and counting stops at the first
 * limit passed.
 */
#include "core/document/limits.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/document/xml/tally.h"
#include "core/utf8.h"

namespace kavrin_core::document {

// `what` is the plural noun that ends the message: 2000000 and "paragraphs" give "document too
// large: more than 2000000 paragraphs".
CoreError too_large(std::size_t limit, std::string_view what) {
    return CoreError::document_too_large(fmt::format("document too large: more than {} {}", limit, what));
}

namespace {

// Calls `visit` with each paragraph of every story (body and its tables, notes, headers
// and footers) until it fails.
template <class Visit>
Result<void> each_paragraph(const Document& document, Visit&& visit) {
    // A block can hold several paragraphs, as a table does, so each one is expanded before the
    // visit.
    for (const Block& block : document.blocks) {
        for (const Paragraph& p : Document::block_paragraphs(block)) KV_CHECK(visit(p));
    }
    // Shared by notes, headers and footers, which keep their paragraphs in plain vectors. It hands
    // the first failure back, so the outer walk stops as well.
    auto all = [&](const std::vector<Paragraph>& list) -> Result<void> {
        for (const Paragraph& p : list) KV_CHECK(visit(p));
        return {};
    };
    for (const Note& note : document.notes) KV_CHECK(all(note.paragraphs));
    // The first page's and even pages' bands are optional; an absent one becomes a null pointer,
    // which the loop passes over.
    for (const HeaderFooter* bands : {&document.section.header_footer,
                                      document.section.first_page ? &*document.section.first_page : nullptr,
                                      document.section.even_page ? &*document.section.even_page : nullptr}) {
        if (!bands) continue;
        KV_CHECK(all(bands->header));
        KV_CHECK(all(bands->footer));
    }
    return {};
}

}  // namespace

std::size_t paragraph_count(const Document& document) {
    std::size_t n = 0;
    (void)each_paragraph(document, [&](const Paragraph&) -> Result<void> {
        // This visitor never fails, so the walk always reaches the end and its result can be
        // dropped.
        ++n;
        return {};
    });
    return n;
}

namespace {

// These three tests know ASCII only and do not depend on the locale, which suits the control words
// and tag names they are used on.
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` at `at` starts with `what` (lower case), ignoring ASCII case.
bool starts_lower(std::string_view text, std::size_t at, std::string_view what) {
    // Text too short to hold `what` is no match, which also keeps the loop's index inside the
    // text.
    if (at + what.size() > text.size()) return false;
    for (std::size_t i = 0; i < what.size(); ++i)
        if (lower_ascii(text[at + i]) != what[i]) return false;
    return true;
}

}  // namespace

// One pass that follows group depth, so that ignorable groups can be left out of the count.
// Control words are read whole, which keeps \pard from counting as \par.
Result<void> check_rtf_size(std::span<const std::uint8_t> bytes) {
    const std::string_view rtf(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t paragraphs = 0;
    std::size_t depth = 0;
    std::size_t ignored_from = 0;  // the depth of the ignorable group being passed over; 0: none
    for (std::size_t i = 0; i < rtf.size();) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
            // Only the outermost ignorable group is recorded. One nested inside it must not
            // replace the depth, or its closing brace would end the skipping too early.
            if (ignored_from == 0 && rtf.substr(i + 1, 2) == "\\*") ignored_from = depth;
            ++i;
        } else if (c == '}') {
            // Compared before the depth goes down, because `ignored_from` holds the depth inside
            // the group. In "{a{\*b}c}" the inner group sets it to 2, and the first closing brace,
            // met at depth 2, clears it.
            if (ignored_from == depth) ignored_from = 0;
            // A surplus closing brace leaves the depth at 0, since an unsigned count would wrap.
            if (depth > 0) --depth;
            ++i;
        } else if (c == '\\') {
            std::size_t end = i + 1;
            while (end < rtf.size() && letter(rtf[end])) ++end;
            if (end == i + 1) {
                // Both characters are passed at once, so an escaped brace does not change the
                // depth.
                i += 2;  // a control symbol: \\, \{, \}, \' and the like
                continue;
            }
            const std::string_view word = rtf.substr(i + 1, end - i - 1);
            // The word's optional number runs from here to `end`; only \bin makes use of it.
            const std::size_t number_start = end;
            if (end < rtf.size() && rtf[end] == '-') ++end;
            while (end < rtf.size() && digit(rtf[end])) ++end;
            if (word == "bin") {
                // Raw bytes follow the delimiter: skipped unread, whatever they hold.
                std::uint64_t n = 0;
                // Stops adding digits once the number reaches the input's size, so a very long
                // number cannot overflow.
                for (std::size_t d = number_start; d < end && n < rtf.size(); ++d)
                    if (digit(rtf[d])) n = n * 10 + static_cast<std::uint64_t>(rtf[d] - '0');
                // One space after the number is the delimiter and not part of the data: "\bin3
                // {{{" skips the space and then the three braces, leaving the depth alone.
                if (end < rtf.size() && rtf[end] == ' ') ++end;
                // Clamped to the end of the input when the stated length runs past it.
                end = static_cast<std::size_t>(std::min<std::uint64_t>(rtf.size(), end + n));
            } else if (word == "par" && ignored_from == 0 && ++paragraphs > max_paragraphs) {
                return fail(too_large(max_paragraphs, "paragraphs"));
            }
            i = end;
        } else {
            ++i;
        }
    }
    return {};
}

// Goes from one "<" to the next. Closing tags never count, because the "/" after their "<" matches
// no name in the list.
Result<void> check_html_size(std::string_view html) {
    static constexpr std::string_view kOpens[] = {"p", "h1", "h2", "h3", "h4", "h5", "h6", "li",
                                                 "dt", "dd", "figcaption", "pre"};
    std::size_t paragraphs = 0;
    for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
        if (html.substr(i, 4) == "<!--") {
            i = html.find("-->", i + 4);
            // A comment that never ends takes the rest of the input with it.
            if (i == std::string_view::npos) break;
            continue;
        }
        for (std::string_view skipped : {std::string_view("script"), std::string_view("style")}) {
            if (!starts_lower(html, i + 1, skipped)) continue;
            // The end of the input stands for ">", so a name cut off there still counts as whole.
            const char after = i + 1 + skipped.size() < html.size() ? html[i + 1 + skipped.size()] : '>';
            // A longer name that merely begins with script or style is an ordinary tag.
            if (letter(after) || digit(after)) continue;
            const std::string closing = "</" + std::string(skipped);
            std::size_t end = i + 1;
            while ((end = html.find('<', end)) != std::string_view::npos && !starts_lower(html, end, closing)) ++end;
            // Goes on at the closing tag, which matches no opener below; without one, the rest of
            // the input belongs to the script or style.
            i = end == std::string_view::npos ? html.size() : end;
            break;
        }
        if (i >= html.size()) break;
        for (std::string_view name : kOpens) {
            if (!starts_lower(html, i + 1, name)) continue;
            const std::size_t after = i + 1 + name.size();
            const char next = after < html.size() ? html[after] : '>';
            // The name must end here. With "pre", the entry "p" is followed by "r" and fails, and
            // the later entry "pre" matches, so the tag counts once.
            if (letter(next) || digit(next) || next == '-' || next == ':') continue;
            if (++paragraphs > max_paragraphs) return fail(too_large(max_paragraphs, "paragraphs"));
            break;
        }
    }
    return {};
}

// The two maxima are taken separately and may come from different paragraphs. A document without
// paragraphs gives zeros.
LongestParagraph longest_paragraph(const Document& document) {
    LongestParagraph most;
    (void)each_paragraph(document, [&](const Paragraph& p) -> Result<void> {
        std::size_t chars = 0;
        for (const Run& r : p.runs) chars += r.text.size();
        most.chars = std::max(most.chars, chars);
        most.runs = std::max(most.runs, p.runs.size());
        return {};
    });
    return most;
}

// Stops at the first paragraph, run or comment that passes a limit. Comments add to the characters
// only, not to the paragraphs or runs.
Result<void> check_size(const Document& document) {
    std::size_t paragraphs = 0;
    std::size_t runs = 0;
    std::size_t chars = 0;
    // Adds to one total shared by the stories and the comments, checked after each piece of text.
    auto add_chars = [&](std::size_t n) -> Result<void> {
        chars += n;
        if (chars > max_chars) return fail(too_large(max_chars, "characters"));
        return {};
    };
    KV_CHECK(each_paragraph(document, [&](const Paragraph& p) -> Result<void> {
        if (++paragraphs > max_paragraphs) return fail(too_large(max_paragraphs, "paragraphs"));
        runs += p.runs.size();
        if (runs > max_runs) return fail(too_large(max_runs, "runs"));
        for (const Run& r : p.runs) KV_CHECK(add_chars(utf8::count(r.text)));
        return {};
    }));
    for (const Comment& comment : document.comments) KV_CHECK(add_chars(utf8::count(comment.text)));
    return {};
}

namespace {

// Sets up a tally with paragraph elements in slot 0 and run elements in slot 1, each with its
// limit. `verdict` reads the same numbers, so the two must change together.
xml::Tally story_tally(std::initializer_list<std::string_view> paragraphs, std::initializer_list<std::string_view> runs) {
    xml::Tally t;
    for (std::string_view name : paragraphs) t.names.emplace_back(name, 0);
    for (std::string_view name : runs) t.names.emplace_back(name, 1);
    t.limits[0] = max_paragraphs;
    t.limits[1] = max_runs;
    t.char_limit = max_chars;
    return t;
}

// Turns the limit a tally reports as passed into its error: 0 for paragraphs, 1 for runs, 2 for
// characters. Any other value passes.
Result<void> verdict(const xml::Tally& t) {
    if (t.over == 0) return fail(too_large(max_paragraphs, "paragraphs"));
    if (t.over == 1) return fail(too_large(max_runs, "runs"));
    if (t.over == 2) return fail(too_large(max_chars, "characters"));
    return {};
}

}  // namespace

Result<void> check_markup_size(std::string_view markup, std::initializer_list<std::string_view> paragraphs,
                               std::initializer_list<std::string_view> runs) {
    xml::Tally t = story_tally(paragraphs, runs);
    xml::tally(markup, t);
    return verdict(t);
}

Result<void> check_stories_size(package::Package& package, std::span<const std::string> parts,
                                std::initializer_list<std::string_view> paragraphs,
                                std::initializer_list<std::string_view> runs) {
    // One tally for all parts, so the limits hold for their sum and not for each part alone.
    xml::Tally t = story_tally(paragraphs, runs);
    for (const std::string& name : parts) {
        auto bytes = package.read(name, max_story_bytes);
        if (!bytes) {
            // A part past the size is too large; one that does not read is the reader's to report.
            if (const auto* c = bytes.error().get_if<error::Conversion>(); c && c->too_large) return fail(bytes.error());
            continue;
        }
        // The read worked but gave no bytes: there is nothing to count.
        if (!*bytes) continue;
        xml::tally(std::string_view(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size()), t);
        // Checked after each part, so no further part is read once the sum is past a limit.
        KV_CHECK(verdict(t));
    }
    return {};
}

}  // namespace kavrin_core::document
