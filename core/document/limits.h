// What one document may hold. A paragraph costs about a kilobyte once laid out on pages,
// and a package of a hundred kilobytes can inflate to tens of millions of them: past these
// counts opening would take many gigabytes, so the document is refused as too large before
// it is built. Still above what the program itself writes for the longest text it opens
// (a text of a million and a half lines saved as DOCX reads back).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "core/document/document.h"
#include "core/document/package/package.h"
#include "core/error.h"

namespace kavrin_core::document {

inline constexpr std::size_t max_paragraphs = 2'000'000;
inline constexpr std::size_t max_runs = 4'000'000;
// Characters of text in all stories together: a single paragraph of hundreds of millions of
// characters would take seconds and gigabytes to read and lay out.
inline constexpr std::size_t max_chars = 64'000'000;
// The markup of one story part (a body, a header, the notes): refused by its size before
// it is inflated whole. Far above what the limits above let through in a real document.
inline constexpr std::uint64_t max_story_bytes = 256ull << 20;

// Sections past the first hold their own copies of their bands; a file of many sections
// naming one long band would hold it many times over. Past this much, counted by
// `band_weight`, later sections show the last section's bands.
inline constexpr std::size_t max_band_copies = 16'000'000;

// What a section's bands weigh against that bound: characters, and 64 for each paragraph.
inline std::size_t band_weight(const HeaderFooter& every, const std::optional<HeaderFooter>& first,
                               const std::optional<HeaderFooter>& even) {
    const auto weight = [](const std::vector<Paragraph>& ps) {
        std::size_t n = ps.size() * 64;
        for (const Paragraph& p : ps) n += p.char_len();
        return n;
    };
    std::size_t n = weight(every.header) + weight(every.footer);
    for (const auto* own : {&first, &even})
        if (*own) n += weight((*own)->header) + weight((*own)->footer);
    return n;
}

// Conversion "document too large: more than {n} paragraphs" (or runs), marked too_large.
CoreError too_large(std::size_t limit, std::string_view what);

// The paragraphs of every story of a read document: the body's (tables included), the
// notes', the headers' and the footers'.
std::size_t paragraph_count(const Document& document);

// The most characters (bytes of UTF-8 text) and the most runs one paragraph of any story holds.
struct LongestParagraph {
    std::size_t chars = 0;
    std::size_t runs = 0;
};
LongestParagraph longest_paragraph(const Document& document);

// Counts the paragraphs (also in tables, notes, headers and footers), runs and characters
// (comments included) of a read document.
Result<void> check_size(const Document& document);

// The same limits on a part's markup before it is parsed: `paragraphs` and `runs` name
// the elements of each (see xml::Tally).
Result<void> check_markup_size(std::string_view markup, std::initializer_list<std::string_view> paragraphs,
                               std::initializer_list<std::string_view> runs);

// The paragraph limit on RTF and HTML before they are parsed: the paragraphs their markup
// opens (RTF's \par outside ignorable destinations and binary data; HTML's p, h1-h6, li, dt,
// dd, figcaption and pre tags outside comments, scripts and styles) counted in one pass,
// nothing built, so a file of millions of paragraphs is refused at the cost of its bytes.
Result<void> check_rtf_size(std::span<const std::uint8_t> rtf);
Result<void> check_html_size(std::string_view html);

// The same limits over every story of a package at once, before any tree is built: each
// part is read (refused past `max_story_bytes`), counted and let go; the counts add up over
// the parts. `paragraphs` and `runs` name elements as xml::Tally does, by namespace
// ("{uri}p") so that any prefix a document binds counts. Missing parts are passed over.
Result<void> check_stories_size(package::Package& package, std::span<const std::string> parts,
                                std::initializer_list<std::string_view> paragraphs,
                                std::initializer_list<std::string_view> runs);

}  // namespace kavrin_core::document
