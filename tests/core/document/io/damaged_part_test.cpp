// A package with one damaged part that reading never needs still saves in its own format:
// the part is left out, with every reference to it, and the user is told its name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/document/io/io.h"
#include "core/document/package/package.h"
#include "core/document/xml/tree.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_raw.h"

using namespace kavrin_core::document;
namespace fs = std::filesystem;

namespace {

// Gives an empty string alike for a package that does not open, a part that cannot be read and a
// part that is not there. A caller that needs to tell these apart has to ask the package itself.
std::string part_text(const Bytes& zip, std::string_view name) {
    auto package = package::Package::open(zip);
    if (!package) return {};
    auto bytes = package->read(name);
    // Two separate answers are checked: whether the read went well, and whether it found a part of
    // that name.
    if (!bytes || !*bytes) return {};
    return std::string((*bytes)->begin(), (*bytes)->end());
}

// Checksum leaves data that inflates as before but does not match its stored CRC; Data alters the
// deflate stream itself. Either way the entry stays listed in the package.
enum class Damage { Checksum, Data };

// The package again, with `extra` added damaged and the named parts' texts edited.
Bytes with_damaged_part(const Bytes& zip, const std::string& extra, Damage damage,
                        const std::vector<std::pair<std::string, std::string>>& edits) {
    std::vector<zip_raw::Written> out;
    for (const zip_raw::Entry& e : zip_raw::entries(zip)) {
        bool edited = false;
        // An edit replaces an entry that exists. One whose name matches no entry is passed over,
        // so this cannot be used to add a part.
        for (const auto& [name, text] : edits) {
            if (name == e.name) {
                out.push_back(zip_raw::deflated(name, text));
                edited = true;
            }
        }
        // Other entries go over in their compressed form with their own method, checksum and
        // flags, so nothing but the edits and the added part differs from the source.
        if (!edited) out.push_back({e.name, e.method, e.compressed, e.crc, e.size, e.flags});
    }
    // The part is appended without a look for an entry of the same name, so `extra` should be one
    // the package does not hold yet.
    zip_raw::Written bad = zip_raw::deflated(extra, std::string(400, 'x') + "<damaged/>");
    // An exclusive or with a value other than zero is certain to change what it is applied to, so
    // the damage cannot happen to leave the part as it was. The other branch turns over all bits
    // of the byte in the middle of the compressed data.
    if (damage == Damage::Checksum) bad.crc ^= 0x5a5a5a5a;
    else bad.data[bad.data.size() / 2] ^= 0xff;
    out.push_back(bad);
    return zip_raw::build(out);
}

// Looks for the last occurrence, which for a closing tag is that of the outermost element. Without
// a match the text comes back unchanged and nothing is reported.
std::string insert_before(std::string text, std::string_view end_tag, std::string_view what) {
    const size_t at = text.rfind(end_tag);
    if (at != std::string::npos) text.insert(at, what);
    return text;
}

}  // namespace

// Each case writes a good file, adds the damaged part with the references a real package would
// hold, then opens, changes and saves it. The part must be gone from the result together with
// whatever named it.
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
            // A DOCX names the part twice: its content type in one place and its relationship from
            // the package root in the other. Both have to go with the part, or the saved file
            // would point at something it does not contain.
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
            // In an ODT the manifest entry is the one reference to add.
            edits = {{"META-INF/manifest.xml",
                      insert_before(part_text(*fresh, "META-INF/manifest.xml"), "</manifest:manifest>",
                                    "<manifest:file-entry manifest:full-path=\"meta.xml\" "
                                    "manifest:media-type=\"text/xml\"/>")}};
        }
        const Bytes damaged = with_damaged_part(*fresh, c.part, c.damage, edits);

        auto opened = read(damaged, c.format);
        ASSERT_TRUE(opened) << opened.error().display();
        // The change makes the save write new content, and the block count further down shows that
        // it arrived: two paragraphs from the source and this one make 3.
        opened->blocks.push_back(Paragraph::plain("delta"));

        kavrin_test::TempDir dir;
        const fs::path target = dir / (c.format == DocFormat::Docx ? "out.docx" : "out.odt");
        std::vector<std::string> left_out;
        auto saved = save(*opened, target, c.format, &left_out);
        ASSERT_TRUE(saved) << saved.error().display();
        // Compared as a whole list, so the part must be named once and no other part with it.
        EXPECT_EQ(left_out, std::vector<std::string>{c.part});

        const Bytes written = kavrin_test::read_bytes(target);
        auto package = package::Package::open(written);
        ASSERT_TRUE(package);
        EXPECT_FALSE(package->contains(c.part));
        // Searches the text of the entries for the full part name. A content type left behind for
        // "/docProps/app.xml" would be found, since the name is contained in it.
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

