#include "core/document/limits.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/document/xml/tally.h"
#include "core/utf8.h"

namespace kavrin_core::document {

CoreError too_large(std::size_t limit, std::string_view what) {
    return CoreError::document_too_large(fmt::format("document too large: more than {} {}", limit, what));
}

namespace {

// Calls `visit` with each paragraph of every story (body and its tables, notes, headers
// and footers) until it fails.
template <class Visit>
Result<void> each_paragraph(const Document& document, Visit&& visit) {
    for (const Block& block : document.blocks) {
        for (const Paragraph& p : Document::block_paragraphs(block)) KV_CHECK(visit(p));
    }
    auto all = [&](const std::vector<Paragraph>& list) -> Result<void> {
        for (const Paragraph& p : list) KV_CHECK(visit(p));
        return {};
    };
    for (const Note& note : document.notes) KV_CHECK(all(note.paragraphs));
    for (const HeaderFooter* bands : {&document.section.header_footer,
                                      document.section.first_page ? &*document.section.first_page : nullptr}) {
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
        ++n;
        return {};
    });
    return n;
}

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

Result<void> check_size(const Document& document) {
    std::size_t paragraphs = 0;
    std::size_t runs = 0;
    std::size_t chars = 0;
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

xml::Tally story_tally(std::initializer_list<std::string_view> paragraphs, std::initializer_list<std::string_view> runs) {
    xml::Tally t;
    for (std::string_view name : paragraphs) t.names.emplace_back(name, 0);
    for (std::string_view name : runs) t.names.emplace_back(name, 1);
    t.limits[0] = max_paragraphs;
    t.limits[1] = max_runs;
    t.char_limit = max_chars;
    return t;
}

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
    xml::Tally t = story_tally(paragraphs, runs);
    for (const std::string& name : parts) {
        auto bytes = package.read(name, max_story_bytes);
        if (!bytes) {
            // A part past the size is too large; one that does not read is the reader's to report.
            if (const auto* c = bytes.error().get_if<error::Conversion>(); c && c->too_large) return fail(bytes.error());
            continue;
        }
        if (!*bytes) continue;
        xml::tally(std::string_view(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size()), t);
        KV_CHECK(verdict(t));
    }
    return {};
}

}  // namespace kavrin_core::document
