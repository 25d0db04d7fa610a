// The element names of the four package families.
#include <array>

#include "core/doc_translate/scan.h"

namespace kavrin_core::doc_translate::scan {

namespace {

// The vocabularies below hold these tables as spans, which own nothing, so the arrays need storage
// that lasts as long as the program.
constexpr std::array<ElementName, 1> W_P{{{Ns::Word, "p"}}};
constexpr std::array<ElementName, 1> W_R{{{Ns::Word, "r"}}};
constexpr std::array<ElementName, 1> W_RPR{{{Ns::Word, "rPr"}}};
constexpr std::array<ElementName, 1> W_T{{{Ns::Word, "t"}}};
// The size is written out by hand. Too many entries do not compile, but too few do, and leave a
// default name with Ns::None and an empty local part at the end.
constexpr std::array<ElementName, 12> W_WRAPPERS{{
    {Ns::Word, "hyperlink"}, {Ns::Word, "ins"}, {Ns::Word, "del"}, {Ns::Word, "moveTo"},
    {Ns::Word, "moveFrom"}, {Ns::Word, "smartTag"}, {Ns::Word, "sdt"}, {Ns::Word, "sdtContent"},
    {Ns::Word, "fldSimple"}, {Ns::Word, "customXml"}, {Ns::Word, "dir"}, {Ns::Word, "bdo"},
}};
// Fallback belongs to markup compatibility and usually repeats the content of the Choice beside
// it, so taking in both would offer the same text twice.
constexpr std::array<ElementName, 18> W_SKIPPED{{
    {Ns::Word, "pPr"}, {Ns::Word, "sdtPr"}, {Ns::Word, "sdtEndPr"}, {Ns::Word, "instrText"},
    {Ns::Word, "delText"}, {Ns::Word, "delInstrText"}, {Ns::Word, "fldChar"}, {Ns::Word, "lastRenderedPageBreak"},
    {Ns::Word, "softHyphen"}, {Ns::Word, "proofErr"}, {Ns::Word, "bookmarkStart"}, {Ns::Word, "bookmarkEnd"},
    {Ns::Word, "commentRangeStart"}, {Ns::Word, "commentRangeEnd"}, {Ns::Word, "permStart"},
    {Ns::Word, "permEnd"}, {Ns::Word, "annotationRef"}, {Ns::Markup, "Fallback"},
}};
// Left out of the run key, so that runs which differ just in, say, language or a recorded
// formatting change still compare as equal.
constexpr std::array<ElementName, 7> W_VOLATILE_ELEMENTS{{
    {Ns::Word, "lang"}, {Ns::Word, "noProof"}, {Ns::Word, "webHidden"}, {Ns::Word, "proofErr"},
    {Ns::Word, "spellStart"}, {Ns::Word, "spellEnd"}, {Ns::Word, "rPrChange"},
}};
constexpr std::array<ElementName, 1> W_VOLATILE_ATTRIBUTES{{{Ns::Word, "hint"}}};

constexpr std::array<ElementName, 1> A_P{{{Ns::Drawing, "p"}}};
constexpr std::array<ElementName, 1> A_R{{{Ns::Drawing, "r"}}};
constexpr std::array<ElementName, 1> A_RPR{{{Ns::Drawing, "rPr"}}};
constexpr std::array<ElementName, 1> A_T{{{Ns::Drawing, "t"}}};
constexpr std::array<ElementName, 3> A_SKIPPED{{{Ns::Drawing, "pPr"}, {Ns::Drawing, "endParaRPr"}, {Ns::Markup, "Fallback"}}};
// These attributes are written without a prefix, and an unprefixed attribute has no namespace in
// XML, hence Ns::None where the Word table has Ns::Word.
constexpr std::array<ElementName, 4> A_VOLATILE_ATTRIBUTES{
    {{Ns::None, "lang"}, {Ns::None, "altLang"}, {Ns::None, "dirty"}, {Ns::None, "err"}}};

// Shared string items and inline cell strings both count as paragraphs, so one vocabulary serves
// either place.
constexpr std::array<ElementName, 2> S_P{{{Ns::Sheet, "si"}, {Ns::Sheet, "is"}}};
constexpr std::array<ElementName, 1> S_R{{{Ns::Sheet, "r"}}};
constexpr std::array<ElementName, 1> S_RPR{{{Ns::Sheet, "rPr"}}};
constexpr std::array<ElementName, 1> S_T{{{Ns::Sheet, "t"}}};
// Phonetic runs carry text elements of their own, which are reading aids and not part of the
// cell's text.
constexpr std::array<ElementName, 2> S_SKIPPED{{{Ns::Sheet, "rPh"}, {Ns::Sheet, "phoneticPr"}}};

constexpr std::array<ElementName, 2> ODF_P{{{Ns::Text, "p"}, {Ns::Text, "h"}}};
constexpr std::array<ElementName, 3> ODF_WRAPPERS{{{Ns::Text, "span"}, {Ns::Text, "a"}, {Ns::Text, "meta"}}};
constexpr std::array<ElementName, 17> ODF_SKIPPED{{
    {Ns::Text, "bookmark"}, {Ns::Text, "bookmark-start"}, {Ns::Text, "bookmark-end"},
    {Ns::Text, "reference-mark"}, {Ns::Text, "reference-mark-start"}, {Ns::Text, "reference-mark-end"},
    {Ns::Text, "soft-page-break"}, {Ns::Text, "change"}, {Ns::Text, "change-start"}, {Ns::Text, "change-end"},
    {Ns::Text, "toc-mark"}, {Ns::Text, "toc-mark-start"}, {Ns::Text, "toc-mark-end"},
    {Ns::Text, "alphabetical-index-mark"}, {Ns::Text, "alphabetical-index-mark-start"},
    {Ns::Text, "alphabetical-index-mark-end"}, {Ns::Office, "annotation-end"},
}};

}  // namespace

// Judges attributes only; the elements list is not consulted here. With the Word tables, rsidR
// falls to the prefix and hint to the list, while val is kept.
bool VolatileProps::keeps(Ns ns, std::string_view local) const {
    if (ElementName{ns, local}.any(attributes)) return false;
    // The namespace must match as well as the prefix. Without a prefix this test drops nothing.
    return !(prefix && prefix->ns == ns && local.starts_with(prefix->local));
}

// Filled by position, so the order must follow the fields of Vocabulary; the last two values are
// loose_text and preserve_space.
const Vocabulary WORD_VOCABULARY{
    W_P, W_R, W_RPR, W_T, W_WRAPPERS, W_SKIPPED, std::nullopt,
    VolatileProps{ElementName{Ns::Word, "rsid"}, W_VOLATILE_ELEMENTS, W_VOLATILE_ATTRIBUTES},
    false, true,
};

// preserve_space is off because the DrawingML text element takes no xml:space attribute.
const Vocabulary DRAWING_VOCABULARY{
    A_P, A_R, A_RPR, A_T, {}, A_SKIPPED, std::nullopt, VolatileProps{std::nullopt, {}, A_VOLATILE_ATTRIBUTES},
    false, false,
};

// The default VolatileProps has no prefix and empty lists, so its keeps() accepts every attribute.
const Vocabulary SHEET_VOCABULARY{
    S_P, S_R, S_RPR, S_T, {}, S_SKIPPED, std::nullopt, VolatileProps{}, false, true,
};

// OpenDocument puts text straight into paragraphs and spans, so the run and text lists are empty
// and loose_text is on. Repeated spaces would collapse as plain characters, so the format writes
// them as a counted element.
const Vocabulary ODF_VOCABULARY{
    ODF_P, {}, {}, {}, ODF_WRAPPERS, ODF_SKIPPED,
    SpaceElement{{Ns::Text, "s"}, {Ns::Text, "c"}},
    VolatileProps{}, true, false,
};

}  // namespace kavrin_core::doc_translate::scan
