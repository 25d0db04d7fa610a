/*
 * Turns the lines of a text file into document blocks, and a document back into text. Reading
 * decodes the bytes first, then builds the blocks from the decoded string and keeps its format in
 * `doc.text`. Writing flattens the blocks, adds the notes after them, joins it all into one string
 * and encodes that. Body paragraphs, table cells and notes pass through flat_paragraph, so the
 * same kinds of run are kept or dropped in each.
 */
#include "core/document/text/plain_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "core/document/text/decode.h"
#include "core/document/text/encode.h"

namespace kavrin_core::document::text {

namespace {

Document build(const Decoded& decoded) {
    Document doc;
    // One block a line, made in place in a list of the exact size: a file of
    // millions of short lines is mostly these blocks, and growing the list (or
    // building paragraphs first and moving them) would hold two or three copies.
    std::string_view rest = decoded.text;
    // One more than the line feeds: "a\nb\n" has two and gives "a", "b" and an empty paragraph.
    doc.blocks.reserve(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n')) + 1);
    for (;;) {
        std::size_t lf = rest.find('\n');
        Paragraph& p = std::get<Paragraph>(doc.blocks.emplace_back(std::in_place_type<Paragraph>));
        p.push_text(rest.substr(0, lf), RunStyle{});
        // Tested after the piece is added, so the last one is kept and empty input still gives one
        // empty paragraph.
        if (lf == std::string_view::npos) break;
        rest.remove_prefix(lf + 1);
    }
    doc.text = decoded.format();
    return doc;
}

}  // namespace

Document read(std::span<const std::uint8_t> bytes) { return build(decode(bytes)); }

Document read(std::vector<std::uint8_t>&& bytes) {
    const Decoded decoded = decode(bytes);
    std::vector<std::uint8_t>().swap(bytes);  // not needed while the blocks are built
    return build(decoded);
}

Paragraph flat_paragraph(const Paragraph& paragraph) {
    std::string text;
    bool after_object = false;
    for (const Run& run : paragraph.runs) {
        if (run.note) {
            // Note indices start at zero but print from one, matching the numbers written_text
            // puts before the notes: index 0 is "[1]".
            text += fmt::format("[{}]", *run.note + 1);
            after_object = false;
        } else if (run.change && run.change->kind == RevisionKind::Deletion) {
            continue;
        } else if (run.has_native_text() || (!run.image && !run.comment && !run.native && !run.field)) {
            run.append_shown(text, after_object);
        }
    }
    Paragraph out;
    out.push_text(text, RunStyle{});
    return out;
}

std::vector<Block> flatten(const std::vector<Block>& blocks) {
    std::vector<Block> out;
    out.reserve(blocks.size());
    for (const Block& block : blocks) {
        if (const auto* p = std::get_if<Paragraph>(&block)) {
            out.emplace_back(flat_paragraph(*p));
        } else if (const auto* t = std::get_if<Table>(&block)) {
            Table flat;
            for (const Row& row : t->rows) {
                Row r;
                for (const Cell& cell : row.cells) {
                    Cell c;
                    // A cell that spanned three columns becomes a single one; its old span is not
                    // carried over.
                    c.span = 1;
                    for (const Paragraph& p : cell.paragraphs) c.paragraphs.push_back(flat_paragraph(p));
                    r.cells.push_back(std::move(c));
                }
                flat.rows.push_back(std::move(r));
            }
            out.emplace_back(std::move(flat));
        } else if (std::holds_alternative<Rule>(block)) {
            out.emplace_back(Paragraph::plain("---"));
        } else {
            out.push_back(block);  // page breaks and native blocks stay
        }
    }
    return out;
}

std::string written_text(const Document& document) {
    Document flat;
    flat.blocks = flatten(document.blocks);
    if (!document.notes.empty()) {
        flat.blocks.emplace_back(Paragraph{});
        for (std::size_t n = 0; n < document.notes.size(); ++n) {
            const Note& note = document.notes[n];
            Paragraph first;
            // Added before the check for paragraphs, so a note with none still gets its line. A
            // second note holding "See" and "Also" gives "[2] See", then "Also".
            first.push_text(fmt::format("[{}] ", n + 1), RunStyle{});
            if (!note.paragraphs.empty())
                for (const Run& run : flat_paragraph(note.paragraphs[0]).runs) first.push_text(run.text, run.style);
            flat.blocks.emplace_back(std::move(first));
            for (std::size_t i = 1; i < note.paragraphs.size(); ++i)
                flat.blocks.emplace_back(flat_paragraph(note.paragraphs[i]));
        }
    }
    std::string text = flat.plain_text();
    // U+2028 LINE SEPARATOR becomes a line end.
    static constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";
    if (text.find(kLineSeparator) != std::string::npos) {
        std::string joined;
        // Each separator shrinks from three bytes to one, so the old size is always enough.
        joined.reserve(text.size());
        std::size_t pos = 0;
        for (std::size_t hit; (hit = text.find(kLineSeparator, pos)) != std::string::npos;
             pos = hit + kLineSeparator.size()) {
            joined.append(text, pos, hit - pos);
            joined += '\n';
        }
        joined.append(text, pos);
        text = std::move(joined);
    }
    return text;
}

// The original document goes along because the flattened copy inside written_text never receives
// the recorded format.
std::vector<std::uint8_t> write(const Document& document) { return encode_like(written_text(document), document); }

}  // namespace kavrin_core::document::text
