#include "core/ops/outline_update.h"


#include <fmt/format.h>

#include "core/ops/object_scan.h"

namespace kavrin_core::ops {

namespace {

// Below this many items qpdf writes the outline itself.
constexpr std::size_t kLongOutline = 256;

CoreError unwritable(std::string_view why) {
    return CoreError::pdf(fmt::format("the outline could not be written: {}", why));
}

std::string ref(ObjectId id) { return fmt::format("{} {} R", id.getObj(), id.getGen()); }

std::string hex_string(std::string_view bytes) {
    std::string out = "<";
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
    return info.isNull() || info.isIndirect();
}

AppendedOutline appended_outline(Document& document, std::vector<ObjectId> pages, std::vector<OutlineEntry> entries) {
    QPDF& pdf = *document.pdf;
    QPDFObjectHandle root = QPDFObjectHandle::newDictionary();
    root.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    root = pdf.makeIndirectObject(root);
    pdf.getRoot().replaceKey("/Outlines", root);
    return AppendedOutline{root.getObjGen(), std::move(pages), std::move(entries)};
}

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
    const int first = std::stoi(written_size->text);

    const std::vector<OutlineNode> nodes = outline_tree(outline.pages, outline.entries);
    if (nodes.size() < 2) return fail(unwritable("no items"));
    const ObjectId root = writer.getRenumberedObjGen(outline.root);
    if (root.getObj() == 0) return fail(unwritable("the outline root was not written"));
    // Node i (i >= 1) becomes object first + i - 1; nodes[0] is the root.
    const auto number = [&](std::size_t node) {
        return node == 0 ? ref(root) : fmt::format("{} 0 R", first + static_cast<int>(node) - 1);
    };
    // Every item shown open: /Count is the number of items below. Kids follow their
    // parent in node order, so one pass from the back adds them up.
    std::vector<long long> below(nodes.size(), 0);
    std::vector<std::size_t> parent(nodes.size(), 0), prev(nodes.size(), 0), next(nodes.size(), 0);  // 0: none
    for (std::size_t i = nodes.size(); i-- > 0;) {
        const std::vector<std::size_t>& kids = nodes[i].kids;
        for (std::size_t k = 0; k < kids.size(); ++k) {
            below[i] += 1 + below[kids[k]];
            parent[kids[k]] = i;
            if (k > 0) prev[kids[k]] = kids[k - 1];
            if (k + 1 < kids.size()) next[kids[k]] = kids[k + 1];
        }
    }

    std::string out;
    std::vector<std::uint64_t> offsets(nodes.size());
    const auto links = [&](std::size_t i) {
        std::string text;
        if (!nodes[i].kids.empty())
            text = fmt::format(" /First {} /Last {} /Count {}", number(nodes[i].kids.front()), number(nodes[i].kids.back()),
                               below[i]);
        return text;
    };
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i == 0) {
            offsets[0] = size + out.size();
            out += fmt::format("{} {} obj\n<< /Type /Outlines{} >>\nendobj\n", root.getObj(), root.getGen(), links(0));
            continue;
        }
        const ObjectId page = writer.getRenumberedObjGen(nodes[i].entry->page);
        if (page.getObj() == 0) return fail(unwritable("a page it opens was not written"));
        offsets[i] = size + out.size();
        out += fmt::format("{} 0 obj\n<< /Title {} /Parent {}", first + static_cast<int>(i) - 1,
                           QPDFObjectHandle::newUnicodeString(nodes[i].entry->title).unparse(), number(parent[i]));
        if (prev[i] != 0) out += fmt::format(" /Prev {}", number(prev[i]));
        if (next[i] != 0) out += fmt::format(" /Next {}", number(next[i]));
        out += links(i);
        out += fmt::format(" /A << /S /GoTo /D [{} /Fit] >> /F 0 /C [0 0 0] >>\nendobj\n", ref(page));
    }

    const std::uint64_t xref = size + out.size();
    out += fmt::format("xref\n0 1\n0000000000 65535 f \n{} 1\n{:010} {:05} n \n{} {}\n", root.getObj(), offsets[0],
                       root.getGen(), first, nodes.size() - 1);
    for (std::size_t i = 1; i < nodes.size(); ++i) out += fmt::format("{:010} 00000 n \n", offsets[i]);
    out += fmt::format("trailer\n<< /Size {} /Root {}", first + static_cast<int>(nodes.size()) - 1,
                       ref(catalog->reference));
    if (const ScannedValue* info = trailer->find("/Info"); info && info->kind == ScannedValue::Reference)
        out += fmt::format(" /Info {}", ref(info->reference));
    if (const ScannedValue* id = trailer->find("/ID"); id && id->kind == ScannedValue::Array) {
        out += " /ID [";
        for (const ScannedValue& part : id->items)
            if (part.kind == ScannedValue::String) out += hex_string(part.text);
        out += "]";
    }
    out += fmt::format(" /Prev {} >>\nstartxref\n{}\n%%EOF\n", previous->text, xref);
    return out;
}

}  // namespace kavrin_core::ops
