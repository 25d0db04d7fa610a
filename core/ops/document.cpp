#include "core/ops/document.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>
#include <zlib.h>

#include "core/atomic_file.h"
#include "core/file_io.h"
#include "core/ops/file_source.h"
#include "core/ops/outline_update.h"

namespace kavrin_core::ops {

namespace {

constexpr std::size_t kWriteBuffer = 8192;
constexpr std::size_t kCopyChunk = 1 << 20;
constexpr int kMaxInheritDepth = 128;

CoreError password_protected(const std::filesystem::path& path) {
    return CoreError::pdf_fault(PdfFault::Locked, path, fmt::format("{} is password protected", path.string()));
}

// Whether the encryption dictionary of an RC4 file (/V 2 or 3) lacks a key length of
// 40 to 128 bits in whole bytes: such a file is damaged, not locked.
bool broken_key_length(QPDF& pdf) {
    try {
        QPDFObjectHandle encrypt = pdf.getTrailer().getKey("/Encrypt");
        if (!encrypt.isDictionary()) return false;
        QPDFObjectHandle version = encrypt.getKey("/V");
        if (!version.isInteger() || (version.getIntValue() != 2 && version.getIntValue() != 3)) return false;
        QPDFObjectHandle length = encrypt.getKey("/Length");
        if (!length.isInteger()) return true;
        const long long bits = length.getIntValue();
        return bits < 40 || bits > 128 || bits % 8 != 0;
    } catch (const std::exception&) {
        return true;
    }
}

// The part file open for writing; removed unless committed.
class PartFile {
public:
    // `path` is the file to replace as the user named it.
    PartFile(const std::filesystem::path& path, Flush flush) : path_(path), flush_(flush) {}
    ~PartFile() {
        if (file_) std::fclose(file_);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    Result<FILE*> open() {
        part_.emplace(KV_TRY(atomic_file::PartFile::begin(path_)));
        sink_.fd = ::dup(part_->fd());
        if (sink_.fd < 0) return fail(CoreError::io_errno(path_, errno));
        // Read as well: an appended section reads back the trailer just written.
        file_ = ::fopencookie(&sink_, "w+b", {sink_read, sink_write, sink_seek, sink_close});
        if (!file_) {
            ::close(sink_.fd);
            return fail(CoreError::io_errno(path_, errno));
        }
        std::setvbuf(file_, nullptr, _IOFBF, kWriteBuffer);
        return file_;
    }
    // Flushes and closes the stream; the errno of the step that failed (the first
    // refused write first), 0 on success.
    int finish() {
        FILE* f = std::exchange(file_, nullptr);
        const int flushed = std::fflush(f) == 0 ? 0 : errno;
        const int closed = std::fclose(f) == 0 ? 0 : errno;
        if (sink_.error) return sink_.error;
        return flushed ? flushed : closed;
    }
    // The errno of the first write the file system refused, 0 while none was.
    int write_error() const { return sink_.error; }
    // The part's own descriptor (the stream has none to give).
    int fd() const { return part_->fd(); }
    // Syncs the finished part and renames it onto the target.
    Result<void> commit() { return part_->commit(flush_ == Flush::Now); }
    const std::filesystem::path& part() const { return part_->path(); }
    const std::filesystem::path& target() const { return path_; }
    // The part's descriptor when it is to be synced before the rename, else -1.
    int sync_fd() const { return flush_ == Flush::Now ? part_->fd() : -1; }

private:
    // The stream writes through here so that a refused write keeps its errno: qpdf
    // ignores a failed flush, and the stream forgets the failure with its buffer.
    struct Sink {
        int fd = -1;
        int error = 0;
    };
    static ssize_t sink_read(void* cookie, char* buffer, std::size_t size) {
        const auto* sink = static_cast<const Sink*>(cookie);
        for (;;) {
            const ssize_t n = ::read(sink->fd, buffer, size);
            if (n >= 0 || errno != EINTR) return n;
        }
    }
    static ssize_t sink_write(void* cookie, const char* buffer, std::size_t size) {
        auto* sink = static_cast<Sink*>(cookie);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(sink->fd, buffer + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (!sink->error) sink->error = n < 0 ? errno : EIO;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    static int sink_seek(void* cookie, off64_t* offset, int whence) {
        const off64_t at = ::lseek64(static_cast<const Sink*>(cookie)->fd, *offset, whence);
        if (at < 0) return -1;
        *offset = at;
        return 0;
    }
    static int sink_close(void* cookie) { return ::close(static_cast<const Sink*>(cookie)->fd); }

    std::filesystem::path path_;
    Flush flush_;
    std::optional<atomic_file::PartFile> part_;
    Sink sink_;
    FILE* file_ = nullptr;
};

// Puts a file on disk on a thread of its own, so a caller can check the file meanwhile.
// The first error counts: after a failed fsync a second one may report success for
// pages that never reached the disk.
class EarlySync {
public:
    explicit EarlySync(int fd) {
        if (fd < 0) return;
        try {
            thread_ = std::thread([this, fd] { error_ = ::fsync(fd) == 0 ? 0 : errno; });
        } catch (const std::system_error&) {
            error_ = ::fsync(fd) == 0 ? 0 : errno;  // no thread to be had: synced here
        }
    }
    ~EarlySync() { wait(); }
    EarlySync(const EarlySync&) = delete;
    EarlySync& operator=(const EarlySync&) = delete;
    // The errno of the sync, 0 on success or without one.
    int wait() {
        if (thread_.joinable()) thread_.join();
        return error_;
    }

private:
    std::thread thread_;
    int error_ = 0;
};

// Finishes the part, checks it and puts it in the target's place; `failed` words an
// errno of the file system. The part goes to disk while it is being checked.
template <class Check, class Words>
Result<void> publish(PartFile& part, Check&& check, Words&& failed) {
    if (int err = part.finish()) return fail(failed(err));
    EarlySync sync(part.sync_fd());
    KV_CHECK(check(part.part()));
    if (int err = sync.wait()) return fail(CoreError::io_errno(part.target(), err));
    return part.commit();
}

CoreError damaged(const std::filesystem::path& shown, std::string_view why) {
    return CoreError::pdf_fault(PdfFault::WrittenDamaged, shown,
                                fmt::format("{}: the written file is damaged and was not kept ({})", shown.string(), why));
}

// The file mapped for reading; empty when it cannot be.
class Mapped {
public:
    explicit Mapped(const std::filesystem::path& path) {
        const file_io::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid()) {
            error_ = errno;
            return;
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) {
            error_ = errno;
            return;
        }
        size_ = static_cast<std::size_t>(st.st_size);
        if (size_ == 0) return;
        void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
        if (mapped == MAP_FAILED) {
            error_ = errno;
            size_ = 0;
            return;
        }
        data_ = static_cast<const char*>(mapped);
    }
    ~Mapped() {
        if (data_) ::munmap(const_cast<char*>(data_), size_);
    }
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
    int error() const { return error_; }
    std::string_view bytes() const { return {data_ ? data_ : "", size_}; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    int error_ = 0;
};

// Whether the bytes end as every file qpdf writes does; a file cut short lacks it
// even when qpdf could piece the rest together.
bool ends_whole(std::string_view bytes) {
    while (!bytes.empty() && std::isspace(static_cast<unsigned char>(bytes.back()))) bytes.remove_suffix(1);
    return bytes.ends_with("%%EOF");
}

std::size_t pages_in(Document& document) {
    try {
        return document.pdf->getAllPages().size();
    } catch (const std::exception&) {
        return 0;
    }
}

// An update section written after the document: where it starts and its bytes.
struct WrittenUpdate {
    std::uint64_t base = 0;
    std::string bytes;
};

// Writes the outline's update section after what `writer` put in `file`.
Result<WrittenUpdate> append_update(FILE* file, int fd, QPDFWriter& writer, const AppendedOutline& outline,
                                    const std::filesystem::path& path) {
    const auto io_failed = [&] { return CoreError::io_errno(path, errno); };
    if (std::fflush(file) != 0) return fail(io_failed());
    const long end = std::ftell(file);
    if (end < 0) return fail(io_failed());
    const auto size = static_cast<std::uint64_t>(end);
    std::string tail(static_cast<std::size_t>(std::min<std::uint64_t>(size, 4096)), '\0');
    if (::pread(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) !=
        static_cast<ssize_t>(tail.size()))
        return fail(io_failed());
    std::string update = KV_TRY(outline_update(writer, outline, tail, size));
    if (std::fwrite(update.data(), 1, update.size(), file) != update.size()) return fail(io_failed());
    return WrittenUpdate{size, std::move(update)};
}

}  // namespace

namespace {

// The bytes of a file just written, mapped (qpdf's many small seeks and reads through
// a file would cost more than the check itself), refused when empty or cut short.
Result<std::string_view> written_bytes(const Mapped& mapped, const std::filesystem::path& shown) {
    if (mapped.error()) return fail(CoreError::io_errno(shown, mapped.error()));
    const std::string_view bytes = mapped.bytes();
    if (bytes.empty())
        return fail(CoreError::pdf_fault(PdfFault::WrittenDamaged, shown,
                                         fmt::format("{}: the written file is empty", shown.string())));
    if (!ends_whole(bytes)) return fail(damaged(shown, "it ends before the end of the file"));
    return bytes;
}

// Whether qpdf opens `bytes` and finds `pages` pages.
Result<void> check_document(std::string_view bytes, std::size_t pages, const std::filesystem::path& shown) {
    // Warnings do not count: qpdf repairs them, and most come with the input.
    std::size_t found = 0;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("", bytes.data(), bytes.size(), nullptr);
        found = pdf.getAllPages().size();
    } catch (const std::exception& e) {
        return fail(damaged(shown, e.what()));
    }
    if (found != pages) return fail(damaged(shown, fmt::format("{} pages instead of {}", found, pages)));
    return {};
}

}  // namespace

Result<void> check_written(const std::filesystem::path& file, std::size_t pages, const std::filesystem::path& shown) {
    const Mapped mapped(file);
    const std::string_view bytes = KV_TRY(written_bytes(mapped, shown));
    return check_document(bytes, pages, shown);
}

Result<void> check_written_update(const std::filesystem::path& file, std::size_t pages, std::uint64_t base,
                                  std::string_view update, const std::filesystem::path& shown) {
    const Mapped mapped(file);
    const std::string_view bytes = KV_TRY(written_bytes(mapped, shown));
    if (base > bytes.size() || bytes.substr(static_cast<std::size_t>(base)) != update)
        return fail(damaged(shown, "its update section differs from what was written"));
    if (auto why = broken_update(bytes, base)) return fail(damaged(shown, *why));
    const std::string_view document = bytes.substr(0, static_cast<std::size_t>(base));
    if (!ends_whole(document)) return fail(damaged(shown, "the document ends before its update section"));
    // The update holds no page: qpdf reads the document before it, and spares itself the
    // table of every item.
    return check_document(document, pages, shown);
}

Result<void> check_copy_of(const std::filesystem::path& file, int source, std::uint64_t size,
                           const std::filesystem::path& shown) {
    // Read side by side in pieces: neither file is held whole.
    const file_io::Fd written(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!written.valid()) return fail(CoreError::io_errno(shown, errno));
    struct stat st {};
    if (::fstat(written.get(), &st) != 0) return fail(CoreError::io_errno(shown, errno));
    if (static_cast<std::uint64_t>(st.st_size) != size) return fail(damaged(shown, "it differs from what was written"));
    std::string ours(kCopyChunk, '\0'), theirs(kCopyChunk, '\0');
    const auto read_at = [](int fd, std::string& into, std::size_t want, std::uint64_t at) {
        std::size_t got = 0;
        while (got < want) {
            const ssize_t n = ::pread(fd, into.data() + got, want - got, static_cast<off_t>(at + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    };
    for (std::uint64_t done = 0; done < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, size - done));
        if (!read_at(source, ours, want, done)) return fail(CoreError::io_errno(shown, errno ? errno : EIO));
        if (!read_at(written.get(), theirs, want, done) || std::memcmp(ours.data(), theirs.data(), want) != 0)
            return fail(damaged(shown, "it differs from what was written"));
        done += want;
    }
    return {};
}

Result<void> check_copy(const std::filesystem::path& file, std::string_view bytes, const std::filesystem::path& shown) {
    // A copy is judged by holding exactly what it was given.
    const Mapped mapped(file);
    if (mapped.error()) return fail(CoreError::io_errno(shown, mapped.error()));
    if (mapped.bytes() != bytes) return fail(damaged(shown, "it differs from what was written"));
    return {};
}

Result<Document> load(const std::filesystem::path& path) {
    auto bytes = KV_TRY(file_io::read_file(path));
    return parse(std::make_shared<const std::string>(std::move(bytes)), path);
}

namespace {

// Parses the document `process` hands qpdf and refuses what the tools must not change.
template <class Process>
Result<Document> opened(Document document, const std::filesystem::path& path, Process&& process) {
    try {
        document.pdf->setSuppressWarnings(true);
        process(*document.pdf);
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password) return fail(password_protected(path));
        return fail(CoreError::pdf_fault(PdfFault::Damaged, path, fmt::format("{}: {}", path.string(), e.what())));
    } catch (const std::exception& e) {
        return fail(CoreError::pdf_fault(PdfFault::Damaged, path, fmt::format("{}: {}", path.string(), e.what())));
    }
    if (document.pdf->isEncrypted()) {
        if (broken_key_length(*document.pdf))
            return fail(CoreError::pdf_fault(
                PdfFault::Damaged, path,
                fmt::format("{}: the encryption dictionary gives no usable key length", path.string())));
        return fail(password_protected(path));
    }
    return document;
}

}  // namespace

Result<Document> parse(std::shared_ptr<const std::string> bytes, const std::filesystem::path& path) {
    Document document{std::move(bytes), std::make_unique<QPDF>()};
    const std::string* held = document.bytes.get();
    // No description: the messages name the file themselves.
    return opened(std::move(document), path,
                  [&](QPDF& pdf) { pdf.processMemoryFile("", held->data(), held->size(), nullptr); });
}

Result<Document> load_streamed(const std::filesystem::path& path) {
    file_io::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return fail(CoreError::io_errno(path, errno));
    return load_streamed(std::move(fd), path);
}

Result<Document> load_streamed(file_io::Fd fd, const std::filesystem::path& path) {
    Document document{std::make_shared<const std::string>(), std::make_unique<QPDF>()};
    // qpdf owns the file from here and closes it with the document. No name: the
    // messages name the file themselves.
    return opened(std::move(document), path,
                  [&](QPDF& pdf) { pdf.processInputSource(file_source(std::move(fd), ""), nullptr); });
}

void configure_writer(QPDFWriter& writer, Layout layout) {
    // Stream data goes out exactly as it is held: compression is our own pass.
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    if (layout == Layout::ObjectStreams) {
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setMinimumPDFVersion("1.5");
    }
}

namespace {

// Writes the document into the open part; the outline's update section, when there
// is one, as written.
Result<std::optional<WrittenUpdate>> write_document(Document& document, PartFile& part, FILE* file,
                                                    const std::filesystem::path& path, Layout layout,
                                                    const AppendedOutline* outline) {
    std::optional<WrittenUpdate> update;
    try {
        QPDFWriter writer(*document.pdf);
        writer.setOutputFile(path.c_str(), file, false);
        configure_writer(writer, layout);
        if (outline) writer.setObjectStreamMode(qpdf_o_disable);
        writer.write();
        if (outline) update = KV_TRY(append_update(file, part.fd(), writer, *outline, path));
    } catch (const QPDFSystemError& e) {
        // The disk refused the bytes (full, gone): the file system's own error.
        return fail(CoreError::io_errno(path, e.getErrno()));
    } catch (const std::exception& e) {
        if (int err = part.write_error()) return fail(CoreError::io_errno(path, err));
        // The writer reads the input's objects as it goes: what it cannot read is damaged.
        return fail(CoreError::pdf_fault(PdfFault::Damaged, {}, fmt::format("{}: {}", path.string(), e.what())));
    }
    // A refused write the writer let pass (it ignores a failed flush).
    if (int err = part.write_error()) return fail(CoreError::io_errno(path, err));
    return update;
}

// Frees the document's objects: a caller done with it spares the check a second
// parse beside them, which for a file of many objects doubles the peak.
void release(Document& document) {
    document.pdf.reset();
    document.bytes.reset();
}

Result<void> save_document(Document& document, const std::filesystem::path& path, Layout layout, Flush flush,
                           const AppendedOutline* outline, bool spend) {
    PartFile part(path, flush);
    FILE* file = KV_TRY(part.open());
    const std::optional<WrittenUpdate> update = KV_TRY(write_document(document, part, file, path, layout, outline));
    const std::size_t pages = pages_in(document);
    if (spend) release(document);
    return publish(
        part,
        [&](const std::filesystem::path& written) {
            if (update) return check_written_update(written, pages, update->base, update->bytes, path);
            return check_written(written, pages, path);
        },
        [&](int err) { return CoreError::io_errno(path, err); });
}

}  // namespace

Result<void> save(Document& document, const std::filesystem::path& path, Layout layout, Flush flush,
                  const AppendedOutline* outline) {
    return save_document(document, path, layout, flush, outline, false);
}

Result<void> save(Document&& document, const std::filesystem::path& path, Layout layout, Flush flush,
                  const AppendedOutline* outline) {
    return save_document(document, path, layout, flush, outline, true);
}

Result<std::optional<std::uint64_t>> save_if_smaller(Document&& document, const std::filesystem::path& path,
                                                     Layout layout, std::uint64_t limit) {
    PartFile part(path, Flush::Now);
    FILE* file = KV_TRY(part.open());
    KV_CHECK(write_document(document, part, file, path, layout, nullptr));
    if (std::fflush(file) != 0) return fail(CoreError::io_errno(path, part.write_error() ? part.write_error() : errno));
    struct stat st {};
    if (::fstat(part.fd(), &st) != 0) return fail(CoreError::io_errno(path, errno));
    const auto written = static_cast<std::uint64_t>(st.st_size);
    if (written >= limit) return std::optional<std::uint64_t>();  // the part goes with `part`
    const std::size_t pages = pages_in(document);
    release(document);
    KV_CHECK(publish(
        part, [&](const std::filesystem::path& at) { return check_written(at, pages, path); },
        [&](int err) { return CoreError::io_errno(path, err); }));
    return std::optional<std::uint64_t>(written);
}

Result<void> save_copy(int source, std::uint64_t size, const std::filesystem::path& path) {
    PartFile part(path, Flush::Now);
    FILE* file = KV_TRY(part.open());
    std::string buffer(kCopyChunk, '\0');
    for (std::uint64_t done = 0; done < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
        const ssize_t got = ::pread(source, buffer.data(), want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(CoreError::io_errno(path, errno));
        if (got == 0) return fail(CoreError::io(path, "the file to copy ended early"));
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), file) != static_cast<std::size_t>(got))
            return fail(CoreError::io_errno(path, errno));
        done += static_cast<std::uint64_t>(got);
    }
    return publish(
        part, [&](const std::filesystem::path& written) { return check_copy_of(written, source, size, path); },
        [&](int err) { return CoreError::io_errno(path, err); });
}

Result<void> save_bytes(std::string_view bytes, const std::filesystem::path& path, std::optional<std::size_t> pages) {
    PartFile part(path, Flush::Now);
    FILE* file = KV_TRY(part.open());
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return fail(CoreError::io_errno(path, errno));
    const auto check = [&](const std::filesystem::path& written) -> Result<void> {
        if (pages) return check_written(written, *pages, path);
        return check_copy(written, bytes, path);
    };
    return publish(part, check, [&](int err) { return CoreError::io_errno(path, err); });
}

Result<void> sync_folder(const std::filesystem::path& folder) {
    const file_io::Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return fail(CoreError::io_errno(folder, errno));
    if (::syncfs(fd.get()) != 0) return fail(CoreError::io_errno(folder, errno));
    return {};
}

std::vector<ObjectId> page_list(Document& document) {
    std::vector<ObjectId> ids;
    for (const QPDFObjectHandle& page : document.pdf->getAllPages()) ids.push_back(page.getObjGen());
    return ids;
}

Result<std::vector<ObjectId>> tool_pages(Document& document) {
    std::vector<ObjectId> pages = KV_TRY(checked_pages(document));
    if (pages.empty()) return fail(no_pages());
    return pages;
}

Result<std::vector<ObjectId>> checked_pages(Document& document) {
    return guarded([&]() -> Result<std::vector<ObjectId>> {
        std::vector<ObjectId> pages = page_list(document);
        for (const ObjectId& id : pages)
            if (!document.pdf->getObject(id).isDictionary())
                return fail(CoreError::pdf_fault(PdfFault::Damaged, {},
                                                fmt::format("page object {} is not a dictionary", id.unparse(' '))));
        return pages;
    });
}

bool page_tree_node(QPDFObjectHandle value) {
    return value.isDictionary() && (value.isPageObject() || value.isPagesObject());
}

namespace {

// Cuts the field chain above `node` where it reaches into the page tree. A chain
// deeper than any real form, or one that loops, is left as it is past that point.
void cut_page_tree_parent(QPDFObjectHandle node) {
    std::set<QPDFObjGen> seen;
    for (int depth = 0; depth < 64 && node.isDictionary(); ++depth) {
        QPDFObjectHandle parent = node.getKey("/Parent");
        if (!parent.isDictionary()) return;
        if (page_tree_node(parent)) {
            node.removeKey("/Parent");
            return;
        }
        if (parent.isIndirect() && !seen.insert(parent.getObjGen()).second) return;
        node = parent;
    }
}

// Takes the page-tree nodes out of an array of annotations or fields, and cuts the
// chains of the others where they reach into the page tree.
void keep_copyable_items(QPDFObjectHandle items) {
    if (!items.isArray()) return;
    for (int i = items.getArrayNItems() - 1; i >= 0; --i) {
        QPDFObjectHandle item = items.getArrayItem(i);
        if (page_tree_node(item))
            items.eraseItem(i);
        else
            cut_page_tree_parent(item);
    }
}

}  // namespace

Result<void> keep_copyable_annotations(Document& document, std::span<const ObjectId> pages) {
    return guarded([&]() -> Result<void> {
        QPDFObjectHandle form = document.pdf->getRoot().getKey("/AcroForm");
        if (form.isDictionary()) {
            if (page_tree_node(form.getKey("/DR"))) form.removeKey("/DR");
            keep_copyable_items(form.getKey("/Fields"));
        }
        for (const ObjectId& id : pages) keep_copyable_items(document.pdf->getObject(id).getKey("/Annots"));
        return {};
    });
}

CoreError no_pages(const std::filesystem::path& file) {
    return CoreError::pdf_fault(PdfFault::NoPages, file, "the document has no pages");
}

CoreError naming(CoreError error, const std::filesystem::path& file) {
    const auto* pdf = error.get_if<error::Pdf>();
    if (!pdf || pdf->fault == PdfFault::None || pdf->fault == PdfFault::WrittenDamaged || !pdf->file.empty())
        return error;
    return CoreError::pdf_fault(pdf->fault, file, pdf->text);
}

std::optional<QPDFObjectHandle> inherited(Document& document, ObjectId page, std::string_view key) {
    const std::string name(key);
    QPDFObjectHandle node = document.pdf->getObject(page);
    for (int depth = 0; depth < kMaxInheritDepth; ++depth) {
        if (!node.isDictionary()) return std::nullopt;
        if (node.hasKey(name)) return node.getKey(name);
        QPDFObjectHandle parent = node.getKey("/Parent");
        if (!parent.isIndirect()) return std::nullopt;
        node = parent;
    }
    return std::nullopt;
}

void flatten_inherited(Document& document) {
    for (const ObjectId& id : page_list(document)) {
        QPDFObjectHandle page = document.pdf->getObject(id);
        if (!page.isDictionary()) continue;
        for (std::string_view key : kInheritable) {
            const std::string name(key);
            if (page.hasKey(name)) continue;
            auto value = inherited(document, id, key);
            if (!value) continue;
            // A direct value gets a copy of its own: the page may be changed later.
            page.replaceKey(name, value->isIndirect() ? *value : value->shallowCopy());
        }
    }
}

QPDFObjectHandle resolved_dictionary(const std::optional<QPDFObjectHandle>& value) {
    if (!value) return QPDFObjectHandle::newDictionary();
    QPDFObjectHandle object = *value;
    if (object.isDictionary()) return object.shallowCopy();
    return QPDFObjectHandle::newDictionary();
}

std::optional<std::string> deflated(std::string_view raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 9) != Z_OK)
        return std::nullopt;
    if (!(size + 19 < raw.size())) return std::nullopt;
    packed.resize(size);
    return packed;
}

void compress_unfiltered_streams(Document& document) {
    for (QPDFObjectHandle& object : document.pdf->getAllObjects()) {
        try {
            if (!object.isStream() || object.getDict().hasKey("/Filter")) continue;
            std::shared_ptr<Buffer> raw = object.getRawStreamData();
            auto packed = deflated(std::string_view(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()));
            if (!packed) continue;
            object.replaceStreamData(*packed, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
        } catch (const std::exception&) {
            // One unreadable stream stays as it is; the others are still packed.
        }
    }
}

}  // namespace kavrin_core::ops
