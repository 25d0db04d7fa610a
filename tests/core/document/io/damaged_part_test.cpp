// A package with one damaged part that reading never needs still saves in its own format:
// the part is left out, with every reference to it, and the user is told its name.
#include <gtest/gtest.h>

#include <string>

#include "core/document/io/io.h"
#include "core/document/package/package.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_raw.h"

using namespace kavrin_core::document;
namespace fs = std::filesystem;

namespace {

std::string part_text(const Bytes& zip, std::string_view name) {
    auto package = package::Package::open(zip);
    if (!package) return {};
    auto bytes = package->read(name);
    if (!bytes || !*bytes) return {};
    return std::string((*bytes)->begin(), (*bytes)->end());
}

enum class Damage { Checksum, Data };

// The package again, with `extra` added damaged and the named parts' texts edited.
Bytes with_damaged_part(const Bytes& zip, const std::string& extra, Damage damage,
                        const std::vector<std::pair<std::string, std::string>>& edits) {
    std::vector<zip_raw::Written> out;
    for (const zip_raw::Entry& e : zip_raw::entries(zip)) {
        bool edited = false;
        for (const auto& [name, text] : edits) {
            if (name == e.name) {
                out.push_back(zip_raw::deflated(name, text));
                edited = true;
            }
        }
        if (!edited) out.push_back({e.name, e.method, e.compressed, e.crc, e.size, e.flags});
    }
    zip_raw::Written bad = zip_raw::deflated(extra, std::string(400, 'x') + "<damaged/>");
    if (damage == Damage::Checksum) bad.crc ^= 0x5a5a5a5a;
    else bad.data[bad.data.size() / 2] ^= 0xff;
    out.push_back(bad);
    return zip_raw::build(out);
}

std::string insert_before(std::string text, std::string_view end_tag, std::string_view what) {
    const size_t at = text.rfind(end_tag);
    if (at != std::string::npos) text.insert(at, what);
    return text;
}

}  // namespace

TEST(DamagedPart, AnUnusedDamagedPartIsLeftOutAndTheSaveGoesOn) {
    const Document original = Document::from_paragraphs({Paragraph::plain("alfa beta"), Paragraph::plain("gamma")});
    struct Case {
        const char* name;
        DocFormat format;
        std::string part;
        Damage damage;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"docx, checksum", DocFormat::Docx, "docProps/app.xml", Damage::Checksum},
             {"docx, deflate data", DocFormat::Docx, "docProps/app.xml", Damage::Data},
             {"odt, checksum", DocFormat::Odt, "meta.xml", Damage::Checksum},
         }) {
        SCOPED_TRACE(c.name);
        auto fresh = write(original, c.format);
        ASSERT_TRUE(fresh) << fresh.error().display();
        std::vector<std::pair<std::string, std::string>> edits;
        if (c.format == DocFormat::Docx) {
            edits = {{"[Content_Types].xml",
                      insert_before(part_text(*fresh, "[Content_Types].xml"), "</Types>",
                                    "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/"
                                    "vnd.openxmlformats-officedocument.extended-properties+xml\"/>")},
                     {"_rels/.rels",
                      insert_before(part_text(*fresh, "_rels/.rels"), "</Relationships>",
                                    "<Relationship Id=\"rIdApp\" Type=\"http://schemas.openxmlformats.org/"
                                    "officeDocument/2006/relationships/extended-properties\" "
                                    "Target=\"docProps/app.xml\"/>")}};
        } else {
            edits = {{"META-INF/manifest.xml",
                      insert_before(part_text(*fresh, "META-INF/manifest.xml"), "</manifest:manifest>",
                                    "<manifest:file-entry manifest:full-path=\"meta.xml\" "
                                    "manifest:media-type=\"text/xml\"/>")}};
        }
        const Bytes damaged = with_damaged_part(*fresh, c.part, c.damage, edits);

        auto opened = read(damaged, c.format);
        ASSERT_TRUE(opened) << opened.error().display();
        opened->blocks.push_back(Paragraph::plain("delta"));

        kavrin_test::TempDir dir;
        const fs::path target = dir / (c.format == DocFormat::Docx ? "out.docx" : "out.odt");
        std::vector<std::string> left_out;
        auto saved = save(*opened, target, c.format, &left_out);
        ASSERT_TRUE(saved) << saved.error().display();
        EXPECT_EQ(left_out, std::vector<std::string>{c.part});

        const Bytes written = kavrin_test::read_bytes(target);
        auto package = package::Package::open(written);
        ASSERT_TRUE(package);
        EXPECT_FALSE(package->contains(c.part));
        for (const std::string& entry : package->entries()) {
            EXPECT_EQ(part_text(written, entry).find(c.part), std::string::npos) << entry << " still names it";
        }
        auto back = read(written, c.format);
        ASSERT_TRUE(back) << back.error().display();
        ASSERT_EQ(back->blocks.size(), 3u);

        // Another reader takes the file too.
        if (!kavrin_test::on_path("pandoc")) continue;
        std::string out, err;
        EXPECT_EQ(kavrin_test::run({"pandoc", "-t", "plain", target.string()}, &out, kavrin_test::kToolLimit, &err), 0)
            << err;
        for (const char* word : {"alfa beta", "gamma", "delta"}) EXPECT_NE(out.find(word), std::string::npos) << word;
    }
}
