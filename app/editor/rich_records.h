// Plain records the rich editor shares between its stories, canvas, frame,
// context menu and search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <tuple>
#include <vector>

#include <imgui.h>

#include "app/editor/page.h"
#include "app/editor/story.h"
#include "app/text/galley.h"
#include "app/text/response.h"
#include "core/document/search/find.h"
#include "core/document/table.h"

namespace kavrin_desktop::editor::rich {

using story::StoryId;

// (start, end) character offsets in a story's flow text.
using CharSpan = std::pair<std::size_t, std::size_t>;

struct PairHash {
    std::size_t operator()(const std::pair<std::size_t, std::size_t>& p) const {
        return std::hash<std::size_t>()(p.first) * 31u ^ std::hash<std::size_t>()(p.second);
    }
};

// A story as the frame laid it out (body, band or open note), for clicks beside its text.
struct ShownStory {
    StoryId story;
    std::shared_ptr<const text::Galley> galley;
    ImVec2 text_pos{0.0f, 0.0f};
};

// What a table row's kept height was measured from. Heights are kept by block
// and row index: after blocks or rows move, or widths or fonts change, a kept
// height may belong to another row, and a row out of view is measured again.
struct RowSource {
    kavrin_core::document::Row row;
    std::vector<float> widths;  // px, the table's columns
    std::uint64_t fonts = 0;
    float zoom = 0.0f;
};

// What the frame being drawn laid out, and the heights measured for the next one.
struct FrameInfo {
    std::optional<std::size_t> caret_page;
    std::vector<text::Response> responses;
    std::vector<ShownStory> shown;
    // The margin zones of the pages (they only sense double clicks).
    std::vector<ImGuiID> margin_zones;
    // A click the table's column boundary took without a drag: the caret goes near it.
    std::optional<ImVec2> click_beside;
    // The open footnote's area on its page, its number's column included.
    std::optional<std::pair<std::size_t, ImRect>> open_note_area;
    std::optional<page::PageGrid> grid;
    ImVec2 origin{0.0f, 0.0f};
    float page_left = 0.0f;
    std::size_t page_count = 0;
    std::vector<std::pair<std::size_t, std::size_t>> notes;  // (page, footnote) placed by the body
    // The endnotes after the body: (page, endnote, top from their page's text area).
    std::vector<std::tuple<std::size_t, std::size_t, float>> endnotes;
    // The first of the endnotes' pages, set on narrower margins without header or footer.
    std::optional<std::size_t> endnote_pages;
    std::shared_ptr<const std::vector<float>> note_heights;  // the footnotes' heights the body is laid out with
    std::size_t current_page = 0;
    float web_height = 0.0f;
    std::unordered_map<std::size_t, float> block_heights;
    std::unordered_map<std::pair<std::size_t, std::size_t>, float, PairHash> row_heights;
    std::unordered_map<std::pair<std::size_t, std::size_t>, RowSource, PairHash> row_sources;
    // A split row's footnotes by the cell that placed them: (cell, page, height), as laid out last frame.
    std::unordered_map<std::pair<std::size_t, std::size_t>, std::vector<std::tuple<std::size_t, std::size_t, float>>, PairHash>
        split_notes;
    // Where a row of a table with merged cells stood: from `top` px below its first page's text
    // top down to `bottom` on its last page. A merge over rows on more than one page takes its
    // lines from these, as laid out last frame.
    struct RowPlace {
        std::size_t page = 0;
        float top = 0.0f;
        std::size_t end_page = 0;
        float bottom = 0.0f;
        bool operator==(const RowPlace&) const = default;
    };
    std::unordered_map<std::pair<std::size_t, std::size_t>, RowPlace, PairHash> row_places;
    // Whether the row's kept height was measured from this row at these widths, fonts and zoom.
    bool row_measured_from(std::pair<std::size_t, std::size_t> at, const kavrin_core::document::Row& row,
                           const std::vector<float>& widths, std::uint64_t fonts, float zoom) const {
        const auto it = row_sources.find(at);
        return it != row_sources.end() && it->second.fonts == fonts && it->second.zoom == zoom &&
               it->second.widths == widths && it->second.row == row;
    }
    // Records what the row's height was measured from, copying only what changed.
    void row_measured(std::pair<std::size_t, std::size_t> at, const kavrin_core::document::Row& row,
                      const std::vector<float>& widths, std::uint64_t fonts, float zoom) {
        RowSource& s = row_sources[at];
        if (!(s.row == row)) s.row = row;
        if (s.widths != widths) s.widths = widths;
        s.fonts = fonts;
        s.zoom = zoom;
    }
};

// The word a story widget was secondary-clicked on.
struct ContextTarget {
    std::string word;
    std::optional<std::vector<std::string>> suggestions;
    StoryId story;
    CharSpan range;
    bool misspelled = false;
};

struct Hit {
    StoryId story;
    CharSpan range;
    bool operator==(const Hit&) const = default;
};

struct Search {
    std::string query;
    std::vector<Hit> hits;
    std::uint64_t revision = 0;
    std::size_t current = 0;
    kavrin_core::document::edit::FindOptions options;
};

}  // namespace kavrin_desktop::editor::rich
