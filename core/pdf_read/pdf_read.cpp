#include "core/pdf_read/pdf_read.h"

#include <stdlib.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "core/ops/tool_request.h"
#include "core/tool_run/tool_run.h"

namespace kavrin_core::pdf_read {

namespace fs = std::filesystem;

RemovedFolder::~RemovedFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
}

namespace {

struct Copy {
    std::shared_ptr<const RemovedFolder> folder;
    fs::path file;
};

// A copy of `path` written by the page tools' reader in their child process, in a
// private folder inside `copies`; none when that reader fails on the file too, and
// then `refused` holds what the tools said of it.
std::optional<Copy> tool_copy(const fs::path& path, const fs::path& copies, const job::JobContext& ctx,
                              std::optional<CoreError>* refused = nullptr) {
    std::error_code ec;
    fs::create_directories(copies, ec);
    if (ec) return std::nullopt;
    // The program leaves without running destructors: the copies an earlier run
    // read (the program runs once per user) go the first time one is made.
    static std::once_flag swept;
    std::call_once(swept, [&] {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(copies, ignored))
            if (entry.path().filename().string().starts_with(".copy-")) fs::remove_all(entry.path(), ignored);
    });
    std::string pattern = (copies / ".copy-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    Copy copy{std::make_shared<const RemovedFolder>(fs::path(pattern)), {}};
    std::string name = path.filename().string();
    if (name.empty() || name.starts_with('.')) name = "document.pdf";
    copy.file = copy.folder->path / name;
    // A merge of the one file: its pages in a new file of qpdf's writing.
    ops::ToolRequest request;
    request.tool = ops::Tool::Merge;
    request.inputs = {path};
    request.output = copy.file;
    auto written = tool_run::run(request, ctx);
    if (!written) {
        std::fprintf(stderr, "PDF copy not made: %s\n", written.error().display().c_str());
        if (refused) *refused = std::move(written.error());
        return std::nullopt;
    }
    return copy;
}

// Whether the engine's refusal of a file is one the page tools may not share: the
// file is damaged, or asks a password for an encryption the tools may find broken.
bool tools_may_differ(const CoreError& error) {
    const auto* pdf = error.get_if<error::Pdf>();
    if (!pdf) return false;
    const std::string_view text = pdf->text;
    return text.starts_with("format error") || text.starts_with("page error") || text.starts_with("unknown error") ||
           pdf::is_password_error(error);
}

// The engine's refused file read through the tools' copy; the tools' damaged file
// is told as damaged whatever the engine took it for, so viewer and tools use one
// word for one file.
Result<ReadablePdf> read_refused(const pdf::PdfEngine& engine, const fs::path& path, const fs::path& copies,
                                 const job::JobContext& ctx, CoreError refusal) {
    std::optional<CoreError> tools_said;
    auto copy = tool_copy(path, copies, ctx, &tools_said);
    KV_CHECK(ctx.cancel.check());
    if (copy) {
        if (auto copied = engine.open(copy->file, std::nullopt)) {
            if (auto sizes = engine.page_sizes(*copied); sizes && !sizes->empty())
                return ReadablePdf{std::move(*copied), std::move(*sizes), std::move(copy->folder)};
        }
    }
    const auto* tools = tools_said ? tools_said->get_if<error::Pdf>() : nullptr;
    if (pdf::is_password_error(refusal) && tools && tools->fault == error::PdfFault::Damaged)
        return fail(pdf::pdf_error(pdf::PdfiumError::of_load(FPDF_ERR_FORMAT)));
    return fail(std::move(refusal));
}

}  // namespace

Result<ReadablePdf> open(const pdf::PdfEngine& engine, const fs::path& path, const fs::path& copies,
                         const job::JobContext& ctx) {
    auto doc = engine.open(path, std::nullopt);
    if (!doc) {
        if (copies.empty() || !tools_may_differ(doc.error())) return fail(std::move(doc.error()));
        return read_refused(engine, path, copies, ctx, std::move(doc.error()));
    }
    KV_CHECK(ctx.cancel.check());
    auto sizes = engine.page_sizes(*doc);
    if (!sizes) return fail(std::move(sizes.error()));
    ReadablePdf out{std::move(*doc), std::move(*sizes), nullptr};
    if (out.page_sizes.empty() && !copies.empty()) {
        auto copy = tool_copy(path, copies, ctx);
        KV_CHECK(ctx.cancel.check());
        if (copy) {
            auto copied = engine.open(copy->file, std::nullopt);
            if (copied) {
                if (auto copied_sizes = engine.page_sizes(*copied); copied_sizes && !copied_sizes->empty())
                    out = ReadablePdf{std::move(*copied), std::move(*copied_sizes), std::move(copy->folder)};
            }
        }
    }
    // A damaged file that nothing repairs into pages would read as an empty document.
    if (out.page_sizes.empty()) return fail(CoreError::pdf(std::string(kNoPages)));
    return out;
}

}  // namespace kavrin_core::pdf_read