namespace {

// The package again with the entry `name` stored as deflate data that does not read back.
Bytes damaging(const Bytes& zip, const std::string& name, Damage damage) {
    std::vector<zip_raw::Written> out;
    for (const zip_raw::Entry& e : zip_raw::entries(zip)) {
        if (e.name != name) {
            out.push_back({e.name, e.method, e.compressed, e.crc, e.size, e.flags});
            continue;
        }
        // The part keeps its real content, read from the intact package, with 400 spaces after it.
        // With a wrong checksum it therefore still inflates to its full text, and only the CRC
        // tells that something is wrong.
        zip_raw::Written bad = zip_raw::deflated(name, part_text(zip, name) + std::string(400, ' '));
        if (damage == Damage::Checksum) bad.crc ^= 0x5a5a5a5a;
        else bad.data[bad.data.size() / 2] ^= 0xff;
        out.push_back(bad);
    }
    return zip_raw::build(out);
}

// The writer chooses the names of its picture files, so a test asks by folder. A full part name
// works as well, being a prefix of itself. The result is empty when nothing matches.
std::string first_entry_under(const Bytes& zip, std::string_view folder) {
    for (const zip_raw::Entry& e : zip_raw::entries(zip)) {
        if (e.name.starts_with(folder)) return e.name;
    }
    return {};
}

}  // namespace

TEST(DamagedPart, APictureOrStylesThatDoNotReadBackAreLeftOutAndTheTextOpens) {
    // The empty paragraph in the middle receives the picture, so there is text before and after it
    // to show that reading went on past the damage.
    Document original = Document::from_paragraphs({Paragraph::plain("alfa beta"), Paragraph{}, Paragraph::plain("gamma")});
    original.images.push_back(Image::from_data(
        kavrin_test::bytes_of(kavrin_test::rgb_png(4, 4, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{9, 99, 199}; })),
        "png"));
    // The 0 is the index into original.images, so it refers to the image pushed just above.
    std::get<Paragraph>(original.blocks[1]).runs.push_back(Run::image_run(0));
    struct Case {
        const char* name;
        DocFormat format;
        std::string part;  // a folder: its first entry
        Damage damage;
        bool picture;
        bool written_anew = false;  // a package of the format always holds one
    };
    for (const Case& c : std::initializer_list<Case>{
             {"docx picture", DocFormat::Docx, "word/media/", Damage::Data, true},
             {"docx styles", DocFormat::Docx, "word/styles.xml", Damage::Checksum, false},
             {"odt picture", DocFormat::Odt, "Pictures/", Damage::Checksum, true},
             {"odt styles", DocFormat::Odt, "styles.xml", Damage::Data, false, true},
         }) {
        SCOPED_TRACE(c.name);
        auto fresh = write(original, c.format);
        ASSERT_TRUE(fresh) << fresh.error().display();
        const std::string part = first_entry_under(*fresh, c.part);
        // Without this check a writer that stored its pictures elsewhere would leave nothing
        // damaged, and the case would fail later for a less obvious reason.
        ASSERT_FALSE(part.empty());
        const Bytes damaged = damaging(*fresh, part, c.damage);

        auto opened = read(damaged, c.format);
        ASSERT_TRUE(opened) << opened.error().display();
        EXPECT_EQ(opened->plain_text().find("alfa beta"), 0u) << opened->plain_text();
        EXPECT_NE(opened->plain_text().find("gamma"), std::string::npos);
        // The damage is already reported by the read, not only by the save that follows.
        EXPECT_EQ(opened->damaged_parts, std::vector<std::string>{part});
        // The picture keeps its place, with nothing to show.
        ASSERT_EQ(opened->images.size(), 1u);
        // Checked in both directions: a damaged picture is left without data, while damaged styles
        // must not cost the document its picture.
        EXPECT_EQ(opened->images[0].data.empty(), c.picture);

        kavrin_test::TempDir dir;
        const fs::path target = dir / (c.format == DocFormat::Docx ? "out.docx" : "out.odt");
        std::vector<std::string> left_out;
        auto saved = save(*opened, target, c.format, &left_out);
        ASSERT_TRUE(saved) << saved.error().display();
        // The save names the part again in its own list, although the read has already reported
        // it.
        EXPECT_EQ(left_out, std::vector<std::string>{part});
        const Bytes written = kavrin_test::read_bytes(target);
        auto package = package::Package::open(written);
        ASSERT_TRUE(package);
        for (const std::string& entry : package->entries()) {
            // The writer makes a new styles.xml for an ODT, so neither the missing entry nor the
            // missing references can be expected there.
            if (c.written_anew) break;
            EXPECT_NE(entry, part);
            // The search drops the first folder, because references inside the word folder are
            // relative to it: "word/styles.xml" is looked for as "styles.xml". In a name with no
            // slash, npos + 1 wraps to 0 and the whole name is kept.
            EXPECT_EQ(part_text(written, entry).find(part.substr(part.find('/') + 1)), std::string::npos)
                << entry << " still names it:\n" << part_text(written, entry);
        }
        auto back = read(written, c.format);
        ASSERT_TRUE(back) << back.error().display();
        // The saved file must read without any damage. For the ODT styles this is what shows that
        // the part made anew is a good one.
        EXPECT_TRUE(back->damaged_parts.empty());
        EXPECT_NE(back->plain_text().find("gamma"), std::string::npos);
    }
}

