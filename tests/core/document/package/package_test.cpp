/*
 * Drives Package through opening, reading, staging and finishing archives, and checks the written
 * bytes with the independent zip_raw reader as well as by opening them again. Inputs are documents
 * converted by the office suite or archives built by hand, whose headers can claim things the data
 * does not bear out. Expected compressed data comes from calling zlib directly, so an entry can be
 * compared byte for byte. Parts staged with put or put_deflated reach an archive when finish
 * consumes the package by move, so reads of staged parts come before it.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "core/document/package/package.h"
#include "core/document/xml/tree.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_raw.h"

using namespace kavrin_core::document;
using package::Package;
namespace fs = std::filesystem;

namespace {

using kavrin_test::bytes_of;
using kavrin_test::string_of;

// A ZIP written by hand: each entry's data is given already compressed, with
// the sizes and checksum the headers should claim.
using RawEntry = zip_raw::Written;

Bytes make_zip(const std::vector<RawEntry>& entries) { return zip_raw::build(entries); }

RawEntry stored_entry(std::string name, std::string data) {
    // Checksum and size are taken before the data is moved into the entry. Method 0 means stored,
    // so these bytes are also the compressed form. Tests then overwrite single fields to make a
    // header lie.
    auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    auto size = static_cast<std::uint32_t>(data.size());
    return {std::move(name), 0, std::move(data), crc, size};
}

// Raw Deflate of `size` zero bytes, produced in chunks.
std::string deflated_zeros(std::uint64_t size) {
    z_stream z{};
    // A negative window size asks zlib for a raw stream without its header and trailer, which is
    // the form ZIP entries hold.
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> zeros(1 << 20, 0), chunk(1 << 16);
    std::string out;
    std::uint64_t left = size;
    int flush = Z_NO_FLUSH;
    // The body runs at least once, so even a size of 0 sends Z_FINISH and gives a complete stream.
    // For 600 MiB there are 600 passes over the same 1 MiB buffer, the last one finishing.
    do {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        left -= n;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(n);
        // A completely filled chunk may mean more output is waiting, so deflate is called again
        // until it leaves room.
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<char*>(chunk.data()), chunk.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

// Raw Deflate at level 6, as every newly written entry should be compressed.
std::string deflate6(std::string_view data) {
    z_stream z{};
    // These settings must match the package's own compressor, because tests compare the two
    // outputs byte for byte; another level or memory setting could change the bytes for the same
    // text.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the worst case, so a single call with Z_FINISH completes the
    // stream; the string is then cut to the bytes really produced.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The converted files are shared by the tests of this fixture through static members, because
// starting the office suite is slow. Tests read them from dir_ and write their results to memory,
// leaving the files unchanged for each other.
class OfficePackages : public ::testing::Test {
protected:
    // The office suite makes one DOCX and one ODT from a small text, once.
    static void SetUpTestSuite() {
        tmp_ = std::make_unique<kavrin_test::TempDir>();
        dir_ = tmp_->path();
        std::ofstream(dir_ / "sample.txt") << "Salom dunyo\nПривет, мир\nHello & goodbye\n";
        for (const char* format : {"docx", "odt"}) {
            auto made = kavrin_test::soffice_convert(dir_ / "sample.txt", format, dir_, dir_ / "profile");
            // A failed conversion is noted rather than asserted here; check_rewrite prints the
            // note when the file turns out empty.
            if (!made) failures_ += made.error() + "\n";
        }
    }
    static void TearDownTestSuite() { tmp_.reset(); }

    // Replaces `part` with a changed copy and checks the new package entry by entry.
    static void check_rewrite(const fs::path& file, const std::string& part, std::vector<std::string_view> stored) {
        // The ASSERT macros return from this helper alone, so a calling test continues after a
        // failure in here.
        Bytes original = kavrin_test::read_bytes(file);
        ASSERT_FALSE(original.empty()) << "the office suite made no " << file << "\n" << failures_;
        auto p = Package::open(original);
        ASSERT_TRUE(p) << p.error().display();
        auto xml_bytes = p->read(part);
        // A read has two layers: the outer one fails on an error, the inner one is empty when no
        // such part exists. Both are checked before the double dereference below.
        ASSERT_TRUE(xml_bytes && *xml_bytes);
        auto tree = xml::parse(string_of(**xml_bytes));
        ASSERT_TRUE(tree) << tree.error().display();
        std::string changed = xml::serialize(*tree);
        p->put(part, bytes_of(changed));
        // This name is new to the archive, so the entry is expected last and raises the count by
        // exactly one.
        p->put("media/image1.png", bytes_of("not really a picture"));
        auto out = Package::finish(std::move(*p), stored);
        ASSERT_TRUE(out) << out.error().display();

        auto before = zip_raw::entries(original);
        auto after = zip_raw::entries(*out);
        ASSERT_EQ(after.size(), before.size() + 1);
        // Comparing index by index also proves that replacing a part keeps its place in the order.
        for (std::size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(before[i].name);
            const auto& a = before[i];
            const auto& b = after[i];
            ASSERT_EQ(b.name, a.name);
            if (a.name == part) {
                EXPECT_EQ(b.method, 8);
                EXPECT_EQ(b.compressed, deflate6(changed));
                // DOS dates pack year since 1980, month and day as year * 512 + month * 32 + day,
                // so 0x21 (33) is 1 January 1980. With time 0 the output does not depend on the
                // clock.
                EXPECT_EQ(b.date, 0x21);
                EXPECT_EQ(b.time, 0);
                continue;
            }
            EXPECT_EQ(b.method, a.method);
            EXPECT_EQ(b.date, a.date);
            EXPECT_EQ(b.time, a.time);
            EXPECT_EQ(b.crc, a.crc);
            EXPECT_EQ(b.size, a.size);
            EXPECT_EQ(b.compressed, a.compressed);  // copied, not recompressed
        }
        EXPECT_EQ(after.back().name, "media/image1.png");
        EXPECT_EQ(after.back().method, 8);
        EXPECT_EQ(after.back().date, 0x21);

        // Opening the result again shows that Package accepts its own output, not just that the
        // raw fields look right.
        auto reopened = Package::open(*out);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(string_of(*reopened->read(part).value()), changed);
        EXPECT_EQ(string_of(*reopened->read("media/image1.png").value()), "not really a picture");
    }

    static std::unique_ptr<kavrin_test::TempDir> tmp_;
    static fs::path dir_;
    static std::string failures_;  // why the office suite made no file
};

std::unique_ptr<kavrin_test::TempDir> OfficePackages::tmp_;
fs::path OfficePackages::dir_;
std::string OfficePackages::failures_;

}  // namespace

TEST_F(OfficePackages, RewritesADocxCopyingUntouchedEntries) {
    check_rewrite(dir_ / "sample.docx", "word/document.xml", {});
}

TEST_F(OfficePackages, RewritesAnOdtKeepingMimetypeFirstAndStored) {
    // Naming mimetype as stored must not disturb it when it is merely copied; the steps below
    // cover the case where it is replaced.
    check_rewrite(dir_ / "sample.odt", "content.xml", {"mimetype"});
    // Replacing the mimetype itself keeps it first and stored.
    auto p = Package::open(kavrin_test::read_bytes(dir_ / "sample.odt"));
    ASSERT_TRUE(p);
    p->put("mimetype", bytes_of("application/vnd.oasis.opendocument.text"));
    std::string_view stored[] = {"mimetype"};
    auto out = Package::finish(std::move(*p), stored);
    ASSERT_TRUE(out);
    auto entries = zip_raw::entries(*out);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].name, "mimetype");
    EXPECT_EQ(entries[0].method, 0);
    EXPECT_EQ(entries[0].compressed, "application/vnd.oasis.opendocument.text");
    // The first local header is the mimetype's, readable at a fixed offset.
    EXPECT_EQ(std::string(out->begin() + 30, out->begin() + 38), "mimetype");
    // A local header has 30 fixed bytes and the name takes 8, so the data starts at 38; the type
    // is 39 characters long and ends at 77. An extra field would shift it.
    EXPECT_EQ(std::string(out->begin() + 38, out->begin() + 77), "application/vnd.oasis.opendocument.text");  // no extra field
}

TEST(Package, StagesPartsInOrder) {
    Bytes source = make_zip({stored_entry("first.xml", "1"), stored_entry("dir/", ""), stored_entry("media/image1.png", "p"),
                             stored_entry("last.xml", "3")});
    auto p = Package::open(source);
    ASSERT_TRUE(p) << p.error().display();
    EXPECT_TRUE(p->contains("dir/"));
    // Part names are case-sensitive. Reading an absent one succeeds with an empty value instead of
    // failing.
    EXPECT_FALSE(p->contains("FIRST.xml"));
    EXPECT_FALSE(p->read("FIRST.xml").value());
    // The number 1 is taken by an entry of the source archive, so the next one is given.
    EXPECT_EQ(p->unique_name("media/image", "png"), "media/image2.png");

    p->put("b.xml", bytes_of("b1"));
    p->put("a.xml", bytes_of("a"));
    // A second put replaces the bytes but keeps the position from the first, so b.xml stays ahead
    // of a.xml.
    p->put("b.xml", bytes_of("b2"));
    p->put("first.xml", bytes_of("one"));
    EXPECT_EQ(string_of(*p->read("b.xml").value()), "b2");
    // first.xml is missing here because it replaces an entry of the source rather than adding one.
    EXPECT_EQ(p->added(), (std::vector<std::string>{"b.xml", "a.xml"}));
    auto out = Package::finish(std::move(*p));
    ASSERT_TRUE(out) << out.error().display();
    auto entries = zip_raw::entries(*out);
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"first.xml", "dir/", "media/image1.png", "last.xml", "b.xml", "a.xml"}));
    // The source held this entry stored; once replaced it is deflated, as its name is not in a
    // stored list.
    EXPECT_EQ(entries[0].method, 8);
    EXPECT_EQ(entries[0].compressed, deflate6("one"));
    EXPECT_EQ(entries[3].method, 0);  // untouched: still stored

    auto reread = Package::open(*out);
    ASSERT_TRUE(reread);
    EXPECT_EQ(string_of(*reread->read("first.xml").value()), "one");
    EXPECT_EQ(string_of(*reread->read("b.xml").value()), "b2");
}

TEST(Package, BuildsFromScratch) {
    Package empty;
    EXPECT_EQ(empty.unique_name("media/image", "png"), "media/image1.png");
    auto nothing = Package::finish(std::move(empty));
    ASSERT_TRUE(nothing);
    // An archive without entries is just the end record, which is 22 bytes long when it has no
    // comment.
    EXPECT_EQ(nothing->size(), 22u);
    EXPECT_TRUE(Package::open(*nothing));

    Package p;
    p.put("mimetype", bytes_of("application/vnd.oasis.opendocument.text"));
    p.put("content.xml", bytes_of("<office:document-content/>"));
    // Names staged but not yet written count as taken too. The bare name is not offered; numbering
    // starts at 1.
    EXPECT_EQ(p.unique_name("content", "xml"), "content1.xml");
    std::string_view stored[] = {"mimetype"};
    auto out = Package::finish(std::move(p), stored);
    ASSERT_TRUE(out);
    auto entries = zip_raw::entries(*out);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "mimetype");
    EXPECT_EQ(entries[0].method, 0);
    EXPECT_EQ(entries[1].method, 8);
    EXPECT_EQ(entries[1].date, 0x21);
    EXPECT_EQ(entries[1].time, 0);
    EXPECT_TRUE(package::is_zip(*out));
    // Input shorter than the signature must be answered with false, without reading past its end.
    EXPECT_FALSE(package::is_zip(bytes_of("P")));
}

TEST(Package, RefusesBrokenAndHostileArchives) {
    auto not_zip = Package::open(bytes_of("this is no zip file at all, just text"));
    ASSERT_FALSE(not_zip);
    EXPECT_TRUE(not_zip.error().display().starts_with("conversion error: broken package: ")) << not_zip.error().display();
    EXPECT_FALSE(Package::open(Bytes{}));

    // Declared sizes over the limits are refused before anything inflates.
    RawEntry huge = stored_entry("big.xml", "x");
    // 600 MiB is over the 512 MiB limit for one part, yet the archive opens: this limit is applied
    // when the part is read, so other parts remain usable.
    huge.size = (600u << 20);
    auto declared = Package::open(make_zip({huge}));
    ASSERT_TRUE(declared);
    auto refused = declared->read("big.xml");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "conversion error: broken package: part big.xml is larger than 512 MiB uncompressed");

    std::vector<RawEntry> many;
    for (int i = 0; i < 5; ++i) {
        RawEntry e = stored_entry("part" + std::to_string(i), "x");
        // Each part stays below the limit for one, but five make 2500 MiB against a total of 2048,
        // and the total is checked on opening.
        e.size = 500u << 20;
        many.push_back(e);
    }
    auto total = Package::open(make_zip(many));
    ASSERT_FALSE(total);
    EXPECT_EQ(total.error().display(),
              "conversion error: broken package: its parts add up to more than 2 GiB uncompressed");

    // Damaged, encrypted and unknown-method entries.
    Bytes good = make_zip({stored_entry("a.xml", "<a/>")});
    // Losing 30 bytes removes the whole 22-byte end record and the last 8 bytes of the central
    // directory.
    Bytes cut(good.begin(), good.end() - 30);
    EXPECT_FALSE(Package::open(cut));
    RawEntry secret = stored_entry("secret.xml", "xxxxxxxxxxxxxxxxxxxx");
    // Bit 0 of the flags marks an entry as encrypted. Like the unknown method below, it is
    // reported when that part is read, not on opening.
    secret.flags = 1;
    RawEntry odd = stored_entry("odd.xml", "data");
    odd.method = 97;
    auto strange = Package::open(make_zip({secret, odd}));
    ASSERT_TRUE(strange) << strange.error().display();
    auto encrypted = strange->read("secret.xml");
    ASSERT_FALSE(encrypted);
    EXPECT_EQ(encrypted.error().display(), "conversion error: broken package: part secret.xml is encrypted");
    auto unknown = strange->read("odd.xml");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().display(),
              "conversion error: broken package: part odd.xml uses an unsupported compression method (97)");
    // Corrupt deflated data is an error, not garbage.
    RawEntry corrupt{"c.xml", 8, "\xFF\xFF\xFF\xFF", 0, 10};
    // The low three bits of the first byte are all set, which announces a final block of the
    // reserved type 3, so inflating fails at once. The header's claim of 10 bytes is never met.
    auto damaged = Package::open(make_zip({corrupt}));
    ASSERT_TRUE(damaged);
    auto bad = damaged->read("c.xml");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().display().starts_with("conversion error: broken package: ")) << bad.error().display();

    // A small-looking entry that inflates to 600 MiB never comes back whole.
    std::string bomb = deflated_zeros(600ull << 20);
    // The header claims 1024 bytes, so checks on declared sizes let it through and the limit has
    // to hold while inflating.
    RawEntry lying{"bomb.xml", 8, bomb, 0, 1024};
    auto p = Package::open(make_zip({lying}));
    ASSERT_TRUE(p);
    auto inflated = p->read("bomb.xml");
    // Either outcome is accepted: an error, or data no longer than the limit.
    if (inflated) {
        ASSERT_TRUE(*inflated);
        EXPECT_LE((*inflated)->size(), package::max_part_size);
    } else {
        EXPECT_TRUE(inflated.error().display().starts_with("conversion error: broken package: "));
    }
}

TEST(Package, SavesAnArchiveWhoseLocalHeadersCarryAMalformedExtraField) {
    // Extra data too short to be a field (one byte, zero or not) and a field
    // claiming more bytes than the data holds.
    for (std::string extra : {std::string("\x01", 1), std::string("\0", 1), std::string("\x55\x54\x09\x00\x01", 5)}) {
        SCOPED_TRACE(extra.size());
        // Both entries carry the bad extra data, so it meets the path that copies an entry as well
        // as the one that rewrites it. In the longest case the field claims 9 bytes and only 1
        // follows.
        RawEntry kept = stored_entry("kept.xml", "<kept/>");
        kept.local_extra = extra;
        RawEntry edited = stored_entry("edited.xml", "<old/>");
        edited.local_extra = extra;
        auto p = Package::open(make_zip({kept, edited}));
        ASSERT_TRUE(p) << p.error().display();
        p->put("edited.xml", bytes_of("<new/>"));
        auto out = Package::finish(std::move(*p));
        ASSERT_TRUE(out) << out.error().display();
        auto back = Package::open(*out);
        ASSERT_TRUE(back);
        EXPECT_EQ(string_of(**back->read("kept.xml")), "<kept/>");
        EXPECT_EQ(string_of(**back->read("edited.xml")), "<new/>");
    }
}

// Text of `size` bytes that compresses little, so its deflated form spans many of zlib's pieces.
std::string varied_text(std::size_t size) {
    std::string out;
    out.reserve(size);
    // The fixed seed gives the same text on every run, and unsigned arithmetic wraps by
    // definition, so results match across platforms.
    std::uint32_t x = 12345;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        out += static_cast<char>('a' + (x >> 16) % 26);
        if ((x >> 8) % 7 == 0) out += ' ';
    }
    // A pass may add a letter and a space, overshooting by one character, which is trimmed here.
    out.resize(size);
    return out;
}

TEST(Package, APartDeflatedAsItIsWrittenReadsBackWhole) {
    // Around the 64 KiB pieces the stream is fed and drained in, and written in small pieces.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                             std::size_t{65537}, std::size_t{3'000'001}}) {
        SCOPED_TRACE(size);
        const std::string text = varied_text(size);
        package::Deflating part;
        // Writes of 1000 bytes do not line up with 65536, so inner buffers fill in the middle of a
        // write. Size 0 makes no write at all and must still finish as a valid empty part.
        for (std::size_t at = 0; at < text.size(); at += 1000) part.write(std::string_view(text).substr(at, 1000));
        std::optional<package::Deflated> deflated = std::move(part).finish();
        ASSERT_TRUE(deflated);
        // This is the length of the text before compression, not of the deflated data.
        EXPECT_EQ(deflated->size, size);
        // The same bytes as a part compressed whole.
        EXPECT_EQ(string_of(deflated->data), deflate6(text));
        for (bool stored : {false, true}) {
            SCOPED_TRACE(stored ? "stored" : "deflated");
            Package p;
            p.put("a.xml", bytes_of("<a/>"));
            p.put_deflated("big.xml", *deflated);
            // Reading a part staged in deflated form gives the plain text, before anything is
            // written to an archive.
            EXPECT_EQ(string_of(*p.read("big.xml").value()), text);
            std::string_view store[] = {"big.xml"};
            auto out = Package::finish(std::move(p), stored ? std::span(store) : std::span<std::string_view>{});
            ASSERT_TRUE(out) << out.error().display();
            auto back = Package::open(*out);
            ASSERT_TRUE(back);
            EXPECT_EQ(string_of(*back->read("big.xml").value()), text);
            EXPECT_EQ(string_of(*back->read("a.xml").value()), "<a/>");
        }
        // Made in pieces of streams of their own, the last ending the part, joined: the same text.
        package::Deflated joined;
        // The condition includes the end so that an empty text still makes one piece. 3,000,001
        // bytes take 43 pieces, the last starting at 2,940,000.
        for (std::size_t at = 0, n = 0; at <= text.size(); at += 70'000, ++n) {
            package::Deflating piece;
            piece.write(std::string_view(text).substr(std::min(at, text.size()), 70'000));
            const bool last = at + 70'000 > text.size();
            // Just the last piece may close the stream with finish; a closing block earlier would
            // make a reader stop there and lose the rest.
            std::optional<package::Deflated> made = last ? std::move(piece).finish() : std::move(piece).finish_piece();
            ASSERT_TRUE(made);
            package::append(joined, *made);
        }
        // Joining has to add up the plain sizes too, since reading back checks the size.
        EXPECT_EQ(joined.size, size);
        EXPECT_EQ(package::inflate_part(joined), std::optional<Bytes>(bytes_of(text)));
        // A part cut short or of another size never reads back, nor goes into a package.
        if (deflated->data.size() < 2) continue;
        for (bool cut : {true, false}) {
            package::Deflated broken = *deflated;
            // The cut stream never reaches its end, while the other inflates fully but gives one
            // byte less than it claims.
            if (cut) broken.data.resize(broken.data.size() - 2);
            else broken.size += 1;
            Package p;
            // Staging reports nothing here; the mismatch surfaces in read and again in finish, so
            // a damaged part cannot slip into an archive unread.
            p.put_deflated("big.xml", broken);
            EXPECT_FALSE(p.read("big.xml"));
            EXPECT_FALSE(Package::finish(std::move(p)));
        }
    }
}
