/*
 * Puts a long outline into a PDF as an incremental update: text appended after the finished file,
 * with its own cross-reference table and trailer. worth_appending decides whether this route is
 * used, and appended_outline must then place an empty root in the document before it is written.
 * Once the writer has finished, outline_update asks it for the final object numbers and builds the
 * text, giving the root its content under its existing number. broken_update works from the file's
 * bytes alone and checks that the tables and offsets agree.
 */
#include "core/ops/outline_update.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include <fmt/format.h>

#include "core/ops/object_scan.h"

namespace kavrin_core::ops {

namespace {

// Below this many items qpdf writes the outline itself.
constexpr std::size_t kLongOutline = 256;
// A cross-reference table entry holds ten digits of offset.
constexpr std::uint64_t kLargestOffset = 9'999'999'999;

CoreError unwritable(std::string_view why) {
    return CoreError::pdf(fmt::format("the outline could not be written: {}", why));
}

std::string ref(ObjectId id) { return fmt::format("{} {} R", id.getObj(), id.getGen()); }

// The title as a PDF text string. Printable ASCII stands for itself in a literal
// string; any other text goes through qpdf, which picks PDFDocEncoding or UTF-16.
void put_title(std::string& out, std::string_view title) {
    // Bytes from 0x80 up fail this test whether char is signed or not: they are either negative or
    // above 0x7E. An empty title counts as plain and is written as "()".
    const bool plain = std::all_of(title.begin(), title.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (!plain) {
        out += QPDFObjectHandle::newUnicodeString(std::string(title)).unparse();
        return;
    }
    out += '(';
    for (char c : title) {
        // These three would otherwise end, nest or escape within the string: the title "a(b" is
        // written as "(a\(b)".
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    out += ')';
}

std::string hex_string(std::string_view bytes) {
    std::string out = "<";
    // The unsigned type matters: a byte such as 0xE9 must print as "e9", not as a negative number.
    for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
    return out + ">";
}

}  // namespace

bool worth_appending(Document& document, std::size_t entries) {
    if (entries < kLongOutline) return false;
    // Objects of the inputs' object streams come out as plain objects: `save` writes
    // such a document without object streams, under a plain cross-reference table.
    // The update's trailer carries the written one's entries by reference only.
    QPDFObjectHandle info = document.pdf->getTrailer().getKey("/Info");
    // outline_update copies /Info only when it is a reference, so a dictionary held directly in
    // the trailer would be lost from the newest trailer. A missing key reads as null and is fine.
    return info.isNull() || info.isIndirect();
}

// Call this before the document is written, because outline_update fails if the writer has not
// seen the root. The returned root and the page ids are the document's own numbers; the writer's
// renumbering is applied later. Any earlier /Outlines entry of the catalog is replaced.
AppendedOutline appended_outline(Document& document, std::vector<ObjectId> pages, std::vector<OutlineEntry> entries) {
    QPDF& pdf = *document.pdf;
    QPDFObjectHandle root = QPDFObjectHandle::newDictionary();
    root.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    root = pdf.makeIndirectObject(root);
    pdf.getRoot().replaceKey("/Outlines", root);
    return AppendedOutline{root.getObjGen(), std::move(pages), std::move(entries)};
}

// Returns the update as text and writes nothing itself. `tail` must reach back to include the
// whole last trailer, and `size` must be the exact length of the written file, since every offset
// in the update is counted from it.
Result<std::string> outline_update(QPDFWriter& writer, const AppendedOutline& outline, std::string_view tail,
                                   std::uint64_t size) {
    // The written trailer: the last one in the file, with its startxref.
    const std::size_t at = tail.rfind("trailer");
    const std::size_t startxref = tail.rfind("startxref");
    if (at == std::string_view::npos || startxref == std::string_view::npos || startxref < at)
        return fail(unwritable("the written file has no plain trailer"));
    auto trailer = scan_value(tail.substr(at + 7));
    const std::string_view after = tail.substr(startxref + 9);
    auto previous = scan_value(after);
    if (!trailer || trailer->kind != ScannedValue::Dictionary || !previous || previous->kind != ScannedValue::Number)
        return fail(unwritable("the written trailer cannot be read"));
    const ScannedValue* written_size = trailer->find("/Size");
    const ScannedValue* catalog = trailer->find("/Root");
    if (!written_size || written_size->kind != ScannedValue::Number || !catalog ||
        catalog->kind != ScannedValue::Reference)
        return fail(unwritable("the written trailer lacks /Size or /Root"));
    // /Size is one more than the highest object number in use, so it is the first free number for
    // the new items.
    const int first = std::stoi(written_size->text);

    const std::vector<OutlineNode> nodes = outline_tree(outline.pages, outline.entries);
    // nodes[0] is the root, so fewer than two nodes means that no item is left to write.
    if (nodes.size() < 2) return fail(unwritable("no items"));
    const ObjectId root = writer.getRenumberedObjGen(outline.root);
    // Object number 0 is the writer's answer for an object it did not write; the pages below are
    // tested in the same way.
    if (root.getObj() == 0) return fail(unwritable("the outline root was not written"));
    // Every item shown open: /Count is the number of items below. Kids follow their
    // parent in node order, so one pass from the back adds them up.
    std::vector<long long> below(nodes.size(), 0);
    std::vector<std::size_t> parent(nodes.size(), 0), prev(nodes.size(), 0), next(nodes.size(), 0);  // 0: none
    // Kids have higher indexes than their parent, so their totals are complete when the parent is
    // reached. Take root 0 with kids 1 and 3, and node 2 under 1: below[1] is 1, below[0] is (1 +
    // 1) + (1 + 0) = 3, next[1] is 3 and prev[3] is 1. Zero can mean none because the root is
    // nobody's sibling.
    for (std::size_t i = nodes.size(); i-- > 0;) {
        const std::vector<std::size_t>& kids = nodes[i].kids;
        for (std::size_t k = 0; k < kids.size(); ++k) {
            below[i] += 1 + below[kids[k]];
            parent[kids[k]] = i;
            if (k > 0) prev[kids[k]] = kids[k - 1];
            if (k + 1 < kids.size()) next[kids[k]] = kids[k + 1];
        }
    }

    // Appended piece by piece: formatting each item as a whole cost a fifth of a
    // merge of long outlines.
    std::string out;
    out.reserve(nodes.size() * 160);
    std::vector<std::uint64_t> offsets(nodes.size());
    const auto put_number = [&](std::uint64_t value) {
        // A 64-bit value has at most 20 digits, so to_chars cannot run out of room and its error
        // code needs no check.
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
        out.append(digits, end);
    };
    // Node i (i >= 1) becomes object first + i - 1; nodes[0] is the root.
    const std::string root_ref = ref(root);
    const auto put_node = [&](std::size_t node) {
        if (node == 0) {
            out += root_ref;
            return;
        }
        put_number(static_cast<std::uint64_t>(first) + node - 1);
        out += " 0 R";
    };
    ObjectId page;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Taken before the object's text is added, so it is the position in the final file of the
        // first digit of its number.
        offsets[i] = size + out.size();
        if (i == 0) {
            // The root keeps the number it was written under. The catalog already refers to it,
            // and readers take the newest table's entry, so this copy supersedes the empty one.
            out += fmt::format("{} {} obj\n<< /Type /Outlines", root.getObj(), root.getGen());
        } else {
            page = writer.getRenumberedObjGen(nodes[i].entry->page);
            if (page.getObj() == 0) return fail(unwritable("a page it opens was not written"));
            put_number(static_cast<std::uint64_t>(first) + i - 1);
            out += " 0 obj\n<< /Title ";
            put_title(out, nodes[i].entry->title);
            out += " /Parent ";
            put_node(parent[i]);
            // The comma operator keeps the key and its reference under the one `if`; as two
            // statements, the reference would be written even without the key.
            if (prev[i] != 0) out += " /Prev ", put_node(prev[i]);
            if (next[i] != 0) out += " /Next ", put_node(next[i]);
        }
        // Leaves get none of these three keys. A positive /Count marks the item as open.
        if (!nodes[i].kids.empty()) {
            out += " /First ";
            put_node(nodes[i].kids.front());
            out += " /Last ";
            put_node(nodes[i].kids.back());
            out += " /Count ";
            put_number(static_cast<std::uint64_t>(below[i]));
        }
        if (i == 0) {
            out += " >>\nendobj\n";
            continue;
        }
        out += " /A << /S /GoTo /D [";
        put_number(static_cast<std::uint64_t>(page.getObj()));
        out += ' ';
        put_number(static_cast<std::uint64_t>(page.getGen()));
        out += " R /Fit] >> /F 0 /C [0 0 0] >>\nendobj\n";
    }

    const std::uint64_t xref = size + out.size();
    // Three subsections: the head of the free list, the root alone, and the run of new items. With
    // first 120 and 300 items the last header is "120 300". The space before each newline brings
    // an entry to 20 bytes.
    out += fmt::format("xref\n0 1\n0000000000 65535 f \n{} 1\n{:010} {:05} n \n{} {}\n", root.getObj(), offsets[0],
                       root.getGen(), first, nodes.size() - 1);
    // The table follows all the objects, so this one test covers their offsets too. It has to
    // precede the loop, where an eleventh digit would move `at` below the start of the entry.
    if (xref > kLargestOffset) return fail(unwritable("the file is too large for a cross-reference table"));
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        // Every entry takes 20 bytes: a ten-digit offset, zero-padded.
        char entry[] = "0000000000 00000 n \n";
        // Fills the digits from the right over the zeros: 1234 gives "0000001234".
        for (std::uint64_t value = offsets[i], at = 10; value > 0; value /= 10)
            entry[--at] = static_cast<char>('0' + value % 10);
        out.append(entry, 20);
    }
    // One past the last item's number: with first 120 and 301 nodes the items are 120 to 419 and
    // /Size is 420.
    out += fmt::format("trailer\n<< /Size {} /Root {}", first + static_cast<int>(nodes.size()) - 1,
                       ref(catalog->reference));
    if (const ScannedValue* info = trailer->find("/Info"); info && info->kind == ScannedValue::Reference)
        out += fmt::format(" /Info {}", ref(info->reference));
    if (const ScannedValue* id = trailer->find("/ID"); id && id->kind == ScannedValue::Array) {
        out += " /ID [";
        // The parts are rewritten in hex because their decoded bytes can be anything, including
        // parentheses and line ends.
        for (const ScannedValue& part : id->items)
            if (part.kind == ScannedValue::String) out += hex_string(part.text);
        out += "]";
    }
    // /Prev repeats the number after the written startxref, which chains this table to the
    // document's own.
    out += fmt::format(" /Prev {} >>\nstartxref\n{}\n%%EOF\n", previous->text, xref);
    return out;
}

// Returns nothing when the update is whole, otherwise the first reason found. `base` is the length
// of the document before the update, the figure outline_update receives as `size`.
std::optional<std::string> broken_update(std::string_view file, std::uint64_t base) {
    if (base >= file.size()) return "it has no update section";
    const std::string_view update = file.substr(static_cast<std::size_t>(base));
    // Reads the number after the last occurrence of `key`, skipping spaces and line ends. Gives
    // nothing when the key is absent, no digit follows or the number overflows.
    const auto number_after = [&](std::string_view text, std::string_view key) -> std::optional<std::uint64_t> {
        const std::size_t at = text.rfind(key);
        if (at == std::string_view::npos) return std::nullopt;
        std::size_t from = at + key.size();
        while (from < text.size() && (text[from] == ' ' || text[from] == '\r' || text[from] == '\n')) ++from;
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data() + from, text.data() + text.size(), value);
        if (ec != std::errc() || end == text.data() + from) return std::nullopt;
        return value;
    };
    // The update's table, and the document's through the trailer's /Prev.
    const auto xref = number_after(update, "startxref");
    if (!xref || *xref < base || *xref >= file.size()) return "its last startxref does not point into the update";
    // Only the bytes before `base` are searched, so this finds the document's own startxref and
    // not the update's.
    const auto previous = number_after(file.substr(0, static_cast<std::size_t>(base)), "startxref");
    const std::size_t trailer = update.rfind("trailer");
    if (trailer == std::string_view::npos) return "the update has no trailer";
    const auto prev = number_after(update.substr(trailer), "/Prev");
    if (!previous || !prev || *prev != *previous) return "the update's trailer does not lead back to the document";

