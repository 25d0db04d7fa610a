/*
 * Turns errors of the PDF tools into sentences in the user's language. The texts are fetched up
 * front into a plain struct, so an error can be worded later without the translations. An error is
 * first matched to a sentence, with the file named when there are several inputs; one that has no
 * sentence is passed on unchanged. Inputs and shown names are parallel lists, linked by index.
 */
#include "app/screens/tools/messages.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "app/files.h"

namespace kavrin_desktop::screens::tools {

namespace fs = std::filesystem;
using kavrin_core::CoreError;
using kavrin_core::error::PdfFault;

// The initializers are positional: their order must match the fields of ToolTexts, or a message
// silently ends up under the wrong fault. Each text is copied into a string of its own.
ToolTexts ToolTexts::from(const i18n::I18n& i18n) {
    const auto t = [&](std::string_view key) { return std::string(i18n.t(key)); };
    return ToolTexts{t("tools.input_damaged"), t("tools.input_no_pages"), t("tools.input_unreadable"),
                     t("tools.input_locked"),  t("tools.file_damaged"),   t("tools.file_no_pages"),
                     t("tools.file_unreadable"), t("tools.file_locked"),  t("tools.some_damaged"),
                     t("tools.written_damaged"), t("tools.page_outside"), t("tools.no_images"),
                     t("tools.image_unusable"), t("tools.tool_crashed"), t("tools.tool_out_of_memory"),
                     t("tools.tool_timed_out"), t("tools.page_number_invalid"), t("tools.page_range_invalid"),
                     t("tools.no_pages_selected"), t("tools.every_page_deleted"), t("tools.order_not_permutation")};
}

namespace {

enum class Fault { Damaged, NoPages, Unreadable, Locked };

// Replaces every occurrence of the slot. The search resumes after the inserted value, so a value
// that contains the slot is not expanded again: putting "{item}x" into "{item}" continues at
// position 7 and stops, where resuming at 0 would never end.
std::string filled(std::string text, std::string_view slot, const std::string& value) {
    for (std::size_t at = text.find(slot); at != std::string::npos; at = text.find(slot, at + value.size()))
        text.replace(at, slot.size(), value);
    return text;
}

std::string with_file(std::string text, const std::string& name) { return filled(std::move(text), "{file}", name); }

// The name the user knows `file` by.
std::string shown_name(const fs::path& file, std::span<const fs::path> inputs, std::span<const fs::path> shown) {
    const auto at = std::ranges::find(inputs, file);
    // For a path that is not an input this equals the list's size; the next line tests for that
    // before indexing and then falls back to the file's own name.
    const auto index = static_cast<std::size_t>(at - inputs.begin());
    return files::file_name(at != inputs.end() && index < shown.size() ? shown[index] : file);
}

// Some faults have a complete sentence and return at once. Those that concern a file only set
// `fault` and `file`, and the wording is chosen below by how many inputs there are. An empty
// result means there is no plain wording for the error.
std::optional<std::string> sentence(const CoreError& error, std::span<const fs::path> inputs,
                                     std::span<const fs::path> shown, const ToolTexts& texts) {
    std::optional<Fault> fault;
    fs::path file;
    if (const auto* pdf = error.get_if<kavrin_core::error::Pdf>()) {
        switch (pdf->fault) {
            case PdfFault::None: return std::nullopt;
            case PdfFault::WrittenDamaged: return texts.written_damaged;
            case PdfFault::PageOutside:
                // The page number goes in first; being digits, it cannot introduce a "{count}" for
                // the outer call to replace.
                return filled(filled(texts.page_outside, "{page}", std::to_string(pdf->page)), "{count}",
                              std::to_string(pdf->count));
            case PdfFault::NoImages: return texts.no_images;
            case PdfFault::ImageUnusable: return with_file(texts.image_unusable, shown_name(pdf->file, inputs, shown));
            case PdfFault::ToolCrashed: return texts.tool_crashed;
            case PdfFault::ToolOutOfMemory: return texts.tool_out_of_memory;
            case PdfFault::ToolTimedOut: return texts.tool_timed_out;
            case PdfFault::PageNumberInvalid: return filled(texts.page_number_invalid, "{item}", pdf->item);
            case PdfFault::PageRangeInvalid: return filled(texts.page_range_invalid, "{item}", pdf->item);
            case PdfFault::NoPagesSelected: return filled(texts.no_pages_selected, "{item}", pdf->item);
            case PdfFault::EveryPageDeleted: return texts.every_page_deleted;
            case PdfFault::OrderNotPermutation:
                return filled(texts.order_not_permutation, "{count}", std::to_string(pdf->count));
            case PdfFault::Damaged: fault = Fault::Damaged; break;
            case PdfFault::NoPages: fault = Fault::NoPages; break;
            case PdfFault::Locked: fault = Fault::Locked; break;
        }
        file = pdf->file;
    } else if (const auto* io = error.get_if<kavrin_core::error::Io>()) {
        // Only an input that cannot be read; a target that cannot be written says so itself.
        if (std::ranges::find(inputs, io->path) == inputs.end()) return std::nullopt;
        fault = Fault::Unreadable;
        file = io->path;
    } else {
        return std::nullopt;
    }
    // With a single input there is no doubt which file is meant, so the sentence leaves out its
    // name. This comes before the path lookup, so it also works when the error carries no path.
    if (inputs.size() <= 1) {
        switch (*fault) {
            case Fault::Damaged: return texts.damaged;
            case Fault::NoPages: return texts.no_pages;
            case Fault::Unreadable: return texts.unreadable;
            case Fault::Locked: return texts.locked;
        }
    }
    const auto at = std::ranges::find(inputs, file);
    if (file.empty() || at == inputs.end()) {
        // Which of several files is not known: a page tree empty in all of them, or
        // damage met while writing the result.
        return *fault == Fault::NoPages ? texts.no_pages : texts.some_damaged;
    }
    // With inputs a.pdf and copy.pdf shown as a.pdf and scan.djvu, a fault in copy.pdf has index 1
    // and is reported under scan.djvu. If `shown` is shorter than `inputs`, the real name is used.
    const auto index = static_cast<std::size_t>(at - inputs.begin());
    const std::string name = files::file_name(index < shown.size() ? shown[index] : file);
    switch (*fault) {
        case Fault::Damaged: return with_file(texts.file_damaged, name);
        case Fault::NoPages: return with_file(texts.file_no_pages, name);
        case Fault::Unreadable: return with_file(texts.file_unreadable, name);
        case Fault::Locked: return with_file(texts.file_locked, name);
    }
    return std::nullopt;
}

}  // namespace

CoreError plain_error(CoreError error, std::span<const fs::path> inputs, std::span<const fs::path> shown,
                      const ToolTexts& texts) {
    std::optional<std::string> plain = sentence(error, inputs, shown, texts);
    // The original error, type included, reaches the caller when no sentence fits.
    if (!plain) return error;
    // The replacement below keeps only the sentence, so the technical detail is written to stderr
    // first.
    std::fprintf(stderr, "PDF tool failed: %s\n", error.display().c_str());
    return CoreError::other(std::move(*plain));
}

}  // namespace kavrin_desktop::screens::tools