// The same picture is referred to from two parts, each through a relationships part of its own.
// Both references must go, while the markup around them stays.
TEST(DamagedPart, ReferencesToALeftOutPictureGoWithIt) {
    // A VML picture the reader keeps as markup, in the body and in an unchanged header.
    const Document original = Document::from_paragraphs({Paragraph::plain("alfa"), Paragraph::plain("beta")});
    auto fresh = write(original, DocFormat::Docx);
    ASSERT_TRUE(fresh);
    const std::string vml =
        "<w:p><w:r><w:pict><v:shape style=\"width:20pt;height:20pt\"><v:imagedata r:id=\"rIdVml\" o:title=\"\"/>"
        "</v:shape></w:pict></w:r></w:p>";
    const std::string ns = " xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\"";
    std::string document = part_text(*fresh, "word/document.xml");
    // Puts the namespaces just before the end of the root element's start tag, so the prefixes v
    // and o are declared for the picture added below.
    document.insert(document.find('>', document.find("<w:document")), ns);
    // The section properties come last in the body, so the picture's paragraph has to stand before
    // them. The search is for the start of that tag here, and for its end in the next step, which
    // places the header reference inside it.
    document = insert_before(document, "<w:sectPr", vml);
    document = insert_before(document, "</w:sectPr>",
                             "<w:headerReference w:type=\"default\" r:id=\"rIdHdr\"/>");
    // The header uses the same id as the body. An id is looked up in the relationships of the part
    // it stands in, so the two do not clash, and each has to be removed on its own.
    const std::string header = "<?xml version=\"1.0\"?><w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"" + ns + ">" +
                               vml + "</w:hdr>";
    // Joins the pieces with no escaping, so the arguments must be free of markup characters.
    auto rel = [](std::string_view id, std::string_view type, std::string_view target) {
        return "<Relationship Id=\"" + std::string(id) + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
               std::string(type) + "\" Target=\"" + std::string(target) + "\"/>";
    };
    const std::string rels_start = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::string main_rels = part_text(*fresh, "word/_rels/document.xml.rels");
    // An empty text means that the writer made no relationships part for this document; an empty
    // one is begun so that the insertion below finds its closing tag.
    if (main_rels.empty()) main_rels = rels_start + "</Relationships>";
    main_rels = insert_before(main_rels, "</Relationships>", rel("rIdVml", "image", "media/vml.png") + rel("rIdHdr", "header", "header1.xml"));

    std::vector<zip_raw::Written> out;
    for (const zip_raw::Entry& e : zip_raw::entries(*fresh)) {
        // These two are added again below with their new text; copying them here as well would put
        // two entries of the same name into the package.
        if (e.name == "word/document.xml" || e.name == "word/_rels/document.xml.rels") continue;
        out.push_back({e.name, e.method, e.compressed, e.crc, e.size, e.flags});
    }
    out.push_back(zip_raw::deflated("word/document.xml", document));
    out.push_back(zip_raw::deflated("word/_rels/document.xml.rels", main_rels));
    out.push_back(zip_raw::deflated("word/header1.xml", header));
    out.push_back(zip_raw::deflated("word/_rels/header1.xml.rels", rels_start + rel("rIdVml", "image", "media/vml.png") + "</Relationships>"));
    // The content need not be a real picture: changing one bit of the checksum is enough to keep
    // it from being read.
    zip_raw::Written picture = zip_raw::deflated("word/media/vml.png", std::string(300, 'p'));
    picture.crc ^= 1;
    out.push_back(picture);
    const Bytes source = zip_raw::build(out);

    auto opened = read(source, DocFormat::Docx);
    ASSERT_TRUE(opened) << opened.error().display();
    opened->blocks.push_back(Paragraph::plain("gamma"));
    kavrin_test::TempDir dir;
    std::vector<std::string> left_out;
    ASSERT_TRUE(save(*opened, dir / "out.docx", DocFormat::Docx, &left_out));
    // Named once, although both the body and the header refer to it.
    EXPECT_EQ(left_out, std::vector<std::string>{"word/media/vml.png"});
    const Bytes written = kavrin_test::read_bytes(dir / "out.docx");
    for (const char* part : {"word/document.xml", "word/header1.xml"}) {
        const std::string text = part_text(written, part);
        // The picture element is still there but its id is not. An id left behind would refer to a
        // relationship that no longer exists.
        EXPECT_NE(text.find("imagedata"), std::string::npos) << part;
        EXPECT_EQ(text.find("rIdVml"), std::string::npos) << part << ":\n" << text;
    }
    auto back = read(written, DocFormat::Docx);
    ASSERT_TRUE(back);
    EXPECT_NE(back->plain_text().find("gamma"), std::string::npos);
}

