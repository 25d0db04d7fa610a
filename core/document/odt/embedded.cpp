// An embedded object (draw:object) whose replacement picture is a StarView
// metafile: its own content in the package is read for its text, rows of a
// spreadsheet as lines of tab-separated cells; where that content does not read,
// the metafile's own texts.
#include "core/document/odt/markup.h"
#include "core/document/odt/reader.h"
#include "core/document/svm.h"

namespace kavrin_core::document::odt {

namespace {

using xml::Element;

// Cells of a table row: the text of each, tab-separated; repeated empty cells
// at a row's end add nothing.
void append_rows(const Element& element, std::string& out, std::size_t depth) {
    if (depth > 64) return;
    for (const Element& child : element.elements()) {
        if (child.is("table-row")) {
            std::string line;
            std::size_t pending_tabs = 0;
            for (const Element& cell : child.elements()) {
                if (!cell.is("table-cell") && !cell.is("covered-table-cell")) continue;
                const std::string text = visible_text(cell);
                if (text.empty()) {
                    ++pending_tabs;
                    continue;
                }
                if (!line.empty()) line.append(pending_tabs + 1, '\t');
                pending_tabs = 0;
                for (char c : text) line += c == '\n' ? ' ' : c;
            }
            if (!line.empty()) {
                if (!out.empty()) out += '\n';
                out += line;
            }
        } else if (child.is("p") || child.is("h")) {
            const std::string text = visible_text(child);
            if (!text.empty()) {
                if (!out.empty()) out += '\n';
                out += text;
            }
        } else {
            append_rows(child, out, depth + 1);
        }
    }
}

}  // namespace

bool is_star_view_metafile(std::span<const std::uint8_t> data) {
    constexpr std::string_view kMagic = "VCLMTF";
    return data.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), data.begin());
}

std::string drawing_text(const svm::Drawing& drawing) {
    std::vector<const svm::Label*> labels;
    for (const svm::Label& l : drawing.labels) labels.push_back(&l);
    std::stable_sort(labels.begin(), labels.end(), [](const svm::Label* a, const svm::Label* b) { return a->y < b->y; });
    // Texts whose baselines lie within a third of their size share a line.
    std::vector<std::vector<const svm::Label*>> lines;
    for (const svm::Label* l : labels) {
        if (lines.empty() || l->y - lines.back().front()->y > lines.back().front()->size / 3.0f) lines.emplace_back();
        lines.back().push_back(l);
    }
    std::string out;
    for (auto& line : lines) {
        std::stable_sort(line.begin(), line.end(), [](const svm::Label* a, const svm::Label* b) { return a->x < b->x; });
        if (!out.empty()) out += '\n';
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i > 0) out += '\t';
            out += line[i]->text;
        }
    }
    return out;
}

Result<std::optional<std::string>> Reader::object_text(const Element& object) {
    auto href = object.attr("href");
    if (!href || !package || href->find("://") != std::string_view::npos) return std::optional<std::string>{};
    std::string part(*href);
    while (part.starts_with("./")) part.erase(0, 2);
    while (!part.empty() && part.back() == '/') part.pop_back();
    auto data = KV_TRY(package->read(part + "/content.xml"));
    if (!data) return std::optional<std::string>{};
    auto root = xml::parse(text_view(*data));
    if (!root) return std::optional<std::string>{};  // a damaged object shows its placeholder
    const Element* body = root->child("body");
    std::string out;
    if (body) append_rows(*body, out, 0);
    if (out.empty()) return std::optional<std::string>{};
    return std::optional<std::string>(std::move(out));
}

}  // namespace kavrin_core::document::odt
