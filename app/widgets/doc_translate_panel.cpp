/*
 * Lists a document's text segments by section, lets the user tick them and has a background job
 * translate or transliterate the ticked ones. Creating the panel starts the extraction job; ui
 * then polls both jobs on each call before it draws, and arrived builds the lookup tables once the
 * segments are there. The tree draws from cached rows and counts that refresh rebuilds when the
 * search, the selection or the collapse states change. Starting a run copies the panel's choices
 * into the job, which writes a temporary file and moves it to its final name.
 */
#include "app/widgets/doc_translate_panel.h"

#include "app/widgets/whole_label.h"

#include <algorithm>
#include <atomic>
#include <system_error>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/files.h"
#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/job_view.h"
#include "app/widgets/script.h"
#include "app/widgets/widgets.h"
#include "core/doc_translate/engine.h"
#include "core/doc_translate/format.h"
#include "core/document/unicode.h"

namespace kavrin_desktop::widgets::doc_translate_panel {

namespace fs = std::filesystem;
namespace tr = kavrin_core::translate;
namespace unicode = kavrin_core::document::unicode;
using dt::locate::SectionKind;

namespace {

constexpr float kSmall = 12.5f;

void small_text(ImVec4 colour, std::string_view text) {
    theme::FontScope font(theme::font(theme::Family::Proportional, kSmall));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // Position 0 wraps at the right edge of the content area, so long hints and warnings break
    // into lines.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

}  // namespace

bool supports(const fs::path& path) { return dt::format::from_path(path).has_value(); }

// The name is chosen when the run starts and may be taken by the time it ends, so run settles the
// final name when it moves the file.
fs::path output_for(const fs::path& path, std::string_view code) {
    return files::unique_path(dt::default_output_name(path, code));
}

// A transliteration takes its code from the language and direction and ignores the target. Both
// start and run use this, so the name proposed first and the one used for the move come from the
// same code.
std::string output_code(const Mode& mode, std::string_view target) {
    if (const auto* t = std::get_if<Transliteration>(&mode)) return tr::translit_code(t->language, t->to());
    return std::string(target);
}

namespace {

// The run's work: the selection translated from the file as it was listed, the result
// moved to a free name so that nothing already there is replaced.
kavrin_core::Result<Outcome> run(const kit::Kit& kit, const Mode& mode, const std::string& source,
                                 const std::string& target, const fs::path& path, const fs::path& output,
                                 const dt::Selection& selected, const dt::Fingerprint& listed,
                                 const kavrin_core::job::JobContext& ctx) {
    auto client = kit.translator();
    if (!client) return std::unexpected(std::move(client.error()));
    const auto* choice = std::get_if<Transliteration>(&mode);
    const auto translator = choice ? dt::engine::ClientTranslator::transliteration(*client, *choice)
                                   : dt::engine::ClientTranslator::translation(*client, source, target);
    // The process id and the counter keep the temporary names of concurrent runs apart. For output
    // "b.docx" in process 4711 the first name is ".b.docx.4711-0.part", in the same directory as
    // the output so that the move need not cross directories.
    static std::atomic<unsigned> counter{0};
    const fs::path part = files::parent_dir(output) /
                          fmt::format(".{}.{}-{}.part", files::file_name(output), ::getpid(), counter++);
    // The fingerprint taken at extraction goes along with the selected ids, because those ids
    // describe the file as it was then. An error here ends the run before the move.
    auto report = dt::translate_selected(path, part, selected, listed, translator, ctx);
    if (!report) return std::unexpected(std::move(report.error()));
    auto placed = files::move_to_free_name(part, output, dt::default_output_name(path, output_code(mode, target)));
    // When the move fails the temporary file is deleted. The error_code overload keeps a failed
    // deletion from throwing, so the caller receives the error of the move.
    if (!placed) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return std::unexpected(std::move(placed.error()));
    }
    // Carries the path returned by the move, which can differ from the one requested.
    return Outcome{std::move(*placed), *report};
}

}  // namespace

std::string section_label(const i18n::I18n& i18n, const dt::locate::Section& section) {
    // Section numbers count from zero and labels from one: slide 0 is shown as 1. A sheet is
    // labelled by its name instead.
    const std::string number = std::to_string(section.number + 1);
    switch (section.kind) {
        case SectionKind::Body: return std::string(i18n.t("doc_translate.body"));
        case SectionKind::Header: return i18n.tf("doc_translate.header", {{"number", number}});
        case SectionKind::Footer: return i18n.tf("doc_translate.footer", {{"number", number}});
        case SectionKind::Footnotes: return std::string(i18n.t("doc_translate.footnotes"));
        case SectionKind::Endnotes: return std::string(i18n.t("doc_translate.endnotes"));
        case SectionKind::Comments: return std::string(i18n.t("doc_translate.comments"));
        case SectionKind::Slide: return i18n.tf("doc_translate.slide", {{"number", number}});
        case SectionKind::Notes: return i18n.tf("doc_translate.notes", {{"number", number}});
        case SectionKind::Sheet: return i18n.tf("doc_translate.sheet", {{"name", section.name}});
        case SectionKind::SharedStrings: return std::string(i18n.t("doc_translate.shared_strings"));
    }
    // Reached only by a kind without a case above. Leaving out a default lets the compiler's
    // switch warnings point to such a kind.
    return {};
}

std::string preview(std::string_view text) { return one_line(text, 90); }

DocTranslatePanel DocTranslatePanel::create(fs::path path, const context::AppCtx& ctx) {
    DocTranslatePanel panel;
    // The job captures its own copy of the path before the path is moved into the panel; in the
    // other order it would capture a moved-from value. The lambda holds no reference to the panel,
    // which is returned by value.
    panel.extraction_job =
        ctx.jobs.spawn<dt::Extraction>([copy = path](const kavrin_core::job::JobContext&) { return dt::extract_file(copy); });
    panel.path = std::move(path);
    panel.target = ctx.settings.translate.default_target;
    return panel;
}

// Starts with all segments selected. The tables rely on positions: lowered_[i] is the lower-case
// text of segments[i], and index_of_ leads from an id to that i, so they must be rebuilt together
// with the extraction.
void DocTranslatePanel::arrived(dt::Extraction value) {
    selected.clear();
    selected.reserve(value.segments.size());
    index_of_.clear();
    index_of_.reserve(value.segments.size());
    lowered_.clear();
    lowered_.reserve(value.segments.size());
    for (std::size_t i = 0; i < value.segments.size(); ++i) {
        const dt::DocSegment& s = value.segments[i];
        selected.insert(s.id);
        index_of_.emplace(s.id.value, i);
        lowered_.push_back(unicode::to_lower(s.text));
    }
    extraction = std::move(value);
    // Forgetting the last query makes refresh rebuild the lists even if the search text is the
    // same; the old ones hold positions in the previous segments.
    shown_for_.reset();
    rows_for_.clear();
    counts_stale_ = true;
}

void DocTranslatePanel::poll(context::AppCtx& ctx) {
    if (extraction_job) {
        extraction_job->poll();
        if (extraction_job->result) {
            // The outcome lives inside the job, so it is moved out before the job is reset.
            // Clearing the job also makes ui stop showing its progress.
            auto outcome = std::move(*extraction_job->result);
            extraction_job.reset();
            // After a failure the extraction stays unset and no job remains, so ui ends after the
            // mode row without a progress display.
            if (outcome) arrived(std::move(*outcome));
            else ctx.report(outcome.error());
        }
    }
    if (translate_job) {
        translate_job->poll();
        if (translate_job->result) {
            auto outcome = std::move(*translate_job->result);
            translate_job.reset();
            if (outcome) result = std::move(*outcome);
            else ctx.report(outcome.error());
        }
    }
}

// A transliteration carries its own direction and needs no target language. The selection counts
// as a whole, including ticks on segments that the search hides.
bool DocTranslatePanel::can_run() const {
    return !selected.empty() && (std::holds_alternative<Transliteration>(mode) || !target.empty());
}

void DocTranslatePanel::start(context::AppCtx& ctx) {
    if (!extraction) return;
    const fs::path output = output_for(path, output_code(mode, target));
    // Drops the previous outcome, so its footer does not reappear if the new run fails.
    result.reset();
    // Everything is captured by value: ticks, languages or mode changed while the job runs affect
    // the next run, not this one. Assigning replaces the job held here, and ui calls start only
    // when there is none.
    translate_job = ctx.jobs.spawn_async<Outcome>(
        [kit = ctx.kit(), mode = mode, source = source, target = target, path = path, output, selected = selected,
         listed = extraction->fingerprint](const kavrin_core::job::JobContext& job) {
            return run(kit, mode, source, target, path, output, selected, listed, job);
        });
}

// Ignores the search and ticks hidden segments too, unlike set_group.
void DocTranslatePanel::select_all() {
    selected.clear();
    if (extraction) {
        selected.reserve(extraction->segments.size());
        for (const dt::DocSegment& s : extraction->segments) selected.insert(s.id);
    }
    // The counts per group are only marked here; refresh recounts them when the tree is drawn
    // later in the same frame.
    counts_stale_ = true;
}

void DocTranslatePanel::select_none() {
    selected.clear();
    counts_stale_ = true;
}

// Changes the segments that match the current search and leaves the hidden ones as they are: with
// 2 of 10 shown, clearing the group leaves the other 8 untouched. It needs an extraction and the
// lists built by refresh, with the group inside their range.
void DocTranslatePanel::set_group(std::size_t group, bool on) {
    for (std::size_t i : shown_[group]) {
        const dt::SegmentId id = extraction->segments[i].id;
        if (on) selected.insert(id);
        else selected.erase(id);
    }
    counts_stale_ = true;
}

void DocTranslatePanel::set_segment(std::size_t group, std::size_t segment, bool on) {
    const dt::SegmentId id = extraction->segments[segment].id;
    // The count moves only if the set really changed, as told by the insertion flag or the number
    // erased. Ticking a segment that is already ticked thus leaves the count exact without a full
    // recount.
    if (on ? selected.insert(id).second : selected.erase(id) > 0) {
        if (on) ++shown_selected_[group];
        else --shown_selected_[group];
    }
}

// Returns false in the frame in which the close button is clicked, and true otherwise. Polling
// comes first so that a finished job shows its result in the same frame.
bool DocTranslatePanel::ui(context::AppCtx& ctx, bool unsaved) {
    poll(ctx);
    bool keep_open = true;
    header(ctx, keep_open);
    small_text(theme::text_weak(), ctx.i18n.t("doc_translate.hint"));
    if (unsaved) small_text(theme::kErrorRed, ctx.i18n.t("doc_translate.unsaved"));
    vspace(6.0f);
    mode_row(ctx);
    vspace(6.0f);
    if (!extraction) {
        if (extraction_job) job_view::progress(ctx.i18n, *extraction_job);
        return keep_open;
    }
    if (extraction->signed_package) {
        small_text(theme::kErrorRed, glyph_label(icons::kSealWarning, ctx.i18n.t("doc_translate.signed")));
    }
    selection_row(ctx);
    // Drawn after the selection buttons, so a click on them is already counted. Ticks made in the
    // tree below appear here in the next frame.
    small_text(theme::text_weak(),
               ctx.i18n.tf("doc_translate.selected", {{"count", std::to_string(selected.size())},
                                                      {"total", std::to_string(extraction->segments.size())}}));
    // Progress takes the place of the run button and the footer, so a second run cannot be started
    // while one is active. The tree stays usable because the job has its own copy of the
    // selection.
    if (translate_job) {
        job_view::progress(ctx.i18n, *translate_job);
    } else {
        if (primary_button(glyph_label(icons::kTextAa, ctx.i18n.t("doc_translate.run")), can_run()).clicked) start(ctx);
        if (result) {
            vspace(6.0f);
            footer(ctx, result->first, result->second);
        }
    }
    ImGui::Separator();
    tree(ctx);
    return keep_open;
}

void DocTranslatePanel::header(context::AppCtx& ctx, bool& keep_open) {
    const float top = ImGui::GetCursorPosY();
    {
        theme::FontScope strong(theme::strong_font(16.0f));
        ImGui::SetCursorPosY(top + (34.0f - ImGui::GetTextLineHeight()) / 2);
        ImGui::TextUnformatted(glyph_label(icons::kTextAa, ctx.i18n.t("doc_translate.title")).c_str());
    }
    // Puts the button against the right edge. In a panel narrower than the button, the maximum
    // keeps it from going left of the start of the line.
    ImGui::SameLine(std::max(ImGui::GetContentRegionMax().x - 34.0f, ImGui::GetCursorPosX()));
    // SameLine returns to the lowered height of the title, so the button's top has to be set
    // again.
    ImGui::SetCursorPosY(top);
    if (sized_tool_button(icons::kX, ctx.i18n.t("common.close"), false, 34.0f, 34.0f, 18.0f).clicked) keep_open = false;
}

void DocTranslatePanel::mode_row(context::AppCtx& ctx) {
    // The explicit size limits the item to its text; by default a selectable fills the remaining
    // width and would leave no room for the menu button.
    if (ImGui::Selectable(ctx.t("doc_translate.translate").c_str(), std::holds_alternative<Translate>(mode),
                          ImGuiSelectableFlags_None, ImGui::CalcTextSize(ctx.t("doc_translate.translate").c_str()))) {
        mode = Translate{};
    }
    ImGui::SameLine();
    // Read after the item above, so a click on it already affects the colour in this frame.
    const bool translating = std::holds_alternative<Translate>(mode);
    ImGui::PushStyleColor(ImGuiCol_Text, translating ? theme::text_normal() : theme::accent());
    const std::string menu = glyph_label(icons::kTranslate, ctx.i18n.t("ocr.transliterate"));
    if (ImGui::SmallButton(menu.c_str())) ImGui::OpenPopup("##transliterations");
    ImGui::PopStyleColor();
    if (ImGui::BeginPopup("##transliterations")) {
        if (const auto choice = script::choice_buttons(ctx.i18n)) mode = *choice;
        ImGui::EndPopup();
    }

    // A transliteration shows its direction instead of the language boxes, and the language list
    // is not requested in this mode.
    if (const auto* choice = std::get_if<Transliteration>(&mode)) {
        theme::FontScope strong(theme::strong_font(15.0f));
        ImGui::TextUnformatted(script::direction_label(ctx.i18n, *choice).c_str());
        return;
    }
    languages.load(ctx);
    const auto list = languages.ready(ctx);
    // Until the list is ready the boxes are left out and the rest of the panel goes on working.
    if (!list) return;
    // Only the source gets the extra automatic entry; the target is chosen from the plain list.
    const auto sources = language_combo::source_options(*list, ctx.t("text_translate.auto"));
    language_combo::language_combo(ctx.i18n, "doc-translate-source", sources, source, source_search);
    ImGui::SameLine();
    ImGui::TextUnformatted(icons::kArrowRight);
    language_combo::same_line_if_combo_fits();
    language_combo::language_combo(ctx.i18n, "doc-translate-target", *list, target, target_search);
}

// Runs before the tree in ui, so a changed search or selection takes effect in the same frame.
void DocTranslatePanel::selection_row(context::AppCtx& ctx) {
    ImGui::SetNextItemWidth(180.0f);
    ImGui::InputTextWithHint("##doc-search", ctx.t("common.search").c_str(), &search);
    ImGui::SameLine();
    if (ImGui::SmallButton(ctx.t("doc_translate.all").c_str())) select_all();
    ImGui::SameLine();
    if (ImGui::SmallButton(ctx.t("doc_translate.none").c_str())) select_none();
}

// Keeps three caches in order of dependence: matches per group, ticked counts, and the flat row
// list. Rebuilding the matches invalidates the other two, so the order of the blocks matters. The
// query must already be lower-case, the extraction must be set, and open needs one entry per
// group.
void DocTranslatePanel::refresh(const std::string& query, const std::vector<bool>& open) {
    const auto& groups = extraction->groups;
    // A reset shown_for_ differs even from an empty query, so the first call after an extraction
    // builds the lists.
    if (shown_for_ != query) {
        shown_.assign(groups.size(), {});
        for (std::size_t g = 0; g < groups.size(); ++g) {
            for (const dt::SegmentId id : groups[g].ids) {
                const auto it = index_of_.find(id.value);
                // An id in a group without an extracted segment is passed over, so the positions
                // in shown_ are valid for both segments and lowered_.
                if (it == index_of_.end()) continue;
                if (query.empty() || lowered_[it->second].find(query) != std::string::npos)
                    shown_[g].push_back(it->second);
            }
        }
        shown_for_ = query;
        rows_for_.clear();
        counts_stale_ = true;
    }
    if (counts_stale_) {
        shown_selected_.assign(groups.size(), 0);
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (std::size_t i : shown_[g]) shown_selected_[g] += selected.contains(extraction->segments[i].id);
        counts_stale_ = false;
    }
    // Clearing rows_for_ above makes this comparison fail whenever there are groups, so a new
    // search rebuilds the rows even if no group was opened or closed.
    if (rows_for_ != open) {
        rows_.clear();
        for (std::size_t g = 0; g < groups.size(); ++g) {
            // Groups without a match get no header. Two groups with 2 and 3 matches, the second
            // closed, give 4 rows: header, two segments, header.
            if (shown_[g].empty()) continue;
            rows_.push_back(Row{g, kHeader});
            if (open[g])
                for (std::size_t i : shown_[g]) rows_.push_back(Row{g, i});
        }
        rows_for_ = open;
    }
}

void DocTranslatePanel::tree(context::AppCtx& ctx) {
    if (!extraction) return;
    ImGui::BeginChild("##doc-tree", ImVec2(0, 0), false);
    // The search is lower-cased like the stored texts, so " Total " finds "total" anywhere in a
    // segment.
    const std::string query = unicode::to_lower(unicode::trim_white_space(search));
    // Collapse states under ("doc-group", index) in this area; open until closed.
    ImGui::PushID("doc-group");
    ImGuiStorage* storage = ImGui::GetStateStorage();
    std::vector<bool> open(extraction->groups.size());
    // The states are read ahead of drawing because the clipper needs the full number of rows,
    // while headers out of view are not drawn. The id must be formed from the same value and in
    // the same ID scope as the tree node below, or the two would use different entries. A click on
    // a node is picked up in the next frame.
    for (std::size_t g = 0; g < open.size(); ++g)
        open[g] = storage->GetInt(ImGui::GetID(reinterpret_cast<void*>(static_cast<std::intptr_t>(g))), 1) != 0;
    refresh(query, open);

    ImGuiListClipper clipper;
    // The clipper works out the visible range from one fixed row height, so both kinds of row must
    // keep to a single line of that height.
    clipper.Begin(static_cast<int>(rows_.size()), ImGui::GetFrameHeightWithSpacing());
    while (clipper.Step()) {
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
            const Row row = rows_[static_cast<std::size_t>(r)];
            if (row.segment == kHeader) {
                const std::size_t shown = shown_[row.group].size();
                const void* id = reinterpret_cast<void*>(static_cast<std::intptr_t>(row.group));
                ImGui::SetNextItemOpen(open[row.group]);
                // Segments are rows of their own, so the node pushes nothing and needs no TreePop.
                // Allowing overlap lets the checkbox on the same line take its clicks.
                ImGui::TreeNodeEx(id, ImGuiTreeNodeFlags_AllowItemOverlap | ImGuiTreeNodeFlags_NoTreePushOnOpen |
                                          ImGuiTreeNodeFlags_FramePadding, "%s", "");
                ImGui::SameLine();
                // Ticked when all shown segments are selected. A partly selected group appears
                // unticked, and clicking it selects the rest of its matches.
                bool ticked = !selected.empty() && shown_selected_[row.group] == shown;
                const std::string title = fmt::format("{}  ({})", section_label(ctx.i18n, extraction->groups[row.group].section), shown);
                theme::FontScope strong(theme::strong_font(14.0f));
                // Keeps the checkboxes of groups with equal titles apart.
                ImGui::PushID(static_cast<int>(row.group));
                if (ImGui::Checkbox(title.c_str(), &ticked)) set_group(row.group, ticked);
                ImGui::PopID();
            } else {
                const dt::DocSegment& segment = extraction->segments[row.segment];
                ImGui::Indent();
                bool ticked = selected.contains(segment.id);
                ImGui::PushID(static_cast<int>(row.segment));
                // Cut at a character with "…" beside the box, not mid-letter at the list's edge.
                const float label = ImGui::GetContentRegionAvail().x - ImGui::GetFrameHeight() -
                                    ImGui::GetStyle().ItemInnerSpacing.x;
                const TextCheckbox box = text_checkbox("segment", elide_label(preview(segment.text), label), &ticked);
                // The tick is read from the selection itself, so it is right even while the
                // group's count is waiting to be redone.
                if (box.changed) set_segment(row.group, row.segment, ticked);
                if (box.hovered) {
                    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10.0f, 6.0f));
                    text_tooltip(segment.text);
                    ImGui::PopStyleVar();
                }
                ImGui::PopID();
                ImGui::Unindent();
            }
        }
    }
    ImGui::PopID();
    ImGui::EndChild();
}

