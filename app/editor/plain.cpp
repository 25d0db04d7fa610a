/*
 * Holds one text body, searches and replaces in it, and draws it as a table, as fixed-height lines
 * or as an editable page. Matches are kept as character offsets and turned into bytes in one
 * forward pass when the text has to be cut or a line found. Changing the whole text raises a
 * revision number, and the statistics, search results and table preview are each reused only while
 * the revision they were made for still holds. Moving to a match only stores a reveal offset; the
 * line view consumes it on its next frame. Replacing works on the stored matches, so a search has
 * to come first.
 */
#include "app/editor/plain.h"

#include <algorithm>
#include <cctype>

#include <imgui_internal.h>

#include "app/text/context.h"
#include "app/text/paint.h"
#include "app/text/story_edit.h"
#include "core/document/delimited/delimited.h"
#include "core/document/edit/chars.h"
#include "core/document/edit/stats.h"
#include "core/document/search/find.h"

namespace kavrin_desktop::editor::plain {

namespace edit = kavrin_core::document::edit;

namespace {


std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The base seeds the hash, so the same name under two editors with different ids gives two child
// windows with their own scroll state.
ImGuiID child_id(ImGuiID base, const char* name) { return ImHashStr(name, 0, base); }

}  // namespace

// Expects the extension without its dot, in either case: "CSV" gives Comma, ".csv" gives nothing.
std::optional<Delimiter> delimiter_for_extension(std::string_view extension) {
    const std::string e = lower(extension);
    if (e == "csv") return Delimiter::Comma;
    if (e == "tsv" || e == "tab") return Delimiter::Tab;
    return std::nullopt;
}

char separator(Delimiter delimiter) { return delimiter == Delimiter::Comma ? ',' : '\t'; }

bool monospace_for_extension(std::string_view extension) {
    const std::string e = lower(extension);
    for (const char* prose : {"", "txt", "text", "md", "markdown", "rst", "srt", "vtt", "sub"})
        if (e == prose) return false;
    return true;
}

// The scan never goes back, so an offset smaller than the one before it would get the earlier
// one's byte. For "aéb", characters {1, 2} give bytes {1, 3}, because é takes two bytes.
std::vector<std::size_t> char_to_bytes(std::string_view text, std::span<const std::size_t> chars) {
    std::vector<std::size_t> out;
    out.reserve(chars.size());
    std::size_t byte = 0, ch = 0;
    for (std::size_t want : chars) {
        while (ch < want && byte < text.size()) {
            ++byte;
            while (byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0) == 0x80) ++byte;
            ++ch;
        }
        out.push_back(ch < want ? text.size() : byte);
    }
    return out;
}

std::vector<std::pair<std::size_t, std::size_t>> line_index(std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::size_t start = 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', start)) {
        lines.emplace_back(start, at);
        start = at + 1;
    }
    // The rest after the last line feed is a line even when empty: "a\nb\n" gives (0,1), (2,3),
    // (4,4), and an empty text gives (0,0).
    lines.emplace_back(start, text.size());
    return lines;
}

std::size_t line_of(const std::vector<std::pair<std::size_t, std::size_t>>& lines, std::size_t byte) {
    if (lines.empty()) return 0;
    const auto it = std::lower_bound(lines.begin(), lines.end(), byte,
                                     [](const auto& line, std::size_t b) { return line.second < b; });
    return std::min(static_cast<std::size_t>(it - lines.begin()), lines.size() - 1);
}

PlainEditor::PlainEditor(std::string t, kavrin_core::document::text::TextFormat f, Bytes bytes, bool is_large,
                         ImGuiID widget)
    : text(std::move(t), is_large), file_bytes(std::move(bytes)), format(f), large(is_large), id(widget) {
    // The index is built for large texts only, and ui() picks the line view only when it is there.
    if (large) lines = line_index(text.flat());
}

void PlainEditor::set_text(std::string value) { replace_whole(std::move(value)); }

