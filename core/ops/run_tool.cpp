// Running a request, apart from its encoding: only the page-tool child runs tools, and
// the program, which only encodes requests, then links none of the PDF library.
#include "core/ops/tool_request.h"

#include "core/ops/compress.h"
#include "core/ops/document.h"
#include "core/ops/images_to_pdf.h"
#include "core/ops/page_tools.h"

namespace kavrin_core::ops {

namespace fs = std::filesystem;

namespace {

// A tool that writes one file from one input, its pages counted and the typed pages
// read in the document it then works on.
template <class Run>
Result<void> with_pages(Document document, const std::string& text, Run&& run) {
    // A document without pages says so, not that page 1 is outside 1-0.
    const std::size_t count = KV_TRY(tool_pages(document)).size();
    const std::vector<std::size_t> pages = KV_TRY(page_indices(text, count));
    return run(document, pages);
}

Result<std::vector<fs::path>> split(const ToolRequest& request, const job::JobContext& ctx) {
    const fs::path& file = request.inputs.front();
    Document document = KV_TRY(load(file));
    const std::size_t count = KV_TRY(tool_pages(document)).size();
    std::vector<PageRange> ranges =
        request.split_each ? single_pages(count) : KV_TRY(PageRange::parse_list(request.pages, count));
    return split(document, file, ranges, request.output, ctx);
}

Result<void> write_one(const ToolRequest& request, const job::JobContext& ctx) {
    const fs::path& first = request.inputs.front();
    const fs::path& output = request.output;
    switch (request.tool) {
        case Tool::Rotate:
            // Rotating changes one entry a page: qpdf reads the rest from the file as it writes.
            return with_pages(KV_TRY(load_streamed(first)), request.pages, [&](Document& document, const auto& pages) {
                return rotate(document, pages, request.degrees, output);
            });
        case Tool::Delete:
            return with_pages(KV_TRY(load(first)), request.pages,
                              [&](Document& document, const auto& pages) { return delete_pages(document, pages, output); });
        case Tool::Reorder:
            return with_pages(KV_TRY(load(first)), request.pages,
                              [&](Document& document, const auto& order) { return reorder(document, order, output); });
        case Tool::Watermark: return watermark(first, request.watermark, output, ctx);
        case Tool::Compress: {
            auto saved = compress(first, output, ctx);
            if (!saved) return fail(std::move(saved).error());
            return {};
        }
        case Tool::Images: return images_to_pdf(request.inputs, output, ctx);
        case Tool::Merge: return merge(request.inputs, output, ctx);
        case Tool::Split: break;
    }
    return fail(CoreError::config("unknown page tool"));
}

}  // namespace

Result<std::vector<fs::path>> run_tool(const ToolRequest& request, const job::JobContext& ctx) {
    if (request.inputs.empty()) return fail(CoreError::config("no input files"));
    if (request.tool == Tool::Split) return split(request, ctx);
    KV_CHECK(write_one(request, ctx));
    return std::vector<fs::path>{request.output};
}

}  // namespace kavrin_core::ops