TEST(DamagedPart, AnOdtWhoseManifestIsNoXmlSavesWithAFreshOne) {
    // A picture is included so that the new manifest has more to list than the parts an ODT with
    // plain text needs.
    Document original = Document::from_paragraphs({Paragraph::plain("alfa"), Paragraph{}});
    original.images.push_back(Image::from_data(
        kavrin_test::bytes_of(kavrin_test::rgb_png(2, 2, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{1, 2, 3}; })),
        "png"));
    std::get<Paragraph>(original.blocks[1]).runs.push_back(Run::image_run(0));
    auto fresh = write(original, DocFormat::Odt);
    ASSERT_TRUE(fresh);
    std::vector<zip_raw::Written> out;
    for (const zip_raw::Entry& e : zip_raw::entries(*fresh)) {
        // The text breaks off inside a tag, but the entry is a sound one with a matching checksum.
        // The fault shows only when the XML is parsed, not when the part is unpacked.
        if (e.name == "META-INF/manifest.xml") out.push_back(zip_raw::deflated(e.name, "<manifest:manifest><manifest:file-entry"));
        else out.push_back({e.name, e.method, e.compressed, e.crc, e.size, e.flags});
    }
    auto opened = read(zip_raw::build(out), DocFormat::Odt);
    ASSERT_TRUE(opened) << opened.error().display();
    opened->blocks.push_back(Paragraph::plain("beta"));
    kavrin_test::TempDir dir;
    auto saved = save(*opened, dir / "out.odt", DocFormat::Odt);
    ASSERT_TRUE(saved) << saved.error().display();
    const Bytes written = kavrin_test::read_bytes(dir / "out.odt");
    auto manifest = xml::parse(part_text(written, "META-INF/manifest.xml"));
    ASSERT_TRUE(manifest) << part_text(written, "META-INF/manifest.xml");
    std::set<std::string> listed;
    // Elements without a path, such as the root, add an empty string, which does no harm because
    // only the names of real entries and "/" are looked up.
    for (const xml::Element& e : manifest->elements()) listed.emplace(e.attr("full-path").value_or(""));
    auto package = package::Package::open(written);
    ASSERT_TRUE(package);
    for (const std::string& entry : package->entries()) {
        // ODF does not ask the manifest to list these, so they are not required here.
        if (entry == "mimetype" || entry.starts_with("META-INF/")) continue;
        EXPECT_TRUE(listed.contains(entry)) << entry;
    }
    // The path "/" stands for the package as a whole.
    EXPECT_TRUE(listed.contains("/"));
    auto back = read(written, DocFormat::Odt);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->plain_text().find("alfa"), 0u);
    EXPECT_NE(back->plain_text().find("beta"), std::string::npos);
    ASSERT_EQ(back->images.size(), 1u);
    // The picture must keep its data: a manifest that cannot be read is no reason to lose a part
    // that can.
    EXPECT_FALSE(back->images[0].data.empty());
}