void PlainEditor::replace_whole(std::string value) {
    const text::CursorRange before = cursor;
    // Takes the old text before the assignment below overwrites it, and the new one before it is
    // moved from.
    Change change{0, text.str(), value};
    text = std::move(value);
    history.record(EditKind::Other, std::move(change), before, text::CursorRange{});
    cursor = {};
    rows_.width = -1.0f;  // every line measured again
    dirty = true;
    ++revision;
}

void PlainEditor::forget_history() {
    // Skipped when no ImGui context exists, so the history can also be dropped outside the
    // interface.
    if (ImGui::GetCurrentContext()) text::forget(text::Context::current(), id);
    history.clear();
    cursor = {};
    rows_.width = -1.0f;
}

Stats PlainEditor::stats() {
    if (stats_cache && stats_cache->first == revision) return stats_cache->second;
    const Stats s = text.stats();
    stats_cache = std::pair{revision, s};
    return s;
}

std::pair<std::size_t, std::size_t> PlainEditor::search(std::string_view q, const FindOptions& o) {
    // After clear_search, searched is empty and equals no revision, so the next search always
    // scans.
    if (q == query && o == options && searched == revision) return {current, hits.size()};
    hits = edit::find_with(text.str(), q, o);
    query = std::string(q);
    options = o;
    searched = revision;
    // The position survives a new search but is kept in range: at index 4 of 5 matches, a search
    // that finds 2 leaves it at 1.
    current = hits.empty() ? 0 : std::min(current, hits.size() - 1);
    return {current, hits.size()};
}

void PlainEditor::reveal_hit() {
    reveal = current < hits.size() ? std::optional<std::size_t>(hits[current].start) : std::nullopt;
}

void PlainEditor::step_search(bool forward) {
    if (hits.empty()) return;
    // Adding the size before subtracting keeps the unsigned index from wrapping below zero: from 0
    // of 3, stepping back gives 2.
    current = forward ? (current + 1) % hits.size() : (current + hits.size() - 1) % hits.size();
    reveal_hit();
}

void PlainEditor::reveal_current() { reveal_hit(); }

void PlainEditor::replace_current(std::string_view replacement) {
    if (current >= hits.size() || large || locked) return;
    // A copy, because the search further down replaces hits.
    const CharRange hit = hits[current];
    // The expansion sees the match alone, which is what it depends on.
    const std::string matched = text.text_between(hit.start, hit.end);
    const std::string r =
        edit::expand_replacement(matched, CharRange{0, hit.end - hit.start}, query, replacement, options);
    // This calls the member function; in edit::expand_replacement the name before :: can only be
    // the namespace.
    edit(hit.start, hit.end, r, EditKind::Other);
    const std::string q = query;
    search(q, options);
    // The index is unchanged, so once the replaced match is gone it points at the one that
    // followed.
    reveal_hit();
}

std::size_t PlainEditor::replace_all(std::string_view replacement) {
    if (large || locked || hits.empty()) return 0;
    const std::vector<CharRange> all = hits;
    const std::vector<std::size_t> bytes = hit_bytes();
    // Every offset refers to this old text. Building a separate result means that replacements of
    // another length don't shift the matches still to come.
    const std::string text = this->text.str();
    std::string out;
    out.reserve(text.size());
    std::size_t last = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::size_t from = bytes[2 * i], to = bytes[2 * i + 1];
        out.append(text, last, from - last);
        // The expansion sees the match alone, which is what it depends on.
        out += edit::expand_replacement(std::string_view(text).substr(from, to - from),
                                        CharRange{0, all[i].end - all[i].start}, query, replacement, options);
        last = to;
    }
    out.append(text, last, std::string::npos);
    // The whole run becomes one undo step.
    replace_whole(std::move(out));
    return all.size();
}

// Match i has its start at 2i and its end at 2i + 1. The single pass needs this flattened list to
// ascend, so the matches must be in order and not overlap.
std::vector<std::size_t> PlainEditor::hit_bytes() const {
    std::vector<std::size_t> offsets;
    offsets.reserve(hits.size() * 2);
    for (const CharRange& h : hits) {
        offsets.push_back(h.start);
        offsets.push_back(h.end);
    }
    return char_to_bytes(text.str(), offsets);
}

