// Finding a story's paragraphs in the document from its id.
#include <variant>

#include "app/editor/rich.h"
#include "core/document/edit/flow.h"

namespace kavrin_desktop::editor::rich {

namespace edit = kavrin_core::document::edit;

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::optional<std::size_t> RichEditor::flow_end(std::size_t block) const {
    for (const edit::Segment& segment : edit::segments(document.blocks))
        if (const auto* flow = segment.flow(); flow && flow->start == block) return flow->end;
    return std::nullopt;
}

const std::vector<Paragraph>* RichEditor::band_paragraphs(const StoryId& story) const {
    return std::visit(
        Overloaded{
            [](const StoryId::Flow&) -> const std::vector<Paragraph>* { return nullptr; },
            [&](const StoryId::Cell& c) -> const std::vector<Paragraph>* {
                if (c.block >= document.blocks.size()) return nullptr;
                const auto* table = std::get_if<doc::Table>(&document.blocks[c.block]);
                if (!table || c.row >= table->rows.size() || c.col >= table->rows[c.row].cells.size()) return nullptr;
                return &table->rows[c.row].cells[c.col].paragraphs;
            },
            [&](const StoryId::Header& h) -> const std::vector<Paragraph>* {
                if (!h.first) return &document.section.header_footer.header;
                return document.section.first_page ? &document.section.first_page->header : nullptr;
            },
            [&](const StoryId::Footer& f) -> const std::vector<Paragraph>* {
                if (!f.first) return &document.section.header_footer.footer;
                return document.section.first_page ? &document.section.first_page->footer : nullptr;
            },
            [&](const StoryId::Note& n) -> const std::vector<Paragraph>* {
                return n.index < document.notes.size() ? &document.notes[n.index].paragraphs : nullptr;
            },
        },
        story.kind);
}

bool RichEditor::with_story(const StoryId& story, const std::function<void(std::vector<Paragraph>&)>& op) {
    auto run = [&](std::vector<Paragraph>& paragraphs) {
        op(paragraphs);
        if (paragraphs.empty()) paragraphs.emplace_back();
    };
    if (const auto* flow = std::get_if<StoryId::Flow>(&story.kind)) {
        const auto end = flow_end(flow->block);
        if (!end) return false;
        edit::with_flow(document.blocks, flow->block, *end, run);
        return true;
    }
    // The band pointers come from the document itself, so the cast only drops
    // the const of the lookup.
    auto* paragraphs = const_cast<std::vector<Paragraph>*>(band_paragraphs(story));
    if (!paragraphs) return false;
    run(*paragraphs);
    return true;
}

std::string RichEditor::story_text(const StoryId& story) const {
    if (const auto* flow = std::get_if<StoryId::Flow>(&story.kind)) {
        const auto end = flow_end(flow->block);
        std::string text;
        if (!end) return text;
        for (std::size_t b = flow->block; b < *end; ++b) {
            if (b > flow->block) text.push_back('\n');
            if (const auto* p = std::get_if<Paragraph>(&document.blocks[b])) text += p->text();
        }
        return text;
    }
    const auto* paragraphs = band_paragraphs(story);
    return paragraphs ? edit::flow_text(*paragraphs) : std::string();
}

std::vector<StoryId> RichEditor::stories() const {
    std::vector<StoryId> out;
    for (const edit::Segment& segment : edit::segments(document.blocks)) {
        if (const auto* flow = segment.flow()) {
            out.emplace_back(StoryId::Flow{flow->start});
            continue;
        }
        const std::size_t b = segment.block()->index;
        const auto* table = std::get_if<doc::Table>(&document.blocks[b]);
        if (!table) continue;
        for (std::size_t r = 0; r < table->rows.size(); ++r)
            for (std::size_t c = 0; c < table->rows[r].cells.size(); ++c) out.emplace_back(StoryId::Cell{b, r, c});
    }
    for (std::size_t i = 0; i < document.notes.size(); ++i) out.emplace_back(StoryId::Note{i});
    return out;
}

void RichEditor::focus_start() {
    for (const edit::Segment& segment : edit::segments(document.blocks)) {
        if (const auto* flow = segment.flow()) {
            focus = StoryId::Flow{flow->start};
            select_request = StorySelection{*focus, 0, 0};
            return;
        }
    }
}

}  // namespace kavrin_desktop::editor::rich
