/*
 * Builds small PDFs for tests and reads PDFs back as plain facts that a test can compare. Two
 * routes produce documents: one assembles objects through qpdf and writes a file, the other joins
 * literal object text into a string so that unusual syntax survives byte for byte. Inspection runs
 * external tools for validity, page text and outline, then opens the file with qpdf to walk the
 * page tree for rotation and depth. The label and page number drawn on each page link the two
 * halves, because extracted text then shows which page ended up where.
 */
#include "tests/core/ops/pdf_fixture.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "tests/support/process.h"

namespace kavrin_test {

namespace {

using Handle = QPDFObjectHandle;

Handle array_of(std::initializer_list<int> values) {
    Handle a = Handle::newArray();
    for (int v : values) a.appendItem(Handle::newInteger(v));
    return a;
}

// Handles share the object they refer to, so setting /Parent on a copied handle changes the real
// kid. The node must become indirect before that loop, because /Parent has to be a reference to
// it. The count is the number of leaf pages below the node, which can differ from the number of
// kids.
Handle pages_node(QPDF& pdf, const std::vector<Handle>& kids, int count) {
    Handle node = Handle::newDictionary();
    node.replaceKey("/Type", Handle::newName("/Pages"));
    Handle array = Handle::newArray();
    for (const Handle& kid : kids) array.appendItem(kid);
    node.replaceKey("/Kids", array);
    node.replaceKey("/Count", Handle::newInteger(count));
    node = pdf.makeIndirectObject(node);
    for (Handle kid : kids) kid.replaceKey("/Parent", node);
    return node;
}

// Strips whitespace at both ends, including newlines. The cast matters because std::isspace is
// undefined for negative char values, which bytes of UTF-8 text can be.
std::string trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(0, 1);
    return s;
}

// Flattens the nested JSON outline depth first, so each parent comes just before its descendants
// and the level keeps the nesting. Pages are numbered from 1, and 0 means that no numeric
// destination was reported.
void read_outline(const nlohmann::json& items, int level, std::vector<ReadOutline>& out) {
    for (const auto& item : items) {
        int page = item.contains("destpageposfrom1") && item["destpageposfrom1"].is_number()
                       ? item["destpageposfrom1"].get<int>()
                       : 0;
        out.push_back({level, item.value("title", ""), page});
        if (item.contains("kids")) read_outline(item["kids"], level + 1, out);
    }
}

}  // namespace