    std::string_view table = file.substr(static_cast<std::size_t>(*xref));
    if (!table.starts_with("xref\n")) return "no table where its startxref points";
    table.remove_prefix(5);
    std::size_t entries = 0;
    // Each pass removes at least a header line, so the loop ends. A table that runs out before
    // "trailer" has no further newline and is reported.
    while (!table.starts_with("trailer")) {
        // A subsection: "first count", then count entries of 20 bytes each.
        const std::size_t line = table.find('\n');
        if (line == std::string_view::npos) return "its table ends early";
        unsigned long long first = 0, count = 0;
        const char* at = table.data();
        const char* end = table.data() + line;
        auto got = std::from_chars(at, end, first);
        if (got.ec != std::errc() || got.ptr >= end || *got.ptr != ' ') return "a table subsection lacks its header";
        got = std::from_chars(got.ptr + 1, end, count);
        if (got.ec != std::errc() || got.ptr != end) return "a table subsection lacks its header";
        table.remove_prefix(line + 1);
        // Dividing avoids the overflow that count * 20 could have. It also guarantees 20 bytes for
        // every entry, which the fixed indexes below depend on.
        if (count > table.size() / 20) return "its table ends early";
        for (unsigned long long k = 0; k < count; ++k, table.remove_prefix(20)) {
            const std::string_view entry = table.substr(0, 20);
            // Within an entry, bytes 0 to 9 are the offset, 11 to 15 the generation and 17 the
            // type. Free entries have no object to check and do not count as entries.
            if (entry[17] == 'f') continue;
            std::uint64_t offset = 0;
            unsigned generation = 0;
            if (entry[10] != ' ' || entry[16] != ' ' || entry[17] != 'n' ||
                std::from_chars(entry.data(), entry.data() + 10, offset).ptr != entry.data() + 10 ||
                std::from_chars(entry.data() + 11, entry.data() + 16, generation).ptr != entry.data() + 16)
                return "a table entry is malformed";
            // The object the entry names must begin at its offset, after the document.
            const std::string head = fmt::format("{} {} obj", first + k, generation);
            // The range tests come first because substr throws when its start lies past the end of
            // the file.
            if (offset < base || offset >= file.size() || file.substr(static_cast<std::size_t>(offset), head.size()) != head)
                return fmt::format("object {} is not where its table entry says", first + k);
            ++entries;
        }
    }
    // A table with free entries alone would pass the loop without a single object having been
    // checked.
    if (entries == 0) return "its table names no object";
    return std::nullopt;
}

}  // namespace kavrin_core::ops
