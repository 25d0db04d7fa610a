// The OCR languages a user is offered, the settings screen's language picker that queues
// missing models for download, and the quality controls (model variant and resolution).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"
#include "app/jobs.h"
#include "app/kit.h"
#include "core/error.h"

namespace kavrin_desktop::widgets::ocr_options {

struct LanguageOption {
    std::string code;   // the model code ("uzb", "kaa_Latn", ...)
    std::string label;  // the catalog's name, else the code
    bool installed = false;  // a model of the code lies in any model folder

    bool operator==(const LanguageOption&) const = default;
};

// Every installed code (but "osd" and "equ") and every given code the catalog knows,
// once each, in byte order. An unreadable catalog counts as empty; a failed listing of
// the installed models is the failure. Reads the disk: for job threads.
kavrin_core::Result<std::vector<LanguageOption>> language_options(const kit::Kit& kit,
                                                                  std::span<const std::string> codes);

// The multi-select of the settings screen. The selected codes and the variant live in
// the settings; the picker keeps only the offered list, rebuilt after every download.
class LanguagePicker {
public:
    // Starts a new options job over the recommended and the configured codes.
    void load(const context::AppCtx& ctx);
    // Copies a successful result into `options`; a failure leaves them.
    void poll();
    // Loads when nothing was loaded or a download ended since, then polls.
    void refresh(const context::AppCtx& ctx);
    // One checkbox per option with the download state of missing models; ticking a
    // missing one queues its model. Edits `selected` in place.
    void ui(context::AppCtx& ctx, std::vector<std::string>& selected, std::string_view variant);

    std::optional<jobs::JobHandle<std::vector<LanguageOption>>> job;
    std::vector<LanguageOption> options;
    std::uint64_t download_generation = 0;
};

// The variant radios, the resolution drop-down (id "ocr-dpi") and its hint.
void quality(const context::AppCtx& ctx, std::string& variant, std::uint32_t& dpi);

// What stands after the checkbox of a missing model, first that applies: its download
// runs (a spinner and the progress), it waits in the queue, its last download failed
// (a red glyph), else the mark that it will be downloaded.
struct Status {
    enum Kind { Downloading, Queued, Failed, WillDownload } kind;
    std::string text;
};
Status status(const context::AppCtx& ctx, const LanguageOption& option, std::string_view variant);

// A request to install the option's model in the variant.
downloads::ModelRequest ensure_request(const LanguageOption& option, std::string_view variant);

}  // namespace kavrin_desktop::widgets::ocr_options