void write_fixture(const std::filesystem::path& path, const Fixture& f) {
    QPDF pdf;
    pdf.emptyPDF();
    Handle font = Handle::newDictionary();
    font.replaceKey("/Type", Handle::newName("/Font"));
    font.replaceKey("/Subtype", Handle::newName("/Type1"));
    font.replaceKey("/BaseFont", Handle::newName("/Helvetica"));
    font = pdf.makeIndirectObject(font);
    Handle fonts = Handle::newDictionary();
    fonts.replaceKey("/F1", font);
    Handle resources = Handle::newDictionary();
    resources.replaceKey("/Font", fonts);

    std::vector<Handle> pages;
    for (int k = 1; k <= f.pages; ++k) {
        // The label goes into a PDF literal string unescaped, so it must not hold backslashes or
        // unbalanced parentheses. Label "A" on the third page draws "A3".
        std::string content = fmt::format("BT /F1 24 Tf 72 700 Td ({}{}) Tj ET\n", f.label, k);
        if (f.text_lines > 0) {
            // TL sets the leading to 11, and the ' operator moves down one line before it shows
            // its string. The first filler line therefore sits at 680 - 11 = 669.
            content += "BT /F1 9 Tf 72 680 Td 11 TL\n";
            for (int line = 0; line < f.text_lines; ++line)
                content += fmt::format("(Line {} of page {}: the quick brown fox jumps over the lazy dog again.) '\n",
                                       line + 1, k);
            content += "ET\n";
        }
        Handle page_resources = f.inherit ? Handle::newDictionary() : resources.shallowCopy();
        if (f.duplicate_images) {
            // Every page gets its own stream of 64 * 64 * 3 = 12288 equal bytes, so the file holds
            // identical images as separate objects.
            std::string pixels(64 * 64 * 3, '\x7f');
            Handle image = Handle::newStream(&pdf, pixels);
            Handle dict = image.getDict();
            dict.replaceKey("/Type", Handle::newName("/XObject"));
            dict.replaceKey("/Subtype", Handle::newName("/Image"));
            dict.replaceKey("/Width", Handle::newInteger(64));
            dict.replaceKey("/Height", Handle::newInteger(64));
            dict.replaceKey("/ColorSpace", Handle::newName("/DeviceRGB"));
            dict.replaceKey("/BitsPerComponent", Handle::newInteger(8));
            Handle xobjects = Handle::newDictionary();
            xobjects.replaceKey("/Im1", image);
            // A page's own /Resources replaces the inherited one instead of merging with it, so
            // the font entry has to be carried along even when inheriting. The shallow copy keeps
            // /XObject out of the shared dictionary.
            page_resources = resources.shallowCopy();
            page_resources.replaceKey("/XObject", xobjects);
            content += "q 100 0 0 100 72 400 cm /Im1 Do Q\n";
        }
        Handle page = Handle::newDictionary();
        page.replaceKey("/Type", Handle::newName("/Page"));
        page.replaceKey("/Contents", Handle::newStream(&pdf, content));
        if (!f.inherit || f.duplicate_images) page.replaceKey("/Resources", page_resources);
        if (!f.inherit) {
            // Sizes repeat in a cycle: with two sizes, page 3 gives index 2 % 2 = 0 and takes the
            // first again. With none, pages are 612 by 792.
            auto [w, h] = f.sizes.empty() ? std::pair{612, 792} : f.sizes[static_cast<std::size_t>(k - 1) % f.sizes.size()];
            page.replaceKey("/MediaBox", array_of({0, 0, w, h}));
        }
        pages.push_back(pdf.makeIndirectObject(page));
    }

    Handle root = pdf.getRoot().getKey("/Pages");
    std::vector<Handle> kids;
    if (f.branch > 0) {
        // Each chunk is wrapped in two nested nodes, which puts pages three levels below the root.
        // Five pages with a branch of 2 give chunks of 2, 2 and 1, the last one cut short by
        // std::min.
        for (std::size_t i = 0; i < pages.size(); i += static_cast<std::size_t>(f.branch)) {
            std::vector<Handle> chunk(pages.begin() + static_cast<std::ptrdiff_t>(i),
                                      pages.begin() + static_cast<std::ptrdiff_t>(std::min(pages.size(), i + static_cast<std::size_t>(f.branch))));
            const int n = static_cast<int>(chunk.size());
            kids.push_back(pages_node(pdf, {pages_node(pdf, chunk, n)}, n));
        }
    } else {
        kids = pages;
    }
    Handle array = Handle::newArray();
    for (Handle kid : kids) {
        kid.replaceKey("/Parent", root);
        array.appendItem(kid);
    }
    root.replaceKey("/Kids", array);
    root.replaceKey("/Count", Handle::newInteger(f.pages));
    if (f.inherit) {
        root.replaceKey("/MediaBox", array_of({0, 0, 612, 792}));
        root.replaceKey("/Resources", resources);
    }
    // Set on the root only, so pages get the rotation by inheritance.
    if (f.root_rotate) root.replaceKey("/Rotate", Handle::newInteger(*f.root_rotate));

    if (!f.outline.empty()) {
        Handle top = pdf.makeIndirectObject(Handle::newDictionary());
        top.replaceKey("/Type", Handle::newName("/Outlines"));
        // (level, item) of the open ancestors; the root is level 0.
        std::vector<std::pair<int, Handle>> stack{{0, top}};
        // Levels must be at least 1, since the root entry at level 0 has to stay on the stack. For
        // levels 1, 2, 2, 1, the second 2 pops its sibling and hangs under the first item, and the
        // final 1 returns to the root.
        for (const OutlineItem& item : f.outline) {
            while (stack.back().first >= item.level) stack.pop_back();
            Handle parent = stack.back().second;
            Handle node = pdf.makeIndirectObject(Handle::newDictionary());
            node.replaceKey("/Title", Handle::newUnicodeString(item.title));
            Handle dest = Handle::newArray();
            // The item's page is a zero-based index into the pages built above, so 0 targets the
            // page whose text ends in 1.
            dest.appendItem(pages[static_cast<std::size_t>(item.page)]);
            dest.appendItem(Handle::newName("/Fit"));
            node.replaceKey("/Dest", dest);
            node.replaceKey("/Parent", parent);
            // An existing /Last means the parent already has children, so the new node is linked
            // behind that sibling. Otherwise it becomes /First.
            if (parent.hasKey("/Last")) {
                Handle last = parent.getKey("/Last");
                last.replaceKey("/Next", node);
                node.replaceKey("/Prev", last);
            } else {
                parent.replaceKey("/First", node);
            }
            parent.replaceKey("/Last", node);
            // All items count as open, so every ancestor up to the root gains one. The node is
            // pushed afterwards and does not count itself: levels 1, 2, 2, 1 give the root 4 and
            // the first item 2.
            for (auto& [level, open] : stack)
                open.replaceKey("/Count", Handle::newInteger(open.hasKey("/Count") ? open.getKey("/Count").getIntValue() + 1 : 1));
            stack.emplace_back(item.level, node);
        }
        pdf.getRoot().replaceKey("/Outlines", top);
    }

    QPDFWriter writer(pdf, path.c_str());
    // Streams stay uncompressed and objects stay outside object streams, which leaves page content
    // and dictionaries readable in the file's bytes.
    writer.setCompressStreams(false);
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.write();
}

