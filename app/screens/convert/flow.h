// Conversion on the task wizard: a lookup of the targets every chosen file
// shares, one target picked, then each file converted in turn by the kit. A
// single PDF or image going to text or Word opens on the OCR screen instead.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/context.h"
#include "app/files.h"
#include "app/screens/task/screen.h"
#include "app/widgets/ocr_start.h"
#include "core/convert/format.h"

namespace kavrin_desktop::screens::convert {

using kavrin_core::convert::Format;
using task::Paths;

struct Targets {
    std::vector<Format> common;
    std::vector<Format> needs_ocr;  // members of `common` some file needs OCR for
};

// The formats in every list, in the first list's order; no lists give none.
std::vector<Format> common_targets(std::span<const std::vector<Format>> lists);
// One PDF or image going to txt or docx: the OCR screen does that.
bool opens_in_workspace(const Paths& files, std::optional<Format> target);
// The hint when the files share no target: files all of one type have a type that
// cannot be converted; files of several types may have nothing in common.
std::string_view no_targets_key(const Paths& files);
// "format.pdf", "format.txt", ..., "format.jpeg", "format.tiff".
std::string_view label_key(Format format);

// The lookup job's work: targets of each file, intersected, then which need OCR.
kavrin_core::Result<Targets> lookup(const kit::Kit& kit, const Paths& files,
                                    const kavrin_core::job::JobContext& ctx = kavrin_core::job::JobContext::silent());
// Each file converted in turn; the token is checked before every file.
kavrin_core::Result<Paths> convert_all(const kit::Kit& kit, const Paths& files, const std::filesystem::path& folder,
                                       Format target, const kit::OcrChoice& choice,
                                       const kavrin_core::job::JobContext& ctx);

class ConvertFlow {
public:
    route::Route route() const { return route::Route::Convert; }
    std::span<const files::FileKind> kinds() const;
    bool multiple() const { return true; }
    std::string_view start_label() const { return hands_off ? "convert.open_editor" : "convert.start"; }

    void prepare(const Paths& files, context::AppCtx& ctx);
    // Stops a lookup still running (the screen is left); true when it did.
    bool leave();
    bool options(context::AppCtx& ctx, const Paths& files);
    std::optional<route::Route> hand_off(const Paths& files) const;
    task::PathsJob start(const Paths& files, context::AppCtx& ctx);
    void apply_intent(context::Intent intent);

    // Keeps the target when offered, else the preferred one when offered, else the first.
    void settle(const std::vector<Format>& common);

    std::optional<jobs::JobHandle<Targets>> targets_job;
    widgets::ocr_start::LanguageStep language_step;
    std::optional<std::filesystem::path> output_folder;
    bool hands_off = false;
    std::optional<Format> target;
    std::optional<Format> preferred_target;
};

}  // namespace kavrin_desktop::screens::convert
