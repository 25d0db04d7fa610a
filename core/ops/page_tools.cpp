#include "core/ops/page_tools.h"

#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include "core/ops/document.h"
#include "core/ops/outline_update.h"
#include "core/ops/page_tree.h"
#include "core/ops/split_part.h"

namespace kavrin_core::ops {

namespace {

CoreError outside(std::size_t page, std::size_t count) {
    return CoreError::page_outside(page, count, fmt::format("page {} is outside 1-{}", page, count));
}

Result<void> check_indices(std::span<const std::size_t> indices, std::size_t count) {
    for (std::size_t index : indices)
        if (index >= count) return fail(outside(index + 1, count));
    return {};
}

Result<void> check_angle(std::int32_t degrees) {
    if (degrees % 90 != 0)
        return fail(CoreError::pdf(fmt::format("rotation must be a multiple of 90 degrees, got {}", degrees)));
    return {};
}

Result<std::vector<ObjectId>> pages_of(Document& document) { return checked_pages(document); }

Result<void> flatten(Document& document) {
    return guarded([&]() -> Result<void> {
        flatten_inherited(document);
        return {};
    });
}

// Writes a stream's data again through the filters qpdf attached to it. The writer
// copies stream data as stored, so a font that qpdf renamed when it joined two forms'
// resources would otherwise stay under its old name in the drawing.
void bake(QPDFObjectHandle stream) {
    if (!stream.isStream()) return;
    try {
        std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
        const std::string_view plain(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        if (auto packed = deflated(plain))
            stream.replaceStreamData(*packed, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
        else
            stream.replaceStreamData(std::string(plain), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    } catch (const std::exception&) {
        // Data qpdf cannot decode is left as stored.
    }
}

// The appearance streams of a copied page's annotations (/N, /R and /D, each a
// stream or a dictionary of states), baked.
void bake_appearances(QPDFObjectHandle page) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) return;
    for (QPDFObjectHandle annot : annots.getArrayAsVector()) {
        QPDFObjectHandle appearance = annot.isDictionary() ? annot.getKey("/AP") : QPDFObjectHandle::newNull();
        if (!appearance.isDictionary()) continue;
        for (const char* kind : {"/N", "/R", "/D"}) {
            QPDFObjectHandle look = appearance.getKey(kind);
            if (look.isStream()) {
                bake(look);
            } else if (look.isDictionary()) {
                for (const std::string& state : look.getKeys()) bake(look.getKey(state));
            }
        }
    }
}

// An input of a merge read and made ready to copy: its pages own their inherited
// attributes, and its outline is collected.
struct PreparedInput {
    Document document;
    std::vector<ObjectId> pages;
    std::vector<OutlineEntry> outline;
};

// Everything a merge does with an input that touches no other document, so it can
// run on a thread of its own. Errors name the input.
Result<PreparedInput> prepare_input(const std::filesystem::path& input) {
    Document source = KV_TRY(load(input));
    KV_CHECK(naming(flatten(source), input));
    std::vector<ObjectId> own = KV_TRY(naming(pages_of(source), input));
    KV_CHECK(naming(keep_copyable_annotations(source, own), input));
    std::vector<OutlineEntry> entries = collect_outline(source);
    return PreparedInput{std::move(source), std::move(own), std::move(entries)};
}

// Inputs prepared a few ahead of the one being copied, each on a thread of its own:
// reading and parsing, not copying, is most of a merge. The copying still takes them
// one at a time in order, so the first input at fault is the one reported.
class InputsAhead {
public:
    explicit InputsAhead(std::span<const std::filesystem::path> inputs) : inputs_(inputs) {
        while (next_ < inputs_.size() && ahead_.size() < kAhead) start();
    }
    // The next input in order, waiting for it when it is not ready yet.
    Result<PreparedInput> take() {
        std::future<Result<PreparedInput>> first = std::move(ahead_.front());
        ahead_.pop_front();
        if (next_ < inputs_.size()) start();
        return first.get();
    }

private:
    static constexpr std::size_t kAhead = 3;
    void start() {
        // Run on the caller's thread when no thread is to be had.
        ahead_.push_back(std::async(std::launch::async | std::launch::deferred, prepare_input, std::cref(inputs_[next_])));
        ++next_;
    }
    std::span<const std::filesystem::path> inputs_;
    std::size_t next_ = 0;
    // Destroyed before the inputs' paths: each waits for its thread.
    std::deque<std::future<Result<PreparedInput>>> ahead_;
};

// Copies the pages of `input` into `target` (which renumbers them above its own
// objects) and appends them and their outline items to `pages` and `outline`. The
// pages' form fields join the target's form, renamed where a name is taken, so each
// keeps its own value and look.
Result<void> append_document(Document& target, QPDFAcroFormDocumentHelper& target_form, PreparedInput& input,
                             std::vector<ObjectId>& pages, std::vector<OutlineEntry>& outline) {
    Document& source = input.document;
    const std::vector<ObjectId>& own = input.pages;
    std::vector<OutlineEntry>& entries = input.outline;
    return guarded([&]() -> Result<void> {
        // Without /Parent the copy of a page stops at the page: the old tree stays behind.
        for (const ObjectId& id : own) source.pdf->getObject(id).removeKey("/Parent");
        QPDFAcroFormDocumentHelper source_form(*source.pdf);
        const bool has_form = source_form.hasAcroForm();
        std::map<ObjectId, ObjectId> moved;
        for (const ObjectId& id : own) {
            QPDFObjectHandle page = source.pdf->getObject(id);
            QPDFObjectHandle copy = target.pdf->copyForeignObject(page);
            if (has_form) {
                target_form.fixCopiedAnnotations(copy, page, source_form);
                bake_appearances(copy);
            }
            moved.emplace(id, copy.getObjGen());
            pages.push_back(copy.getObjGen());
        }
        for (OutlineEntry& entry : entries) {
            entry.page = moved.at(entry.page);
            outline.push_back(std::move(entry));
        }
        return {};
    });
}

// The output folder and the parents it needed, made for one run; unless kept, those
// of them still empty go again, so a run that failed leaves no empty folder behind.
class MadeFolders {
public:
    explicit MadeFolders(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~MadeFolders() {
        std::error_code ec;
        for (const std::filesystem::path& made : made_)
            if (!std::filesystem::remove(made, ec)) break;  // not empty: it holds what was kept
    }
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;

    Result<void> make() {
        std::error_code ec;
        for (std::filesystem::path p = folder_; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
            made_.push_back(p);  // innermost first
            if (p == p.parent_path()) break;
        }
        std::filesystem::create_directories(folder_, ec);
        if (ec) return fail(CoreError::io(folder_, ec));
        return {};
    }
    void keep() { made_.clear(); }

private:
    std::filesystem::path folder_;
    std::vector<std::filesystem::path> made_;
};

// The parts a split wrote; unless kept, removed again, so a run that failed part-way
// leaves none of them.
class WrittenParts {
public:
    WrittenParts() = default;
    ~WrittenParts() {
        std::error_code ec;
        for (const std::filesystem::path& part : parts_) std::filesystem::remove(part, ec);
    }
    WrittenParts(const WrittenParts&) = delete;
    WrittenParts& operator=(const WrittenParts&) = delete;

    void add(const std::filesystem::path& part) { parts_.push_back(part); }
    const std::vector<std::filesystem::path>& paths() const { return parts_; }
    std::vector<std::filesystem::path> keep() { return std::exchange(parts_, {}); }

private:
    std::vector<std::filesystem::path> parts_;
};

std::string part_name(const std::string& stem, const PageRange& range) {
    if (range.start == range.end) return fmt::format("{}-{}.pdf", stem, range.start + 1);
    return fmt::format("{}-{}-{}.pdf", stem, range.start + 1, range.end + 1);
}

}  // namespace

Result<std::size_t> page_count(const std::filesystem::path& input) {
    Document document = KV_TRY(load(input));
    return page_count(document);
}

Result<std::size_t> page_count(Document& document) {
    std::vector<ObjectId> pages = KV_TRY(pages_of(document));
    return pages.size();
}

std::int64_t turned(std::int64_t current, std::int32_t degrees) {
    // Reduced first: a /Rotate near the 64-bit limit must not overflow the sum.
    std::int64_t r = (current % 360 + degrees % 360) % 360;
    return r < 0 ? r + 360 : r;
}

Result<void> merge(std::span<const std::filesystem::path> inputs, const std::filesystem::path& output,
                   const job::JobContext& ctx) {
    if (inputs.empty()) return fail(CoreError::pdf("no input files to merge"));
    KV_CHECK(ctx.cancel.check());
    InputsAhead ahead(inputs.subspan(1));  // under way while the first is read
    Document result = KV_TRY(load(inputs[0]));
    KV_CHECK(naming(flatten(result), inputs[0]));
    std::vector<ObjectId> pages = KV_TRY(naming(pages_of(result), inputs[0]));
    std::vector<OutlineEntry> outline = collect_outline(result);
    ctx.report(1, inputs.size(), inputs[0].string());

    // Copied streams read their data from the inputs' bytes, which live until the
    // save; each input's parsed objects go as soon as its pages are copied.
    std::vector<std::shared_ptr<const std::string>> sources;
    auto form = KV_TRY(naming(guarded([&]() -> Result<std::unique_ptr<QPDFAcroFormDocumentHelper>> {
        return std::make_unique<QPDFAcroFormDocumentHelper>(*result.pdf);
    }), inputs[0]));
    for (std::size_t k = 1; k < inputs.size(); ++k) {
        KV_CHECK(ctx.cancel.check());
        PreparedInput source = KV_TRY(ahead.take());
        KV_CHECK(naming(append_document(result, *form, source, pages, outline), inputs[k]));
        sources.push_back(source.document.bytes);
        ctx.report(k + 1, inputs.size(), inputs[k].string());
    }
    // A long outline is written after the document by hand; qpdf's writer would take
    // several times the rest of the merge for it.
    const bool appended = KV_TRY(guarded([&]() -> Result<bool> { return worth_appending(result, outline.size()); }));
    KV_CHECK(rebuild_page_tree(result, pages, appended ? std::span<const OutlineEntry>{} : outline));
    if (!appended) return save(std::move(result), output);
    auto raw = KV_TRY(guarded([&]() -> Result<AppendedOutline> {
        return appended_outline(result, pages, std::move(outline));
    }));
    return save(std::move(result), output, Layout::Keep, Flush::Now, &raw);
}

Result<std::vector<std::filesystem::path>> split(const std::filesystem::path& input, std::span<const PageRange> ranges,
                                                 const std::filesystem::path& out_dir, const job::JobContext& ctx) {
    Document document = KV_TRY(load(input));
    return split(document, input, ranges, out_dir, ctx);
}

Result<std::vector<std::filesystem::path>> split(Document& original, const std::filesystem::path& input,
                                                 std::span<const PageRange> ranges, const std::filesystem::path& out_dir,
                                                 const job::JobContext& ctx) {
    std::vector<ObjectId> pages = KV_TRY(pages_of(original));
    const std::size_t n = pages.size();
    if (n == 0) return fail(no_pages());
    if (ranges.empty()) return fail(CoreError::pdf("no pages to split"));
    for (const PageRange& range : ranges) {
        if (range.start >= n) return fail(outside(range.start + 1, n));
        if (range.end >= n) return fail(outside(range.end + 1, n));
        if (range.start > range.end)
            return fail(CoreError::pdf(fmt::format("invalid page range {}-{}", range.start + 1, range.end + 1)));
    }
    // The input is read once; each part is a new document that copies only its pages
    // and what they use, so writing it costs in proportion to the part.
    KV_CHECK(flatten(original));
    KV_CHECK(keep_copyable_annotations(original, pages));
    auto source = KV_TRY(guarded([&]() -> Result<std::unique_ptr<PartSource>> {
        return std::make_unique<PartSource>(original, pages);
    }));
    MadeFolders folders(out_dir);
    KV_CHECK(folders.make());
    std::string stem = input.stem().string();
    if (stem.empty()) stem = "document";
    WrittenParts written;  // after the folders: the parts go before their folder
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        KV_CHECK(ctx.cancel.check());
        std::span<const ObjectId> part(pages.begin() + static_cast<std::ptrdiff_t>(ranges[i].start),
                                       ranges[i].end - ranges[i].start + 1);
        Document copy = KV_TRY(guarded([&]() -> Result<Document> { return source->part(part, ranges[i].start); }));
        std::filesystem::path path = out_dir / part_name(stem, ranges[i]);
        // One flush to disk for all parts: a thousand single ones cost seconds.
        KV_CHECK(save(std::move(copy), path, Layout::Keep, Flush::Later));
        written.add(path);
        if (i + 1 < ranges.size()) ctx.report(i + 1, ranges.size(), path.string());
    }
    KV_CHECK(sync_folder(out_dir));
    ctx.report(ranges.size(), ranges.size(), written.paths().back().string());
    folders.keep();
    return written.keep();
}

Result<void> delete_pages(const std::filesystem::path& input, std::span<const std::size_t> pages,
                          const std::filesystem::path& output) {
    Document document = KV_TRY(load(input));
    return delete_pages(document, pages, output);
}

Result<void> delete_pages(Document& document, std::span<const std::size_t> pages, const std::filesystem::path& output) {
    std::vector<ObjectId> all = KV_TRY(pages_of(document));
    if (all.empty()) return fail(no_pages());
    KV_CHECK(check_indices(pages, all.size()));
    const std::set<std::size_t> gone(pages.begin(), pages.end());
    if (gone.size() == all.size())
        return fail(CoreError::page_list(error::PdfFault::EveryPageDeleted, {}, all.size(),
                                         "cannot delete every page of a document"));
    std::vector<ObjectId> kept;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!gone.contains(i)) kept.push_back(all[i]);
    return restructure(document, kept, output);
}

Result<void> reorder(const std::filesystem::path& input, std::span<const std::size_t> order,
                     const std::filesystem::path& output) {
    Document document = KV_TRY(load(input));
    return reorder(document, order, output);
}

Result<void> reorder(Document& document, std::span<const std::size_t> order, const std::filesystem::path& output) {
    std::vector<ObjectId> all = KV_TRY(pages_of(document));
    if (all.empty()) return fail(no_pages());
    KV_CHECK(check_indices(order, all.size()));
    if (order.size() != all.size() || std::set<std::size_t>(order.begin(), order.end()).size() != all.size())
        return fail(CoreError::page_list(error::PdfFault::OrderNotPermutation, {}, all.size(),
                                         fmt::format("page order must be a permutation of {} pages", all.size())));
    std::vector<ObjectId> moved;
    for (std::size_t index : order) moved.push_back(all[index]);
    return restructure(document, moved, output);
}

Result<void> rotate(const std::filesystem::path& input, std::span<const std::size_t> pages, std::int32_t degrees,
                    const std::filesystem::path& output) {
    KV_CHECK(check_angle(degrees));
    Document document = KV_TRY(load_streamed(input));
    return rotate(document, pages, degrees, output);
}

Result<void> rotate(Document& document, std::span<const std::size_t> pages, std::int32_t degrees,
                    const std::filesystem::path& output) {
    KV_CHECK(check_angle(degrees));
    std::vector<ObjectId> all = KV_TRY(tool_pages(document));
    if (pages.empty()) return fail(CoreError::pdf("no pages to rotate"));
    KV_CHECK(check_indices(pages, all.size()));
    KV_CHECK(guarded([&]() -> Result<void> {
        for (std::size_t index : pages) {
            auto current = inherited(document, all[index], "/Rotate");
            std::int64_t now = current && current->isInteger() ? current->getIntValue() : 0;
            document.pdf->getObject(all[index]).replaceKey("/Rotate", QPDFObjectHandle::newInteger(turned(now, degrees)));
        }
        return {};
    }));
    return save(std::move(document), output);
}

}  // namespace kavrin_core::ops
