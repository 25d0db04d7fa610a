#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "core/document/kind/kind.h"
#include "core/document/kind/locked.h"
#include "core/document/package/package.h"
#include "tests/support/compound_file.h"
#include "tests/support/temp_dir.h"

using namespace kavrin_core::document;
using kind::DocumentKind;
using kind::OfficeFamily;
using kind::WordProcessorFormat;
namespace fs = std::filesystem;
using K = DocumentKind;
using namespace std::string_literals;

namespace {

std::string zip_of(std::initializer_list<std::pair<std::string_view, std::string_view>> parts) {
    package::Package p;
    for (const auto& [name, content] : parts) p.put(name, Bytes(content.begin(), content.end()));
    std::string_view stored[] = {"mimetype"};
    auto bytes = package::Package::finish(std::move(p), stored);
    return std::string(bytes->begin(), bytes->end());
}

std::string text_in_utf16le(std::string_view ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string describe(const std::optional<DocumentKind>& k) {
    if (!k) return "none";
    static constexpr const char* variants[] = {"Pdf", "Djvu", "Image", "Document", "Text", "WordProcessor",
                                               "Spreadsheet", "Presentation"};
    std::string out = variants[k->kind.index()];
    int payload = -1;
    if (auto* d = std::get_if<K::Document>(&k->kind)) payload = static_cast<int>(d->format);
    if (auto* w = std::get_if<K::WordProcessor>(&k->kind)) payload = static_cast<int>(w->format);
    if (auto* s = std::get_if<K::Spreadsheet>(&k->kind)) payload = static_cast<int>(s->family);
    if (auto* p = std::get_if<K::Presentation>(&k->kind)) payload = static_cast<int>(p->family);
    if (payload >= 0) {
        out += '/';
        out += std::to_string(payload);
    }
    return out;
}

class KindDetection : public ::testing::Test {
protected:
    fs::path write(std::string_view name, std::string_view content) { return tmp_.write(name, content); }

    kavrin_test::TempDir tmp_;
    fs::path dir_ = tmp_.path();
};

}  // namespace

TEST_F(KindDetection, ClassifiesFilesByExtensionAndContent) {
    std::string pdf_late(1019, ' ');
    pdf_late += "%PDF-1.7";
    std::string pdf_too_late(1020, ' ');
    pdf_too_late += "%PDF-1.7";
    std::string cfb("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    cfb.append(100, '\0');
    std::string junk;
    for (int i = 0; i < 600; ++i) junk += static_cast<char>((i * 37) % 256);
    const std::string headless = std::string(117, ' ') + "5 0 obj <</Type/XRef/Size 6>>stream\r\n" + junk;
    std::string escapes = "line one \x1B[1mbold\x1B[0m\nline two\n";
    std::string odt_zip = zip_of({{"mimetype", "application/vnd.oasis.opendocument.text\n"}, {"content.xml", "<x/>"}});
    std::string docx_zip = zip_of({{"[Content_Types].xml", "<x/>"}, {"word/document.xml", "<x/>"}});
    std::string both_zip = zip_of({{"xl/workbook.xml", "<x/>"}, {"word/document.xml", "<x/>"}});
    std::string plain_zip = zip_of({{"readme.txt", "hi"}});
    std::string iwork_zip = zip_of({{"Index/Document.iwa", "x"}});
    std::string ods_template =
        zip_of({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet-template"}, {"content.xml", "<x/>"}});

    struct Case {
        std::string_view name;
        std::string content;
        std::string want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"a.pdf", "%PDF-1.4\n%\xE2\xE3\n", "Pdf"},
             {"late.bin", pdf_late, "Pdf"},
             {"too-late.txt", pdf_too_late, "Text"},
             {"empty.pdf", "", "none"},
             {"fake.pdf", "just some text", "none"},
             // A .pdf whose header line is gone still opens when objects follow.
             {"headless.pdf", headless, "Pdf"},
             {"headless.bin", headless, "none"},
             {"objects.pdf", "a list of objects, 2 obj here\n", "none"},
             {"book.djvu", "AT&TFORM\0\0\0\x10" "DJVMDIRM"s, "Djvu"},
             {"pic.webp", "RIFF\1\0\0\0WEBPVP8 "s, "Image"},
             {"pic.bmp", "BM\x36\0\0\0\0\0\0\0\x36\0"s, "Image"},
             {"pic.png", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s, "Image"},
             {"photo", "\xFF\xD8\xFF\xE0"s, "Image"},
             {"scan.tif", "II\x2A\0\x08\0\0\0"s, "Image"},
             {"report.odt", odt_zip, "Document/1"},
             {"report.zip", odt_zip, "Document/1"},
             {"sheet.ots", ods_template, "Spreadsheet/1"},
             {"anything.bin", docx_zip, "Document/0"},
             {"both.zip", both_zip, "Document/0"},
             {"no-word.docx", plain_zip, "none"},
             {"no-xl.xlsx", plain_zip, "Spreadsheet/0"},
             {"archive.zip", plain_zip, "none"},
             {"truncated.zip", "PK\x03\x04garbage"s, "none"},
             {"truncated.pptx", "PK\x03\x04garbage"s, "Presentation/0"},
             {"truncated.docx", "PK\x03\x04garbage"s, "Document/0"},
             {"truncated.odt", "PK\x03\x04garbage"s, "Document/1"},
             {"table.numbers", iwork_zip, "Spreadsheet/4"},
             {"iwork.zip", iwork_zip, "WordProcessor/3"},
             {"old.xls", cfb, "Spreadsheet/2"},
             {"old.doc", cfb, "WordProcessor/0"},
             {"old.unknown", cfb, "WordProcessor/0"},
             {"noext", cfb, "WordProcessor/0"},
             {"letter.rtf", "{\\rtf1\\ansi hello}", "Document/2"},
             {"letter.rtfd", "{\\rtf1\\ansi hello}", "Document/2"},
             {"bundle.rtfd", "not a folder", "none"},
             {"memo.wpd", "\xFFWPC\x10\0\0\0"s, "WordProcessor/2"},
             {"notes.txt", "Salom, dunyo!\n", "Text"},
             {"NOTES.TXT", "Hello\n", "Text"},
             {"odd.TXТ", "Hello\n", "Text"},  // a Cyrillic capital: no row, still text by content
             {"empty.txt", "", "Text"},
             {"empty", "", "Text"},
             {"cyrillic.txt", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! \xCA\xE0\xEA \xE4\xE5\xEB\xE0?\n", "Text"},
             {"wide.txt", text_in_utf16le("Hello, world\n"), "Text"},
             {"readme.md", "# Title\n\nText\n", "Document/5"},
             {"page.txt", "\xEF\xBB\xBF\n\n  <!DOCTYPE HTML><html></html>", "Document/4"},
             {"page.md", "<?xml version=\"1.0\"?>\n<!-- c -->\n<HTML><body/></HTML>", "Document/4"},
             {"broken.md", "<!-- never closed <html>", "Document/5"},
             {"wide.html", text_in_utf16le("<html><body>x</body></html>"), "Document/4"},
             {"doc.abw", "<?xml version=\"1.0\"?><abiword version=\"1\"></abiword>", "WordProcessor/4"},
             {"mention.txt", "this file mentions <abiword somewhere", "WordProcessor/4"},
             {"flat.xml",
              "<?xml version=\"1.0\"?><office:document office:mimetype=\"application/vnd.oasis.opendocument.presentation\">",
              "Presentation/1"},
             {"flat-unclosed.xml", "<office:document office:mimetype=\"application/vnd.oasis", "Text"},
             {"junk.dat", junk, "none"},
             {"junk.txt", junk, "none"},
             {"junk.xlsx", junk, "Spreadsheet/0"},
             {"junk.html", junk, "none"},
             {"console.log", escapes, "Text"},
         }) {
        SCOPED_TRACE(c.name);
        fs::path p = write(c.name, c.content);
        EXPECT_EQ(describe(DocumentKind::detect(p)), c.want);
    }
}

TEST_F(KindDetection, FoldersAndMissingPaths) {
    fs::create_directories(dir_ / "bundle.rtfd");
    std::ofstream(dir_ / "bundle.rtfd" / "TXT.rtf") << "{\\rtf1 x}";
    EXPECT_EQ(describe(DocumentKind::detect(dir_ / "bundle.rtfd")), "Document/3");
    fs::create_directories(dir_ / "plain");
    EXPECT_EQ(describe(DocumentKind::detect(dir_ / "plain")), "none");
    EXPECT_EQ(describe(DocumentKind::detect(dir_ / "missing.txt")), "none");
}

TEST(KindTables, ExtensionsAndMediaTypes) {
    auto extensions = kind::open_extensions();
    ASSERT_EQ(extensions.size(), 101u);
    EXPECT_EQ(extensions[0], "pdf");
    EXPECT_EQ(extensions[1], "djvu");
    EXPECT_EQ(extensions[2], "djv");
    EXPECT_EQ(extensions[98], "diff");
    EXPECT_EQ(extensions[99], "patch");
    EXPECT_EQ(extensions[100], "nfo");
    struct Case {
        std::string_view extension;
        std::string want;
    };
    for (const Case& c : std::initializer_list<Case>{{"jpeg", "Image"},     {"dotm", "Document/0"},  {"fodt", "Document/1"},
                                                     {"xhtml", "Document/4"}, {"markdown", "Document/5"},
                                                     {"wps", "WordProcessor/1"}, {"sxw", "WordProcessor/5"},
                                                     {"xltx", "Spreadsheet/0"}, {"sxc", "Spreadsheet/3"},
                                                     {"potx", "Presentation/0"}, {"pot", "Presentation/2"},
                                                     {"key", "Presentation/4"}, {"properties", "Text"},
                                                     {"PDF", "none"}, {"", "none"}}) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(describe(kind::extension_kind(c.extension)), c.want);
    }
    EXPECT_EQ(describe(kind::mimetype_kind("application/vnd.sun.xml.impress")), "Presentation/3");
    EXPECT_EQ(describe(kind::mimetype_kind("application/vnd.oasis.opendocument.text-template")), "Document/1");
    EXPECT_EQ(describe(kind::mimetype_kind("Application/vnd.oasis.opendocument.text")), "none");
    EXPECT_EQ(describe(kind::mimetype_kind("")), "none");
}

using kavrin_test::compound_file;

TEST_F(KindDetection, PasswordProtectedPackagesAreRecognised) {
    const std::string manifest_head =
        R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)"
        R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml">)";
    struct Case {
        std::string_view name;
        std::string content;
        bool locked;
    };
    const Case cases[] = {
        {"locked.docx", compound_file({"Root Entry", "EncryptionInfo", "EncryptedPackage", "\x06" "DataSpaces"}), true},
        {"locked.doc", compound_file({"Root Entry", "EncryptedPackage", "EncryptionInfo"}), true},
        // The directory Office writes for an encrypted package: three sectors of entries.
        {"office.docx",
         compound_file({"Root Entry", "EncryptionInfo", "EncryptedPackage", "\x06" "DataSpaces", "Version",
                        "DataSpaceMap", "DataSpaceInfo", "StrongEncryptionDataSpace", "TransformInfo",
                        "StrongEncryptionTransform", "\x06" "Primary"}),
         true},
        // Each name in the last entry of its directory sector.
        {"last-entries.docx",
         compound_file({"Root Entry", "\x06" "DataSpaces", "Version", "EncryptedPackage", "DataSpaceMap",
                        "DataSpaceInfo", "TransformInfo", "EncryptionInfo"}),
         true},
        {"legacy-long.doc",
         compound_file({"Root Entry", "WordDocument", "1Table", "Data", "\x05SummaryInformation",
                        "\x05" "DocumentSummaryInformation", "CompObj", "ObjectPool"}),
         false},
        {"legacy.doc", compound_file({"Root Entry", "WordDocument", "1Table"}), false},
        {"locked.odt",
         zip_of({{"mimetype", "application/vnd.oasis.opendocument.text"},
                 {"META-INF/manifest.xml", manifest_head + R"(<manifest:encryption-data manifest:checksum-type="SHA1/1K"/>)"
                                                           R"(</manifest:file-entry></manifest:manifest>)"},
                 {"content.xml", "\x8f\x01\xff"}}),
         true},
        {"open.odt",
         zip_of({{"mimetype", "application/vnd.oasis.opendocument.text"},
                 {"META-INF/manifest.xml", manifest_head + "</manifest:file-entry></manifest:manifest>"},
                 {"content.xml", "<x/>"}}),
         false},
        {"macros-locked.odt",
         zip_of({{"mimetype", "application/vnd.oasis.opendocument.text"},
                 {"META-INF/manifest.xml",
                  manifest_head + R"(</manifest:file-entry><manifest:file-entry manifest:full-path="Basic/Standard/Module1.xml">)"
                                  R"(<manifest:encryption-data manifest:checksum-type="SHA1/1K"/>)"
                                  R"(</manifest:file-entry></manifest:manifest>)"},
                 {"content.xml", "<x/>"},
                 {"Basic/Standard/Module1.xml", "ÿ"}}),
         false},
        {"styles-locked.odt",
         zip_of({{"mimetype", "application/vnd.oasis.opendocument.text"},
                 {"META-INF/manifest.xml",
                  manifest_head + R"(</manifest:file-entry><manifest:file-entry manifest:full-path="styles.xml">)"
                                  R"(<manifest:encryption-data/></manifest:file-entry></manifest:manifest>)"},
                 {"content.xml", "<x/>"}}),
         true},
        {"open.docx", zip_of({{"word/document.xml", "<w:document/>"}}), false},
        {"short.docx", "\xD0\xCF\x11\xE0", false},
        {"text.txt", "EncryptedPackage encryption-data", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kind::is_password_protected(write(c.name, c.content)), c.locked);
    }
    EXPECT_FALSE(kind::is_password_protected(dir_ / "missing.docx"));
}