void PlainEditor::clear_search() {
    hits.clear();
    query.clear();
    options = FindOptions{};
    searched.reset();
}

text::TextFormat PlainEditor::base_format() const {
    text::TextFormat f;
    f.family = monospace ? text::kMonospace : text::kProportional;
    f.size = kTextSize * zoom_;
    f.line_height = kLineHeight * f.size;
    f.color = kInk;
    return f;
}

void PlainEditor::ui(text::Context& ui) {
    if (table_preview && delimiter) return table_view();
    if (large && !lines.empty()) return line_view(ui);
    editor_view(ui);
}

const std::vector<kavrin_core::document::delimited::Row>& PlainEditor::preview_rows() {
    const Delimiter d = delimiter.value_or(Delimiter::Comma);
    // The size also catches a text whose length changed without a new revision.
    if (!preview_ || preview_->revision != revision || preview_->size != text.size() || preview_->delimiter != d) {
        auto rows = kavrin_core::document::delimited::rows(text.str(), separator(d), kPreviewRows, kPreviewColumns);
        preview_ = Preview{revision, text.size(), d, std::move(rows)};
    }
    return preview_->rows;
}

void PlainEditor::table_view() {
    const auto& rows = preview_rows();
    ImGui::BeginChild(child_id(id, "table"), ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    // Starts at 1 because ImGui tables need at least one column, even when there are no rows.
    std::size_t columns = 1;
    for (const auto& row : rows) columns = std::max(columns, row.size());
    if (ImGui::BeginTable("grid", static_cast<int>(std::min(columns, kPreviewColumns)),
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit)) {
        for (const auto& row : rows) {
            ImGui::TableNextRow();
            for (std::size_t c = 0; c < row.size() && c < kPreviewColumns; ++c) {
                ImGui::TableSetColumnIndex(static_cast<int>(c));
                // Passing the end pointer draws the cell by its length, and a percent sign in it
                // is not read as a format.
                ImGui::TextUnformatted(row[c].data(), row[c].data() + row[c].size());
            }
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
}

void PlainEditor::line_view(text::Context& ui) {
    const text::TextFormat font = [&] {
        text::TextFormat f = base_format();
        f.line_height.reset();
        return f;
    }();
    const float row_height = kTextSize * zoom_ * kLineHeight;
    // Drawing, scrolling and the clipper must share this one pitch, or a revealed line would land
    // in the wrong place. At zoom 1 a row is 14 × 1.35 = 18.9 high, plus the item spacing.
    const float pitch = row_height + ImGui::GetStyle().ItemSpacing.y;
    std::optional<std::size_t> current_line;
    if (current < hits.size()) {
        const std::size_t start = hits[current].start;
        current_line = line_of(lines, char_to_bytes(text.flat(), std::span(&start, 1)).front());
    }
    ImGui::BeginChild(child_id(id, "lines"), ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    if (reveal && current_line) ImGui::SetScrollY(static_cast<float>(*current_line) * pitch);
    // Cleared after one frame, so that the view doesn't hold the user at the match.
    reveal.reset();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(std::min<std::size_t>(lines.size(), INT32_MAX)), pitch);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const auto [from, to] = lines[static_cast<std::size_t>(i)];
            const ImVec2 at = ImGui::GetCursorScreenPos();
            if (current_line && *current_line == static_cast<std::size_t>(i))
                ImGui::GetWindowDrawList()->AddRectFilled(
                    at, ImVec2(at.x + ImGui::GetContentRegionAvail().x, at.y + row_height), kCurrentHit);
            text::TextFormat f = font;
            f.color = ImGui::GetColorU32(ImGuiCol_Text);
            const std::string_view line = text.flat().substr(from, to - from);
            text::label(ui, line, f);
            // Sets the next row by the pitch, whatever height the label took. The empty Dummy
            // submits an item there so that the window's content reaches that far, and since it
            // moves the cursor itself, the position is set again.
            ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + pitch));
            ImGui::Dummy(ImVec2(0, 0));
            ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + pitch));
        }
    }
    clipper.End();
    ImGui::EndChild();
}

}  // namespace kavrin_desktop::editor::plain