// Body i becomes object i + 1, so references inside the bodies depend on their order. The trailer
// text is placed inside the trailer dictionary.
std::string handwritten_pdf(const std::vector<std::string>& bodies, const std::string& trailer) {
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // The offset is taken before the object is appended. The first is 9, the length of the
        // header line.
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, bodies[i]);
    }
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", bodies.size() + 1);
    // Cross-reference entries have a fixed width of 20 bytes, so the padding, the space before the
    // newline and the newline all count.
    for (std::size_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
    out += fmt::format("trailer\n<< /Size {} {} >>\nstartxref\n{}\n%%EOF\n", bodies.size() + 1, trailer, xref);
    return out;
}

std::string tricky_outline_pdf() {
    const std::string content = "BT /F1 12 Tf 72 700 Td (T) Tj ET";
    // Titles cover nested and escaped parentheses, octal escapes, line continuations, UTF-16 and
    // hex with an odd digit count, where a final 7 reads as 70. Destinations are direct arrays,
    // names, strings, a dictionary or a GoTo action. /N#41me is the name /NAme, and <FEFF006E>
    // equals the key (\376\377\000n). Objects 7 to 14 are the eight items behind /Count 8; 12 is a
    // child of 7, so 11 links on to 13.
    return handwritten_pdf(
        {R"PDF(<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /Dests << /old [5 0 R /Fit] /N#41me [4 0 R /XYZ 0 0 0] >> /Names << /Dests << /Names [(\376\377\000n) << /D [4 0 R /Fit] >> (new) [5 0 R /Fit]] >> >> >>)PDF",
         "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 200 200] >>",
         "<< /Type /Outlines /First 7 0 R /Last 14 0 R /Count 8 >>",
         "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
         "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
         fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content),
         R"PDF(<< /Title (a \(nested (pair) \) \\ back\nline\101\60\0010) /Parent 3 0 R /Next 8 0 R /First 12 0 R /Last 12 0 R /Count 1 /Dest [4 0 R /Fit] >>)PDF",
         "<< /Dest [2 0 R /Fit] %comment\n/Title <FEFF0419043E043B> /Parent 3 0 R /Prev 7 0 R /Next 9 0 R /Dest /N#41me>>",
         "<< /Title (\\223quoted\\224 \\200\r\nend) /Parent 3 0 R /Prev 8 0 R /Next 10 0 R /Dest (new) >>",
         "<< /Title 15 0 R /Parent 3 0 R /Prev 9 0 R /Next 11 0 R /A << /S /GoTo /D /old >> >>",
         "<< /Title (cont\\\ninued\\\r\nline)/Parent 3 0 R/Prev 10 0 R/Next 13 0 R/Dest<</D[5 0 R/Fit]>>>>",
         "<< /Title <4B 69 64 7> /Parent 7 0 R /Dest [4 0 R /Fit] >>",
         "<< /Title (by a UTF-16 name) /Parent 3 0 R /Prev 11 0 R /Next 14 0 R /Dest <FEFF006E> >>",
         "<< /Title (last) /Parent 3 0 R /Prev 13 0 R /Dest [5 0 R /Fit] >>",
         "(indirect title)"});
}

