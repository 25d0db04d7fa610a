// The page tools' failures on their input, worded in the interface's language: the
// object library's own words mean nothing to the user and go to the log instead.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "app/i18n.h"
#include "core/error.h"

namespace kavrin_desktop::screens::tools {

// Taken on the interface thread when a job starts; the job words its error with them.
struct ToolTexts {
    // For a tool with one input.
    std::string damaged, no_pages, unreadable, locked;
    // For several inputs, naming the one at fault ("{file}").
    std::string file_damaged, file_no_pages, file_unreadable, file_locked;
    // Several inputs, and which one is at fault is not known.
    std::string some_damaged;
    std::string written_damaged;
    // A typed page past the last ("{page}", "{count}"); no images; an image that
    // cannot be used ("{file}").
    std::string page_outside, no_images, image_unusable;
    // The tool's process crashed, needed too much memory or took too long.
    std::string tool_crashed, tool_out_of_memory, tool_timed_out;
    // The typed pages: a number or range that cannot be read and a list naming none
    // ("{item}"), every page to delete, an order that is not one of all pages ("{count}").
    std::string page_number_invalid, page_range_invalid, no_pages_selected, every_page_deleted,
        order_not_permutation;

    static ToolTexts from(const i18n::I18n& i18n);
};

// An input that is damaged, has no pages, is locked or cannot be read, a written file
// that did not read back, a page past the last or a page list that cannot be used, no
// or an unusable image, or a tool process that crashed or was stopped becomes one
// sentence; every other error (cancel, a full disk) stays as it is. `inputs` are the files the
// tool read and `shown` the names the user knows them by, position for position.
kavrin_core::CoreError plain_error(kavrin_core::CoreError error, std::span<const std::filesystem::path> inputs,
                                   std::span<const std::filesystem::path> shown, const ToolTexts& texts);

}  // namespace kavrin_desktop::screens::tools
