/*
 * Keeps three copies of each page's text and moves text between them. Filling a page sets all
 * three, so it starts with nothing unsaved; replacement and undo touch only the shown copy, and
 * saving brings the saved one level with it. Progress questions look at whether a page has a
 * result, not at its status, so a page that is run again still counts by its earlier result.
 */
#include "app/stores/ocr_document.h"

#include <algorithm>
#include <utility>

#include "core/document/unicode.h"

namespace kavrin_desktop::ocr_document {

using kavrin_core::ocr::OcrPage;
namespace unicode = kavrin_core::document::unicode;

std::optional<OcrPage> DocumentPage::layer() const {
    if (!result) return std::nullopt;
    const auto* ocr = std::get_if<Source::Ocr>(&result->kind);
    if (!ocr) return std::nullopt;
    return *ocr->page;
}

std::string clean_text(std::string_view text) {
    std::string out(text);
    // Form feeds go first so that blanks standing before a final one become trailing: "a \f" turns
    // into "a " and then into "a".
    std::erase(out, '\f');
    out.resize(unicode::trim_trailing_white_space(out).size());
    return out;
}

void OcrDocument::fill(std::size_t index, std::string_view text, std::shared_ptr<const OcrPage> ocr) {
    if (index >= pages_.size()) return;
    DocumentPage& page = pages_[index];
    page.text = clean_text(text);
    page.recognized = page.text;
    page.saved = page.text;
    page.result = ocr ? Source{Source::Ocr{std::move(ocr)}} : Source{Source::TextLayer{}};
    page.status = PageStatus::Done;
    // A page that changed under the replacement would be put back wrong by undo.
    snapshot_.reset();
}

void OcrDocument::receive(std::size_t index, OcrPage page) {
    if (index >= pages_.size()) return;
    auto shared = std::make_shared<const OcrPage>(std::move(page));
    // The view into shared->text stays valid during the call because this local pointer keeps the
    // page alive while fill moves its own copy into the result.
    fill(index, shared->text, shared);
}

void OcrDocument::replace_texts(std::vector<std::string> texts) {
    if (texts.size() != pages_.size()) return;
    std::vector<std::string> before;
    before.reserve(pages_.size());
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        // Only the shown text is swapped out, so a page whose new text differs from its saved text
        // counts as unsaved.
        before.push_back(std::exchange(pages_[i].text, std::move(texts[i])));
    }
    snapshot_ = std::move(before);
}

bool OcrDocument::undo() {
    if (!snapshot_) return false;
    // The snapshot has one entry per page, since replace_texts checks the length and the page
    // count is fixed. Edits made after the replacement are overwritten as well.
    for (std::size_t i = 0; i < pages_.size(); ++i) pages_[i].text = std::move((*snapshot_)[i]);
    snapshot_.reset();
    return true;
}

void OcrDocument::mark_saved() {
    for (DocumentPage& page : pages_) page.saved = page.text;
}

bool OcrDocument::has_unsaved_changes() const {
    return std::ranges::any_of(pages_, [](const DocumentPage& page) { return page.text != page.saved; });
}

std::size_t OcrDocument::done_count() const {
    return static_cast<std::size_t>(
        std::ranges::count_if(pages_, [](const DocumentPage& page) { return page.result.has_value(); }));
}

std::vector<std::size_t> OcrDocument::missing() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (!pages_[i].result) out.push_back(i);
    }
    return out;
}

void OcrDocument::settle() {
    for (DocumentPage& page : pages_) {
        if (page.status == PageStatus::Running) page.status = page.result ? PageStatus::Done : PageStatus::Pending;
    }
}

bool OcrDocument::is_complete() const {
    return !pages_.empty() && std::ranges::all_of(pages_, [](const DocumentPage& page) { return page.result.has_value(); });
}

bool OcrDocument::has_text() const {
    return std::ranges::any_of(pages_, [](const DocumentPage& page) { return !unicode::trim_white_space(page.text).empty(); });
}

std::string OcrDocument::full_text() const {
    std::string out;
    for (const DocumentPage& page : pages_) {
        const std::string_view text = unicode::trim_white_space(page.text);
        if (text.empty()) continue;
        // The separator depends on what is already written, so skipped pages leave no gap: "a", "
        // ", "b" gives "a", a blank line, "b".
        if (!out.empty()) out += "\n\n";
        out += text;
    }
    return out;
}

std::vector<std::string> OcrDocument::texts() const {
    std::vector<std::string> out;
    out.reserve(pages_.size());
    for (const DocumentPage& page : pages_) out.push_back(page.text);
    return out;
}

std::optional<std::vector<OcrPage>> OcrDocument::layers() const {
    const auto recognised = [](const DocumentPage& page) {
        return page.result && std::holds_alternative<Source::Ocr>(page.result->kind);
    };
    // A document with no pages passes this test and gives an empty list, not nullopt. The test
    // also makes the unchecked dereference of layer() below valid.
    if (!std::ranges::all_of(pages_, recognised)) return std::nullopt;
    std::vector<OcrPage> out;
    out.reserve(pages_.size());
    for (const DocumentPage& page : pages_) out.push_back(*page.layer());
    return out;
}

}  // namespace kavrin_desktop::ocr_document
