// Search and replace over the stories, and the editing keys of one frame.
#include <algorithm>

#include <imgui_internal.h>

#include "app/editor/rich.h"
#include "app/editor/shortcuts.h"
#include "app/text/context.h"
#include "core/document/edit/chars.h"
#include "core/document/edit/replace.h"
#include "core/document/edit/style.h"
#include "core/document/edit/text_edit.h"
#include "core/document/search/find.h"

namespace kavrin_desktop::editor::rich {

namespace edit = kavrin_core::document::edit;

// Keeps one search result, a list of hits in story order with a current index, which the other
// methods step through, reveal or replace from. search fills it and has to run before stepping or
// replacing, since those read the stored query, options and hits. A result belongs to one document
// revision, so replace_current searches again after its edit. The key handling stands apart: it
// turns the frame's input into commands, then tries Tab in a cell and Enter on an empty list line.
std::vector<Hit> RichEditor::find_all(std::string_view query, const FindOptions& options) const {
    std::vector<Hit> hits;
    for (const StoryId& story : stories())
        for (const edit::CharRange& r : edit::find_with(story_text(story), query, options))
            hits.push_back(Hit{story, {r.start, r.end}});
    return hits;
}

std::pair<std::size_t, std::size_t> RichEditor::search(std::string_view query, const FindOptions& options) {
    Search& s = search_state;
    if (query == s.query && options == s.options && s.revision == revision) return {s.current, s.hits.size()};
    s.hits = query.empty() ? std::vector<Hit>{} : find_all(query, options);
    s.query = std::string(query);
    s.options = options;
    s.revision = revision;
    // The index is kept across searches, so after a replacement it lands on the hit that followed.
    // Replacing the last of 5 hits leaves index 4 with 4 hits, which is clamped to 3, not wrapped
    // to 0.
    s.current = s.hits.empty() ? 0 : std::min(s.current, s.hits.size() - 1);
    return {s.current, s.hits.size()};
}

void RichEditor::reveal(const Hit& hit) {
    // This is only a request: finish_story scrolls to the offset once that story is shown with a
    // text block, then clears it.
    reveal_request = std::pair{hit.story, hit.range.first};
    if (const auto* note = std::get_if<StoryId::Note>(&hit.story.kind)) open_note = note->index;
}

void RichEditor::step_search(bool forward) {
    Search& s = search_state;
    const std::size_t total = s.hits.size();
    if (total == 0) return;
    // Adding total first keeps the unsigned index from going below zero: with 5 hits, a step back
    // from 0 gives (0 + 5 - 1) % 5 = 4.
    s.current = forward ? (s.current + 1) % total : (s.current + total - 1) % total;
    reveal(s.hits[s.current]);
}

void RichEditor::reveal_current() {
    if (search_state.current < search_state.hits.size()) reveal(search_state.hits[search_state.current]);
}

void RichEditor::replace_current(std::string_view replacement) {
    Search& s = search_state;
    if (s.current >= s.hits.size() || !editable) return;
    const Hit hit = s.hits[s.current];
    const auto [start, end] = hit.range;
    // Expanded before the edit, while the hit's range still fits the story's text.
    const std::string r = edit::expand_replacement(story_text(hit.story), edit::CharRange{start, end}, s.query,
                                                   replacement, s.options);
    record_first();
    std::size_t after = start;
    if (with_story(hit.story, [&](std::vector<Paragraph>& ps) {
            const RunStyle style = edit::style_at(ps, start + 1);
            after = edit::replace(ps, start, end, r, style);
        }))
        selection = {after, after};
    const std::string query = s.query;
    const FindOptions options = s.options;
    search(query, options);
    reveal_current();
}

std::size_t RichEditor::replace_all(std::string_view replacement) {
    if (!editable || search_state.query.empty()) return 0;
    // Taken before any story changes but recorded only when something was replaced, so a pass
    // without matches adds no undo step.
    Snapshot before = snapshot_state();
    std::size_t count = 0;
    for (const StoryId& story : stories())
        with_story(story, [&](std::vector<Paragraph>& ps) {
            count += edit::replace_all_with(ps, search_state.query, replacement, search_state.options);
        });
    if (count > 0) record(std::move(before));
    return count;
}

void RichEditor::clear_search() { search_state = Search{}; }

void RichEditor::shortcuts(text::Context& ctx) {
    const ImGuiContext* gui = ImGui::GetCurrentContext();
    const ImGuiID active = gui ? gui->ActiveId : 0;
    // Keys are handled when no widget is active or the active one is the focused story's; another
    // active widget keeps its input.
    if (active != 0 && (!focus || active != story::widget_id(id, *focus))) return;
    text::InputFrame& input = ctx.input();
    // Both flags are read before the commands run, because a command may change the caret's format
    // or the focus. That is also why the focus is tested again before move_cell.
    const bool in_list = caret_format.list.has_value();
    const bool in_cell = focus && std::holds_alternative<StoryId::Cell>(focus->kind);
    for (Command& command : shortcuts::commands(input, in_list)) apply(std::move(command));
    body_keys(input);

    if (in_cell) {
        const bool back = input.consume(text::kShift, text::Key::Tab);
        const bool ahead = input.consume(text::kNone, text::Key::Tab);
        if ((back || ahead) && focus && std::holds_alternative<StoryId::Cell>(focus->kind)) move_cell(ahead);
    }

    if (in_list && focus && selection.first == selection.second) {
        const std::string text = story_text(*focus);
        const std::size_t at = edit::byte_of(text, selection.first);
        // Offsets count characters while the text is indexed in bytes, hence byte_of. In
        // "ab\n\ncd" a caret at 3 has a newline on both sides, so its line is empty; at 2 it
        // follows 'b' and is not.
        const bool starts = at == 0 || text[at - 1] == '\n';
        const bool ends = at >= text.size() || text[at] == '\n';
        // consume comes last in the condition, so Enter stays in the input unless the line is
        // empty.
        if (starts && ends && input.consume(text::kNone, text::Key::Enter)) apply(Command::List{});
    }
}

}  // namespace kavrin_desktop::editor::rich
