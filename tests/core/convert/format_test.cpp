/*
 * Checks two tables of facts about the formats: which path endings map to a format, and the order
 * and numbers the formats have.
 */
#include "core/convert/format.h"

#include <gtest/gtest.h>

namespace {

using kavrin_core::convert::Format;
using kavrin_core::convert::from_path;

TEST(Format, RecognisedByExtensionInAsciiCase) {
    struct Case {
        const char* path;
        std::optional<Format> want;
    };
    // Only the last ending counts, so archive.pdf.gz matches nothing. The split literal keeps \xB6
    // from taking the f as a further hex digit.
    const Case cases[] = {
        {"a.pdf", Format::Pdf},        {"dir.x/b.TXT", Format::Txt}, {"c.docx", Format::Docx},
        {"d.Doc", Format::Doc},        {"e.odt", Format::Odt},       {"f.rtf", Format::Rtf},
        {"g.png", Format::Png},        {"h.JPEG", Format::Jpg},      {"h.jpeg", Format::Jpg},
        {"h.Jpg", Format::Jpg},        {"i.TIF", Format::Tiff},      {"i.tiff", Format::Tiff},
        {"photo.jpe", std::nullopt},   {"README", std::nullopt},     {"archive.pdf.gz", std::nullopt},
        {"trailing.", std::nullopt},   {".pdf", std::nullopt},       {"x.p\xC3\xB6" "f", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(from_path(c.path), c.want) << c.path;
}

TEST(Format, NamesFollowTheFixedOrder) {
    std::string names;
    for (Format f : kavrin_core::convert::kAllFormats) names += std::string(extension(f)) + " ";
    EXPECT_EQ(names, "pdf txt docx doc odt rtf png jpg tiff ");
    // Counted from zero, pdf to rtf take 0 to 5.
    EXPECT_EQ(static_cast<int>(Format::Png), 6);
}

}  // namespace
