// The rich editor's context menu (spelling, link, copy, table) and the
// read-only comments panel beside the pages.
#include <algorithm>
#include <string>

#include <imgui_internal.h>

#include "app/context.h"
#include "app/editor/rich.h"
#include "app/icons.h"
#include "app/theme.h"
#include "core/document/edit/chars.h"
#include "core/document/edit/flow.h"
#include "core/document/edit/style.h"
#include "core/document/edit/text_edit.h"

namespace kavrin_desktop::editor::rich {

namespace edit = kavrin_core::document::edit;

namespace {

// Runs the editor's popup menu and draws the comment cards. A right click opens the popup by id;
// while it is open, its sections are rebuilt from the stored context target and the caret. A
// spelling choice edits the story directly after recording a snapshot, while link removal and
// table entries go through apply(). New selections and scroll positions are left in select_request
// and reveal_request instead of being carried out here.
constexpr std::size_t kMaxSuggestions = 8;
constexpr const char* kCommentGlyph = "\uE166";

struct TableEntry {
    const char* key;
    TableOp op;
};

// The array order is the order on the menu, and each row ties a translation key to the operation
// sent when it is clicked.
constexpr TableEntry kTableEntries[] = {
    {"editor.row_above", TableOp::RowAbove},       {"editor.row_below", TableOp::RowBelow},
    {"editor.column_left", TableOp::ColumnLeft},   {"editor.column_right", TableOp::ColumnRight},
    {"editor.delete_row", TableOp::DeleteRow},     {"editor.delete_column", TableOp::DeleteColumn},
    {"editor.merge_cells", TableOp::MergeRight},   {"editor.split_cell", TableOp::Split},
    {"editor.delete_table", TableOp::DeleteTable},
};

// Copies the text because a string_view need not end in a null, which Selectable requires. The
// label also serves as the ImGui id, so entries shown together need different labels.
bool entry(std::string_view text) {
    const std::string label(text);
    return ImGui::Selectable(label.c_str(), false);
}

void separator() {
    ImGui::Dummy(ImVec2(0, 3));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0, 3));
}

}  // namespace

// Hashes with the editor's id as seed, giving each editor its own popup. The result does not
// depend on ImGui's current id stack, so it matches from whichever window it is used.
ImGuiID RichEditor::menu_id() const { return ImHashStr("context-menu", 0, id); }

void RichEditor::canvas(const text::Response& response) {
    if (response.secondary_clicked) ImGui::OpenPopupEx(menu_id());
}

// Does nothing without a target or in a read-only editor. The target is copied first, so the edit
// does not rely on context_target staying set.
void RichEditor::replace_word(std::string_view suggestion) {
    if (!context_target || !editable) return;
    const ContextTarget target = *context_target;
    // The snapshot must be taken before the text changes, or undo would have no earlier state to
    // return to.
    record(snapshot_state());
    std::optional<std::size_t> caret;
    with_story(target.story, [&](std::vector<Paragraph>& ps) {
        // Samples one position inside the word, because its start may also be the end of the run
        // before it. For a range of 4 to 9 the style is read at 5.
        const RunStyle style = edit::style_at(ps, target.range.first + 1);
        caret = edit::replace(ps, target.range.first, target.range.second, suggestion, style);
    });
    // An empty caret means the edit gave no position, and the selection is then left alone. Equal
    // ends make a plain caret with nothing selected.
    if (caret) select_request = StorySelection{target.story, *caret, *caret};
}

void RichEditor::context_menu_ui(context::AppCtx& app) {
    if (!context_target) return;
    // A reference, so suggestions stored below survive into the next frame.
    ContextTarget& target = *context_target;
    const CaretInfo info = caret();
    const bool copy = !info.selected.empty();
    if (!target.misspelled && !info.link && !copy && !(info.in_table && editable)) {
        // Nothing to offer for a known word outside links, selections and tables: no
        // empty box under the pointer (it closes in the frame that sizes it, unseen).
        ImGui::CloseCurrentPopup();
        return;
    }
    if (target.misspelled) {
        // The lookup runs once per target, not once per frame. Without a speller an empty list is
        // stored, which shows the same notice as a word with no suggestions. Twelve results would
        // be cut to the first eight.
        if (!target.suggestions) {
            target.suggestions = speller ? speller->suggest(target.word) : std::vector<std::string>{};
            if (target.suggestions->size() > kMaxSuggestions) target.suggestions->resize(kMaxSuggestions);
        }
        if (target.suggestions->empty()) {
            ImGui::TextColored(theme::text_weak(), "%s", std::string(app.i18n.t("editor.no_suggestions")).c_str());
        }
        // The choice is copied and applied after the loop, so the edit cannot disturb the list
        // being walked. The return that follows matters too: target and info describe the text
        // before the replacement.
        std::optional<std::string> chosen;
        for (const std::string& s : *target.suggestions)
            if (entry(s)) chosen = s;
        if (chosen) {
            replace_word(*chosen);
            ImGui::CloseCurrentPopup();
            return;
        }
        if (entry(app.i18n.t("editor.add_to_dictionary"))) {
            if (speller) (void)speller->add_to_user(target.word);
            // Drops the whole set, since the accepted word may be marked in other places than the
            // one clicked.
            misspellings.clear();
            ImGui::CloseCurrentPopup();
        }
        if (entry(app.i18n.t("editor.ignore_word"))) {
            if (speller) speller->ignore(target.word);
            misspellings.clear();
            ImGui::CloseCurrentPopup();
        }
        separator();
    }
    if (info.link) {
        if (entry(app.i18n.t("editor.open_link"))) {
            // Only web and mail addresses: a document's link must not start programs.
            app.open_url(info.link->view());
            ImGui::CloseCurrentPopup();
        }
        if (entry(app.i18n.t("editor.remove_link"))) {
            apply(Command::RemoveLink{});
            ImGui::CloseCurrentPopup();
        }
        separator();
    }
    // The order of the test matters: entry() draws the item, so without a selection it is neither
    // shown nor clickable.
    if (copy && entry(app.i18n.t("editor.copy"))) {
        ImGui::SetClipboardText(info.selected.c_str());
        ImGui::CloseCurrentPopup();
    }
    if (info.in_table && editable) {
        if (copy) separator();
        for (const TableEntry& e : kTableEntries) {
            if (entry(app.i18n.t(e.key))) {
                apply(Command::Table{static_cast<std::uint8_t>(e.op)});
                ImGui::CloseCurrentPopup();
            }
        }
    }
}

