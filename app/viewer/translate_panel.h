// The side panel that shows the current page's text beside its machine
// translation. Page texts and finished translations are kept for the open
// document; the page is recognised with OCR when it has no usable text.
// UI thread only; the viewer calls `ui` once per frame while the panel shows.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/context.h"
#include "app/jobs.h"
#include "app/widgets/language_combo.h"
#include "app/widgets/ocr_start.h"
#include "core/pdf/engine.h"

namespace kavrin_desktop::viewer::translate_panel {

// One translation: a page of the open document and the language pair.
struct TranslationKey {
    std::size_t page = 0;
    std::string source;
    std::string target;

    static TranslationKey make(std::size_t page, std::string_view source, std::string_view target) {
        return TranslationKey{page, std::string(source), std::string(target)};
    }
    bool operator==(const TranslationKey&) const = default;
};

struct TranslationKeyHash {
    std::size_t operator()(const TranslationKey& key) const;
};

// Finished translations of the open document; emptied only as a whole.
class TranslationCache {
public:
    const std::string* get(const TranslationKey& key) const;
    void insert(TranslationKey key, std::string text);
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<TranslationKey, std::string, TranslationKeyHash> entries_;
};

using PageText = std::shared_ptr<const std::string>;

class TranslatePanel {
public:
    using Clock = std::chrono::steady_clock;
    // A page is translated once the user has stayed on it this long.
    static constexpr std::chrono::milliseconds kSettle{600};
    // While waiting for that, the window is redrawn this often.
    static constexpr std::chrono::milliseconds kWaitRedraw{200};

    // One frame for the current page; false in the frame the close button was clicked.
    bool ui(context::AppCtx& app, const kavrin_core::pdf::PdfDocument& doc, std::size_t page,
            const std::filesystem::path& path);
    // Another document was opened: what belonged to the old one goes, the languages stay.
    void forget_document();

    void read_page(const context::AppCtx& app, const kavrin_core::pdf::PdfDocument& doc, std::size_t page);
    void recognize_page(const context::AppCtx& app, const kavrin_core::pdf::PdfDocument& doc, std::size_t page);
    void translate(const context::AppCtx& app, TranslationKey key, PageText text);
    // The settle rule for the current key's page.
    bool settled(const TranslationKey& key);

    widgets::language_combo::LanguageList languages;
    widgets::ocr_start::LanguageStep ocr_step;
    std::optional<std::pair<std::size_t, jobs::JobHandle<std::string>>> reading;
    std::optional<std::pair<std::size_t, jobs::JobError>> failure;
    std::optional<std::pair<TranslationKey, jobs::JobHandle<std::string>>> translating;
    std::string source;
    std::string source_search;
    std::string target;
    std::string target_search;
    std::optional<std::pair<std::size_t, Clock::time_point>> settle;
    std::unordered_map<std::size_t, PageText> page_texts;
    std::unordered_set<TranslationKey, TranslationKeyHash> failed;
    TranslationCache cache;
    std::unordered_set<std::size_t> ocr_pages;

    // Tests replace the clock.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

private:
    void poll(context::AppCtx& app);
    void needs_language(context::AppCtx& app, const kavrin_core::pdf::PdfDocument& doc, std::size_t page,
                        const std::filesystem::path& path, std::string_view reason);
    void translation_view(context::AppCtx& app, std::size_t page, const PageText& text);
    void language_row(context::AppCtx& app, std::span<const widgets::language_combo::Language> list);
};

// Why a page text cannot be translated: "viewer.no_text_layer" when it is blank,
// "viewer.garbled_text" when it looks like broken glyph codes; none when usable.
std::optional<std::string_view> unusable_reason(std::string_view text);

// The waiting line's text while a page is read or recognised: the download of a model
// while one runs short of its total, else "viewer.loading_text".
std::string waiting_text(const i18n::I18n& i18n, const std::optional<kavrin_core::job::Progress>& progress);

// The title row with the close button at its right end; false when that was clicked.
bool header(context::AppCtx& app, std::size_t page);
// One waiting line: a spinner and the weak text beside it.
void loading(std::string_view text);

}  // namespace kavrin_desktop::viewer::translate_panel