// The extra text is pasted into the page dictionary and must be valid key and value pairs. The
// text is not escaped.
std::string one_page_pdf(const std::string& text, const std::string& extra) {
    const std::string content = fmt::format("BT /F1 24 Tf 72 700 Td ({}) Tj ET", text);
    return handwritten_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R " +
            extra + " >>",
        fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

Inspected inspect(const std::filesystem::path& pdf) {
    Inspected result;
    std::string out;
    int rc = run({"qpdf", "--check", pdf.string()}, &out);
    result.check_output = out;
    // qpdf also exits nonzero when it only has warnings, so valid means that the check ended
    // without those too.
    result.valid = rc == 0;

    std::string text;
    run({"pdftotext", "-raw", pdf.string(), "-"}, &text);
    std::size_t from = 0;
    for (;;) {
        // pdftotext ends each page with a form feed, so "A1\fA2\f" gives two entries. A blank page
        // still yields an empty one, which keeps indexes in step with pages.
        std::size_t ff = text.find('\f', from);
        if (ff == std::string::npos) break;
        result.texts.push_back(trim(text.substr(from, ff - from)));
        from = ff + 1;
    }

    std::string json_text;
    run({"qpdf", "--json", "--json-key=outlines", pdf.string()}, &json_text);
    // Exceptions are turned off for parsing, so bad or empty output gives a discarded value and
    // the outline stays empty.
    auto json = nlohmann::json::parse(json_text, nullptr, false);
    if (!json.is_discarded() && json.contains("outlines")) read_outline(json["outlines"], 1, result.outline);

    try {
        QPDF doc;
        doc.setSuppressWarnings(true);
        doc.processFile(pdf.c_str());
        Handle root = doc.getRoot().getKey("/Pages");
        result.flat = true;
        for (const Handle& page : doc.getAllPages()) {
            Handle p = page;
            long long rotate = 0;
            // The nearest /Rotate wins, with the page itself looked at first. The climb ends at
            // the root, where the absent /Parent reads as null and is not a dictionary.
            for (Handle node = p; node.isDictionary(); node = node.getKey("/Parent")) {
                if (node.hasKey("/Rotate")) {
                    rotate = node.getKey("/Rotate").getIntValue();
                    break;
                }
            }
            result.rotate.push_back(rotate);
            // Object numbers identify the nodes. One page whose parent is not the root is enough
            // to make the tree not flat.
            if (p.getKey("/Parent").getObjGen() != root.getObjGen()) result.flat = false;
        }
    } catch (const std::exception&) {
        // A file that qpdf cannot read counts as not flat, while results gathered before the
        // failure are kept.
        result.flat = false;
    }
    return result;
}

// Both ends are included: "A", 2, 4 gives A2, A3, A4, matching the heading drawn on those fixture
// pages. A first above last gives an empty list.
std::vector<std::string> labels(const std::string& label, int first, int last) {
    std::vector<std::string> out;
    for (int k = first; k <= last; ++k) out.push_back(fmt::format("{}{}", label, k));
    return out;
}

}  // namespace kavrin_test