// An unused part too large to be read (declaring 600 MiB) is never inflated to be judged,
// at any save: it goes on as it is, even when its data would not read back, and the
// save tells of nothing left out.
TEST(DamagedPart, AnUnusedPartTooLargeToReadIsCopiedUnjudged) {
    const Document original = Document::from_paragraphs({Paragraph::plain("alfa beta")});
    for (const DocFormat format : {DocFormat::Docx, DocFormat::Odt}) {
        SCOPED_TRACE(format == DocFormat::Docx ? "docx" : "odt");
        auto fresh = write(original, format);
        ASSERT_TRUE(fresh) << fresh.error().display();
        std::vector<zip_raw::Written> out;
        for (const zip_raw::Entry& e : zip_raw::entries(*fresh))
            out.push_back({e.name, e.method, e.compressed, e.crc, e.size, e.flags});
        // 600u shifted left by 20 bits is 629,145,600 bytes. Only the declared size is large; the
        // data that is really stored is what the test copies and compares.
        zip_raw::Written huge = zip_raw::bomb("extra/huge.bin", 600u << 20);
        huge.data[huge.data.size() / 2] ^= 0xff;  // would not inflate to its end
        // Taken after the byte is changed, so the comparison below is with the damaged data as it
        // goes into the package.
        const std::string stored = huge.data;
        out.push_back(huge);
        const Bytes source = zip_raw::build(out);

        auto opened = read(source, format);
        ASSERT_TRUE(opened) << opened.error().display();
        kavrin_test::TempDir dir;
        // The same opened document is saved twice to the same path, so the second round shows that
        // the first save neither changed how the part is treated nor lost its data.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const fs::path target = dir / (format == DocFormat::Docx ? "out.docx" : "out.odt");
            std::vector<std::string> left_out;
            auto saved = save(*opened, target, format, &left_out);
            ASSERT_TRUE(saved) << saved.error().display();
            // The message is evaluated only when the check fails, that is when the list has a
            // first element, so front() is not called on an empty list.
            EXPECT_TRUE(left_out.empty()) << left_out.front();
            // Stays false when the part is missing as well as when its compressed bytes differ, so
            // one check covers both.
            bool kept = false;
            for (const zip_raw::Entry& e : zip_raw::entries(kavrin_test::read_bytes(target)))
                if (e.name == "extra/huge.bin") kept = e.compressed == stored;
            EXPECT_TRUE(kept) << "the part is not copied as it was";
        }
    }
}

