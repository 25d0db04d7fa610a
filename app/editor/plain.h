// The body for text files: an editable page with highlighted matches, a
// read-only line view that lays out only the visible rows of a large file,
// and a table preview of comma- or tab-separated text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/editor/body.h"
#include "app/text/format.h"
#include "core/document/document.h"
#include "core/document/delimited/delimited.h"
#include "core/document/text/text_format.h"

namespace kavrin_desktop::editor::plain {

using kavrin_core::document::Bytes;
using kavrin_core::document::edit::CharRange;

// Files above this are opened read-only in the line view.
inline constexpr std::size_t kLargeFile = 20u * 1024u * 1024u;
inline constexpr std::size_t kPreviewRows = 500;
// Columns past these are not shown, so not kept either.
inline constexpr std::size_t kPreviewColumns = 64;
inline constexpr ImU32 kCurrentHit = text::premultiplied(169, 109, 8, 176);
inline constexpr ImU32 kHit = text::premultiplied(100, 82, 8, 102);

enum class Delimiter : std::uint8_t { Comma = 0, Tab = 1 };

std::optional<Delimiter> delimiter_for_extension(std::string_view extension);
char separator(Delimiter delimiter);
// Prose extensions (and none) read better in the proportional family.
bool monospace_for_extension(std::string_view extension);

// Byte offsets of ascending character offsets, in one pass; past the end gives the text's size.
std::vector<std::size_t> char_to_bytes(std::string_view text, std::span<const std::size_t> chars);
// Byte ranges of the lines (line feeds excluded): n line feeds give n + 1 lines.
std::vector<std::pair<std::size_t, std::size_t>> line_index(std::string_view text);
// The line holding a byte offset: the number of lines ending before it, at most the last line.
std::size_t line_of(const std::vector<std::pair<std::size_t, std::size_t>>& lines, std::size_t byte);

class PlainEditor final : public EditorBody {
public:
    PlainEditor(std::string text, kavrin_core::document::text::TextFormat format, Bytes file_bytes, bool large,
                ImGuiID id);

    // A new text from outside the edit (a conversion), as one undo step.
    void set_text(std::string value);
    // Drops the edit widget's caret and undo steps: a new document or another decoding.
    void forget_history() const;
    // The layout of the editable text with the matches as backgrounds.
    text::LayoutJob highlighted_job(float wrap_width) const;

    void ui(text::Context& ui);

    // ---- EditorBody ----
    void ui(text::Context& ui, context::AppCtx&) override { this->ui(ui); }
    bool is_dirty() const override { return dirty; }
    void mark_saved() override { dirty = false; }
    Stats stats() override;
    float zoom() const override { return zoom_; }
    void set_zoom(float value) override { zoom_ = clamp_zoom(value); }
    std::pair<std::size_t, std::size_t> search(std::string_view query, const FindOptions& options) override;
    void step_search(bool forward) override;
    void reveal_current() override;
    void replace_current(std::string_view replacement) override;
    std::size_t replace_all(std::string_view replacement) override;
    void clear_search() override;
    std::string plain_text() const override { return text; }
    bool read_only() const override { return large; }

    std::string text;
    Bytes file_bytes;
    kavrin_core::document::text::TextFormat format;
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::vector<CharRange> hits;
    std::string query;
    FindOptions options;
    std::optional<std::uint64_t> searched;
    std::size_t current = 0;
    std::uint64_t revision = 0;
    std::optional<std::size_t> reveal;
    std::optional<std::pair<std::uint64_t, Stats>> stats_cache;
    float zoom_ = 1.0f;
    bool monospace = true;
    bool wrap = true;
    bool large = false;
    bool table_preview = false;
    bool dirty = false;
    // Set while a background job is to replace the text: no edit reaches it.
    bool locked = false;
    std::optional<Delimiter> delimiter;
    ImGuiID id = 0;

    // The rows the table preview shows, split again only when the text changed.
    const std::vector<kavrin_core::document::delimited::Row>& preview_rows();

private:
    struct Preview {
        std::uint64_t revision;
        std::size_t size;
        Delimiter delimiter;
        std::vector<kavrin_core::document::delimited::Row> rows;
    };
    std::optional<Preview> preview_;

    void table_view();
    void line_view(text::Context& ui);
    void editor_view(text::Context& ui);
    text::TextFormat base_format() const;
    void reveal_hit();
    // Start and end bytes of every hit, in one pass over the text.
    std::vector<std::size_t> hit_bytes() const;
    // Makes the text as it is now an undo step of the edit widget.
    void remember_undo();
};

}  // namespace kavrin_desktop::editor::plain
