// The text model of the OCR screen: one page per page of the open PDF or image,
// with where its text came from, the text as shown and edited, as filled in and
// as last saved, the page's progress, and one level of undo for replacing every
// page's text at once. UI thread only; no operation fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/ocr/ocr_page.h"

namespace kavrin_desktop::ocr_document {

enum class PageStatus : std::uint8_t { Pending = 0, Running = 1, Done = 2 };

// Where a filled page's text came from.
struct Source {
    // The PDF's own text layer: no OCR data.
    struct TextLayer {};
    struct Ocr {
        std::shared_ptr<const kavrin_core::ocr::OcrPage> page;  // never null
    };
    std::variant<TextLayer, Ocr> kind;
};

struct DocumentPage {
    std::string text;        // as shown and edited
    std::string recognized;  // the cleaned text as filled in
    std::string saved;       // at the last save
    std::optional<Source> result;
    PageStatus status = PageStatus::Pending;

    // A copy of the page's OCR data when it was recognised; none for a text-layer
    // page or one not filled yet.
    std::optional<kavrin_core::ocr::OcrPage> layer() const;
};

// Form feeds removed, then trailing white space; leading white space stays.
std::string clean_text(std::string_view text);

class OcrDocument {
public:
    explicit OcrDocument(std::size_t page_count) : pages_(page_count) {}

    // The pages in order; their number is fixed, their fields are the screen's to edit.
    std::span<DocumentPage> pages() { return pages_; }
    std::span<const DocumentPage> pages() const { return pages_; }
    // The texts before the last whole-document replacement, while it can be undone.
    const std::optional<std::vector<std::string>>& snapshot() const { return snapshot_; }

    // Sets all three texts of the page to the cleaned text, its source to the OCR
    // result (a text layer when null) and its status to Done, and drops the undo
    // snapshot. An index past the last page does nothing.
    void fill(std::size_t index, std::string_view text, std::shared_ptr<const kavrin_core::ocr::OcrPage> ocr = nullptr);
    // A page result of the recognition job.
    void receive(std::size_t index, kavrin_core::ocr::OcrPage page);
    void receive_text_layer(std::size_t index, std::string_view text) { fill(index, text); }

    // With exactly one text per page: the current texts become the undo snapshot and
    // each page shows its new text. A list of another length changes nothing.
    void replace_texts(std::vector<std::string> texts);
    // Puts back the texts of before the last replacement; false when there is none.
    bool undo();

    void mark_saved();
    bool has_unsaved_changes() const;

    // Pages with a result, whatever their status.
    std::size_t done_count() const;
    // Indexes of the pages without a result, ascending.
    std::vector<std::size_t> missing() const;
    // After a run: running pages with a result are Done, the others Pending again.
    void settle();
    // At least one page, and every page has a result.
    bool is_complete() const;
    bool has_text() const;
    // The trimmed page texts, empty ones left out, joined by a blank line.
    std::string full_text() const;
    std::vector<std::string> texts() const;
    // Every page's OCR data in order; none as soon as one page has no OCR result.
    std::optional<std::vector<kavrin_core::ocr::OcrPage>> layers() const;

private:
    std::vector<DocumentPage> pages_;
    std::optional<std::vector<std::string>> snapshot_;
};

}  // namespace kavrin_desktop::ocr_document