void RichEditor::comments_panel(context::AppCtx& app) {
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::TextUnformatted(kCommentGlyph);
    ImGui::SameLine();
    ImGui::TextColored(theme::text_strong(), "%s", std::string(app.i18n.t("editor.comments")).c_str());
    ImGui::SameLine();
    ImGui::TextColored(theme::text_weak(), "%zu", document.comments.size());
    ImGui::PushFont(theme::font(theme::Family::Proportional, theme::kSmall));
    ImGui::TextColored(theme::text_weak(), "%s", std::string(app.i18n.t("editor.comments_read_only")).c_str());
    ImGui::PopFont();
    separator();
    // Zero sizes let the scroll area take the space left in the panel. EndChild must be called
    // whatever BeginChild returns.
    ImGui::BeginChild(ImHashStr("comments-scroll", 0, id), ImVec2(0, 0));
    std::optional<std::size_t> picked;
    // Fetched after BeginChild so that it is the scroll area's own draw list, clipped and scrolled
    // with the cards.
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < document.comments.size(); ++i) {
        const doc::Comment& c = document.comments[i];
        // Each card's button has the same name, so the index keeps their ids apart.
        ImGui::PushID(static_cast<int>(i));
        const ImVec2 top = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        // The background's height is known only once the text is laid out. Text goes to channel 1
        // first, the rectangle to channel 0 afterwards, and merging puts channel 0 underneath.
        list->ChannelsSplit(2);
        list->ChannelsSetCurrent(1);
        ImGui::SetCursorScreenPos(ImVec2(top.x + 6.0f, top.y + 6.0f));
        ImGui::BeginGroup();
        // Leaves 6 pixels on both sides: a width of 300 wraps 288 past the text's start. The
        // minimum keeps the wrap point to the right of the cursor in a very narrow panel.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(width - 12.0f, 1.0f));
        ImGui::TextColored(theme::text_strong(), "%s", c.author.c_str());
        if (c.date) {
            ImGui::SameLine();
            // Keeps what stands before the first T. Without one, find returns npos and the whole
            // string is shown.
            const std::string day = c.date->substr(0, c.date->find('T'));
            ImGui::TextColored(theme::text_weak(), "%s", day.c_str());
        }
        ImGui::TextUnformatted(c.text.c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndGroup();
        // Must directly follow EndGroup, as the item rectangle is that of the last item, here the
        // whole text group.
        const ImVec2 bottom(top.x + width, ImGui::GetItemRectMax().y + 6.0f);
        list->ChannelsSetCurrent(0);
        list->AddRectFilled(top, bottom, ImGui::GetColorU32(theme::hovered_fill()), 8.0f);
        list->ChannelsMerge();
        // Goes back to the card's corner so the button covers text and padding alike, making the
        // whole card clickable.
        ImGui::SetCursorScreenPos(top);
        if (ImGui::InvisibleButton("card", ImVec2(width, std::max(bottom.y - top.y, 1.0f)))) picked = i;
        ImGui::Dummy(ImVec2(0, 6));
        ImGui::PopID();
    }
    ImGui::EndChild();
    if (picked) reveal_comment(*picked);
}

// Searches the stories in order and requests a scroll to the first run that carries this comment
// index. If none is found, reveal_request keeps its value.
void RichEditor::reveal_comment(std::size_t index) {
    for (const StoryId& s : stories()) {
        // Pointers let body flows and bands share the counting loop below without copying
        // paragraphs; the document must not change while they are in use.
        std::vector<const Paragraph*> paragraphs;
        if (const auto* flow = std::get_if<StoryId::Flow>(&s.kind)) {
            const auto end = flow_end(flow->block);
            if (!end) continue;
            // The end is exclusive, and blocks that are not paragraphs add nothing to the
            // position.
            for (std::size_t b = flow->block; b < *end; ++b)
                if (const auto* p = std::get_if<Paragraph>(&document.blocks[b])) paragraphs.push_back(p);
        } else if (std::holds_alternative<StoryId::Cell>(s.kind)) {
            continue;
        } else if (const auto* band = band_paragraphs(s)) {
            for (const Paragraph& p : *band) paragraphs.push_back(&p);
        }
        std::size_t at = 0;
        for (const Paragraph* p : paragraphs) {
            for (const doc::Run& run : p->runs) {
                if (run.comment == index) {
                    reveal_request = std::pair{s, at};
                    return;
                }
                // Added after the test, so at is the start of the matching run.
                at += edit::run_len(run);
            }
            // A paragraph end takes one position. After a first paragraph of length 5, the second
            // starts at 6.
            ++at;
        }
    }
}

}  // namespace kavrin_desktop::editor::rich