// A relationships part of a header or of the comments that is no XML at all (36 bytes cut
// off in its declaration): the package opens and saves, the damaged part left out or made
// again and named once, and the saved file reads back here and in another reader.
TEST(DamagedPart, ABrokenRelationshipsPartDoesNotBlockTheSave) {
    const Document original = Document::from_paragraphs({Paragraph::plain("alfa"), Paragraph::plain("beta")});
    auto fresh = write(original, DocFormat::Docx);
    ASSERT_TRUE(fresh);
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    auto rel = [](std::string_view id, std::string_view type, std::string_view target) {
        return "<Relationship Id=\"" + std::string(id) + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
               std::string(type) + "\" Target=\"" + std::string(target) + "\"/>";
    };
    const std::string broken = "<?xml version=\"1.0\" encoding=\"UTF-8\"";
    // The header and the comments part are present in both cases; only the relationships part that
    // is broken changes.
    struct Case {
        const char* name;
        std::string rels;  // the damaged part
    };
    for (const Case& c : std::initializer_list<Case>{{"a header's", "word/_rels/header1.xml.rels"},
                                                    {"the comments'", "word/_rels/comments.xml.rels"}}) {
        SCOPED_TRACE(c.name);
        // The texts are taken from the intact package on each turn, so the additions of one case
        // do not pile up in the next.
        std::string document = part_text(*fresh, "word/document.xml");
        document = insert_before(document, "</w:sectPr>", "<w:headerReference w:type=\"default\" r:id=\"rIdHdr\"/>");
        std::string main_rels = part_text(*fresh, "word/_rels/document.xml.rels");
        // The header is tied to the text by the id in its section properties. The comments part
        // hangs on its relationship alone, with nothing in the text referring to it.
        main_rels = insert_before(main_rels, "</Relationships>",
                                  rel("rIdHdr", "header", "header1.xml") + rel("rIdCmt", "comments", "comments.xml"));
        std::string types = part_text(*fresh, "[Content_Types].xml");
        types = insert_before(types, "</Types>",
                              "<Override PartName=\"/word/header1.xml\" ContentType=\"application/vnd.openxmlformats-"
                              "officedocument.wordprocessingml.header+xml\"/><Override PartName=\"/word/comments.xml\" "
                              "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml\"/>");
        std::vector<zip_raw::Written> out;
        for (const zip_raw::Entry& e : zip_raw::entries(*fresh)) {
            // The three parts edited above are held back here and added below with their new text,
            // so that no name occurs twice.
            if (e.name == "word/document.xml" || e.name == "word/_rels/document.xml.rels" || e.name == "[Content_Types].xml")
                continue;
            out.push_back({e.name, e.method, e.compressed, e.crc, e.size, e.flags});
        }
        out.push_back(zip_raw::deflated("[Content_Types].xml", types));
        out.push_back(zip_raw::deflated("word/document.xml", document));
        out.push_back(zip_raw::deflated("word/_rels/document.xml.rels", main_rels));
        // Neither the header nor the comments use a relationship, so losing the broken part costs
        // the document no content.
        out.push_back(zip_raw::deflated("word/header1.xml", "<?xml version=\"1.0\"?><w:hdr " + w +
                                                                "><w:p><w:r><w:t>sarlavha</w:t></w:r></w:p></w:hdr>"));
        out.push_back(zip_raw::deflated("word/comments.xml", "<?xml version=\"1.0\"?><w:comments " + w + "/>"));
        // The entry itself unpacks without error, so the damage is found only by whoever parses
        // it.
        out.push_back(zip_raw::deflated(c.rels, broken));
        const Bytes source = zip_raw::build(out);

        auto opened = read(source, DocFormat::Docx);
        ASSERT_TRUE(opened) << opened.error().display();
        opened->blocks.push_back(Paragraph::plain("gamma"));
        kavrin_test::TempDir dir;
        const fs::path target = dir / "out.docx";
        std::vector<std::string> left_out;
        auto saved = save(*opened, target, DocFormat::Docx, &left_out);
        ASSERT_TRUE(saved) << saved.error().display();
        // Named on opening or on saving (the editor tells a part once).
        const auto named = [&](const std::vector<std::string>& parts) {
            return std::find(parts.begin(), parts.end(), c.rels) != parts.end();
        };
        // Either list will do, because the part may be noticed while opening or only when the save
        // comes to need it.
        EXPECT_TRUE(named(opened->damaged_parts) || named(left_out));

        const Bytes written = kavrin_test::read_bytes(target);
        auto package = package::Package::open(written);
        ASSERT_TRUE(package);
        // The part may be gone or may have been written again. If it is there, it has to parse, so
        // the broken text cannot simply have been copied.
        if (package->contains(c.rels)) EXPECT_TRUE(xml::parse(part_text(written, c.rels))) << "made again as XML";
        auto back = read(written, DocFormat::Docx);
        ASSERT_TRUE(back) << back.error().display();
        EXPECT_NE(back->plain_text().find("gamma"), std::string::npos);
        // The check with pandoc stays last in the loop, since a machine without it goes straight
        // to the next case.
        if (!kavrin_test::on_path("pandoc")) continue;
        std::string text, err;
        EXPECT_EQ(kavrin_test::run({"pandoc", "-t", "plain", target.string()}, &text, kavrin_test::kToolLimit, &err), 0)
            << err;
        EXPECT_NE(text.find("gamma"), std::string::npos) << text;
    }
}