void DocTranslatePanel::footer(context::AppCtx& ctx, const fs::path& output, const dt::TranslationReport& report) {
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18.0f, 18.0f));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::window_fill());
    ImGui::PushStyleColor(ImGuiCol_Border, theme::outline());
    ImGui::BeginChild("##doc-result", ImVec2(-1.0f, 0.0f), true,
                      ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_AlwaysAutoResize |
                          ImGuiWindowFlags_NoScrollbar);
    // BeginChild has already taken these styles, so they are removed at once and do not reach the
    // contents of the box.
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    colored_text(theme::kSuccessGreen, glyph_label(icons::kCheckCircle, files::file_name(output)));
    small_text(theme::text_normal(),
               ctx.i18n.tf("doc_translate.report", {{"translated", std::to_string(report.translated)},
                                                    {"simplified", std::to_string(report.simplified)},
                                                    {"skipped", std::to_string(report.skipped)}}));
    if (report.simplified != 0) small_text(theme::text_weak(), ctx.i18n.t("doc_translate.simplified_hint"));
    if (report.signature_invalidated) small_text(theme::kErrorRed, ctx.i18n.t("doc_translate.signature_invalidated"));
    if (ImGui::Button(glyph_label(icons::kFolderOpen, ctx.i18n.t("doc_translate.open_result")).c_str())) {
        // Opens the path stored in the outcome, where the file actually ended up.
        ctx.open_document(output);
    }
    ImGui::SameLine();
    if (ImGui::Button(glyph_label(icons::kFolder, ctx.i18n.t("doc_translate.reveal")).c_str())) ctx.reveal_path(output);
    // ImGui requires this call whatever BeginChild returned.
    ImGui::EndChild();
}

}  // namespace kavrin_desktop::widgets::doc_translate_panel
