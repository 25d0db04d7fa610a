/*
 * Rewrites a PDF in a smaller form, or copies the input when that gains nothing. The document is
 * loaded from an open descriptor, its duplicate streams are merged in memory, its unfiltered
 * streams are packed, and the result is written only if it beats the original size. Merging first
 * collects a map from duplicate to kept stream, then redirects references through it, and only
 * then clears the duplicates.
 */
#include "core/ops/compress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <qpdf/Buffer.hh>

#include "core/file_io.h"

namespace kavrin_core::ops {

namespace {

std::string_view view(const Buffer& buffer) {
    return {reinterpret_cast<const char*>(buffer.getBuffer()), buffer.getSize()};
}

// Only picks a bucket: equal streams share a key, but equal keys prove nothing, so the caller
// compares the contents.
std::uint64_t stream_key(std::string_view raw, std::string_view dictionary) {
    const std::uint64_t a = std::hash<std::string_view>{}(raw);
    const std::uint64_t b = std::hash<std::string_view>{}(dictionary);
    return a ^ (b + 0x9E3779B97F4A7C15ULL + (a << 6) + (a >> 2));
}

// Replaces, inside `object`'s direct content, every reference found in `redirect`.
void redirect_references(QPDF& pdf, QPDFObjectHandle object, const std::map<ObjectId, ObjectId>& redirect) {
    auto replacement = [&](const QPDFObjectHandle& item) -> std::optional<QPDFObjectHandle> {
        if (!item.isIndirect()) return std::nullopt;
        auto found = redirect.find(item.getObjGen());
        if (found == redirect.end()) return std::nullopt;
        return pdf.getObject(found->second);
    };
    if (object.isArray()) {
        for (int i = 0; i < object.getArrayNItems(); ++i) {
            QPDFObjectHandle item = object.getArrayItem(i);
            if (auto twin = replacement(item)) object.setArrayItem(i, *twin);
            else if (!item.isIndirect()) redirect_references(pdf, item, redirect);
        }
    } else if (object.isDictionary()) {
        for (const std::string& key : object.getKeys()) {
            QPDFObjectHandle item = object.getKey(key);
            if (auto twin = replacement(item)) object.replaceKey(key, *twin);
            else if (!item.isIndirect()) redirect_references(pdf, item, redirect);
        }
    }
}

}  // namespace

// Dictionaries are compared as text, references included. Two images whose identical masks are
// objects 5 and 9 therefore differ here: the masks merge, the images do not in this pass.
void dedup_streams(Document& document) {
    QPDF& pdf = *document.pdf;
    std::vector<QPDFObjectHandle> objects = pdf.getAllObjects();
    std::unordered_map<std::uint64_t, std::vector<QPDFObjectHandle>> kept;
    std::map<ObjectId, ObjectId> redirect;
    for (QPDFObjectHandle& object : objects) {
        if (!object.isStream()) continue;
        std::shared_ptr<Buffer> raw;
        try {
            raw = object.getRawStreamData();
        } catch (const std::exception&) {
            continue;  // a stream that cannot be read is left alone
        }
        const std::string dictionary = object.getDict().unparse();
        std::vector<QPDFObjectHandle>& group = kept[stream_key(view(*raw), dictionary)];
        bool twin_found = false;
        for (QPDFObjectHandle& earlier : group) {
            if (earlier.getDict().unparse() == dictionary && view(*earlier.getRawStreamData()) == view(*raw)) {
                redirect.emplace(object.getObjGen(), earlier.getObjGen());
                twin_found = true;
                break;
            }
        }
        // Only streams without a twin join the group, so a redirect target is never itself a
        // duplicate and one lookup reaches the final object.
        if (!twin_found) group.push_back(object);
    }
    if (redirect.empty()) return;
    // The trailer is not one of the listed objects, so its references are redirected separately.
    redirect_references(pdf, pdf.getTrailer(), redirect);
    for (QPDFObjectHandle& object : objects) {
        if (redirect.contains(object.getObjGen())) continue;
        redirect_references(pdf, object.isStream() ? object.getDict() : object, redirect);
    }
    // Comes last: by now the references point at the kept twins, and nulling a duplicate earlier
    // would leave them pointing at nothing.
    for (const auto& [duplicate, twin] : redirect) pdf.replaceObject(duplicate, QPDFObjectHandle::newNull());
}

Result<std::uint64_t> compress(const std::filesystem::path& input, const std::filesystem::path& output,
                               const job::JobContext& ctx) {
    // qpdf reads the objects from the file as it needs them, and the writer writes
    // straight to the part file: neither the input nor the output is held whole. The
    // same open file is copied when nothing is gained, so the copy is what was read.
    file_io::Fd source(::open(input.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.valid()) return fail(CoreError::io_errno(input, errno));
    struct stat st {};
    if (::fstat(source.get(), &st) != 0) return fail(CoreError::io_errno(input, errno));
    const auto original = static_cast<std::uint64_t>(st.st_size);
    // qpdf's side closes its own duplicate with the document, while `source` stays open for the
    // fallback copy. The two share a file offset, which does not disturb save_copy because it
    // reads at explicit positions.
    file_io::Fd for_qpdf(::fcntl(source.get(), F_DUPFD_CLOEXEC, 0));
    if (!for_qpdf.valid()) return fail(CoreError::io_errno(input, errno));
    Document document = KV_TRY(load_streamed(std::move(for_qpdf), input));
    // The page list itself is not needed; the call stops on a document without pages or with a
    // page that is not a dictionary.
    KV_TRY(tool_pages(document));
    ctx.report(1, 3, "deduplicating");
    KV_CHECK(ctx.cancel.check());
    KV_CHECK(guarded([&]() -> Result<void> {
        // Merging first means that duplicates are already null and no time goes into packing them.
        dedup_streams(document);
        compress_unfiltered_streams(document);
        return {};
    }));
    ctx.report(2, 3, "writing");
    KV_CHECK(ctx.cancel.check());
    // Unused objects are left out and the rest numbered from 1 by the writer.
    const std::optional<std::uint64_t> written =
        KV_TRY(save_if_smaller(std::move(document), output, Layout::ObjectStreams, original));
    if (!written) KV_CHECK(save_copy(source.get(), original, output));
    ctx.report(3, 3, "done");
    // A written size is always below the original, so the subtraction cannot wrap: 1000 bytes
    // rewritten as 800 return 200.
    return written ? original - *written : 0;
}

}  // namespace kavrin_core::ops
