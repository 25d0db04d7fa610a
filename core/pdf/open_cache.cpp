// The process-wide cache of open engine documents and the walk every page
// operation runs on. Each document has its own lock: a long drawing of one never
// holds up the work on another.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <list>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "core/pdf/document_key.h"
#include "core/pdf/engine.h"
#include "core/pdf/open_cache.h"

namespace kavrin_core::pdf {
namespace {

// One loaded document. Owns the open file the engine reads from on demand and,
// when the document has a form, its form-fill environment.
class LoadedDocument {
public:
    static EngineResult<std::unique_ptr<LoadedDocument>> load(const Pdfium& api, const DocumentKey& key) {
        auto doc = std::make_unique<LoadedDocument>(api);
        doc->fd_ = ::open(key.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (doc->fd_ < 0) return std::unexpected(PdfiumError{fmt::format("file error: {}", std::strerror(errno))});
        off_t len = ::lseek(doc->fd_, 0, SEEK_END);
        if (len < 0) return std::unexpected(PdfiumError{fmt::format("file error: {}", std::strerror(errno))});
        doc->access_.m_FileLen = static_cast<unsigned long>(len);
        doc->access_.m_GetBlock = &LoadedDocument::read_block;
        doc->access_.m_Param = doc.get();
        doc->document_ = api.FPDF_LoadCustomDocument(&doc->access_, key.password ? key.password->c_str() : nullptr);
        if (!doc->document_)
            return std::unexpected(PdfiumError::of_load(api.FPDF_GetLastError(), key.password.has_value()));
        doc->form_info_.version = 1;
        doc->form_ = api.FPDFDOC_InitFormFillEnvironment(doc->document_, &doc->form_info_);
        if (doc->form_ && api.FPDF_GetFormType(doc->document_) == FORMTYPE_NONE) {
            api.FPDFDOC_ExitFormFillEnvironment(doc->form_);
            doc->form_ = nullptr;
        }
        return doc;
    }

    ~LoadedDocument() {
        if (form_) api_.FPDFDOC_ExitFormFillEnvironment(form_);
        if (document_) api_.FPDF_CloseDocument(document_);
        if (fd_ >= 0) ::close(fd_);
    }

    OpenPdf open() const { return OpenPdf{api_, document_, form_}; }

    explicit LoadedDocument(const Pdfium& api) : api_(api) {}
    LoadedDocument(const LoadedDocument&) = delete;
    LoadedDocument& operator=(const LoadedDocument&) = delete;

private:
    // Reads one block in full, or reports a failed read.
    static int read_block(void* param, unsigned long position, unsigned char* buf, unsigned long size) {
        auto* self = static_cast<LoadedDocument*>(param);
        unsigned long done = 0;
        while (done < size) {
            ssize_t n = ::pread(self->fd_, buf + done, size - done, static_cast<off_t>(position + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return 0;
            done += static_cast<unsigned long>(n);
        }
        return 1;
    }

    const Pdfium& api_;
    int fd_ = -1;
    FPDF_FILEACCESS access_{};
    FPDF_FORMFILLINFO form_info_{};
    FPDF_DOCUMENT document_ = nullptr;
    FPDF_FORMHANDLE form_ = nullptr;
};

// A cached document. The walk that finds it unloaded loads it, under its lock; one
// left out of the cache while in use lives until its walk ends.
struct OpenDocument {
    explicit OpenDocument(DocumentKey k) : key(std::move(k)) {}
    const DocumentKey key;
    std::mutex mutex;  // held by the walk using the document
    std::unique_ptr<LoadedDocument> document;
};

struct OpenCache {
    std::mutex mutex;  // guards the list only; never held while the engine works
    std::list<std::shared_ptr<OpenDocument>> entries;  // least recently used first
};

constexpr std::size_t CAPACITY = 4;

// Created once and never destroyed: job threads may still use it at exit.
union ImmortalCache {
    OpenCache value;
    ImmortalCache() : value() {}
    ~ImmortalCache() {}
};

OpenCache& OPEN() {
    static ImmortalCache holder;
    return holder.value;
}

}  // namespace

namespace {

// The cache entry of `key`, made (unloaded) when there is none; it becomes the most
// recently used.
std::shared_ptr<OpenDocument> entry_of(DocumentKey key) {
    OpenCache& cache = OPEN();
    std::lock_guard lock(cache.mutex);
    auto it = std::find_if(cache.entries.begin(), cache.entries.end(),
                           [&](const std::shared_ptr<OpenDocument>& e) { return e->key == key; });
    if (it == cache.entries.end()) {
        cache.entries.push_back(std::make_shared<OpenDocument>(std::move(key)));
    } else {
        cache.entries.splice(cache.entries.end(), cache.entries, it);
    }
    return cache.entries.back();
}

// Once `entry` has loaded: the entries of its file under other keys (the file changed,
// another password) are stale, and the least recently used go past the capacity.
void settle(const std::shared_ptr<OpenDocument>& entry) {
    OpenCache& cache = OPEN();
    std::lock_guard lock(cache.mutex);
    std::erase_if(cache.entries, [&](const std::shared_ptr<OpenDocument>& e) {
        return e != entry && same_path(e->key.path, entry->key.path);
    });
    while (cache.entries.size() > CAPACITY && cache.entries.front() != entry) cache.entries.pop_front();
}

// A failed load leaves the entry out; an older entry of the file stays.
void forget(const std::shared_ptr<OpenDocument>& entry) {
    OpenCache& cache = OPEN();
    std::lock_guard lock(cache.mutex);
    cache.entries.remove(entry);
}

}  // namespace

Result<void> PdfEngine::walk(const std::filesystem::path& path, const std::optional<std::string>& password,
                             const Walker& work) {
    auto key = DocumentKey::of(path, password);
    if (!key) return std::unexpected(std::move(key.error()));
    const Pdfium* api = PDFIUM.get();
    if (!api) return fail(CoreError::pdf("pdfium is not initialised"));

    const std::shared_ptr<OpenDocument> entry = entry_of(std::move(*key));
    std::lock_guard lock(entry->mutex);
    if (!entry->document) {
        auto loaded = LoadedDocument::load(*api, entry->key);
        if (!loaded) {
            forget(entry);
            return fail(pdf_error(loaded.error()));
        }
        entry->document = std::move(*loaded);
        settle(entry);
    }
    auto done = work(entry->document->open());
    if (!done) return fail(pdf_error(done.error()));
    return {};
}

Result<PdfDocument> PdfEngine::open(const std::filesystem::path& path,
                                    const std::optional<std::string>& password) const {
    PdfDocument doc{path, password, 0};
    auto pages = with_file(doc, [](const OpenPdf& pdf) -> EngineResult<int> {
        return pdf.api.FPDF_GetPageCount(pdf.document);
    });
    if (!pages) return std::unexpected(std::move(pages.error()));
    // Counts beyond the supported range stay at its top rather than wrapping.
    doc.pages = static_cast<std::uint16_t>(std::clamp(*pages, 0, 65535));
    return doc;
}

std::vector<std::filesystem::path> cached_documents() {
    OpenCache& cache = OPEN();
    std::lock_guard lock(cache.mutex);
    std::vector<std::filesystem::path> out;
    for (const auto& e : cache.entries) out.push_back(e->key.path);
    return out;
}

void forget_documents_at(const std::filesystem::path& path) {
    OpenCache& cache = OPEN();
    std::lock_guard lock(cache.mutex);
    std::erase_if(cache.entries, [&](const std::shared_ptr<OpenDocument>& e) { return same_path(e->key.path, path); });
}

}  // namespace kavrin_core::pdf
