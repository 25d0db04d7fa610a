/*
 * Serialises numbered PDF objects and ends the file with a cross-reference stream. Objects wait in
 * memory until write_ready puts out the unbroken run of filled ones, noting where each starts, so
 * the count of offsets is also the count of objects written. A caller may open the file early and
 * call write_ready as it goes, or leave it all to save. Bytes go through File, which counts them,
 * and BufferedFile, which gathers them for the descriptor.
 */
#include "core/ocr/pdf_writer.h"

#include "core/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <zlib.h>

namespace kavrin_core::ocr {

namespace pdf_syntax {

// Nothing is escaped, so `n` must hold only characters that a PDF name takes as they are.
std::string name(std::string_view n) { return fmt::format("/{}", n); }
std::string ref(std::uint32_t id) { return fmt::format("{} 0 R", id); }

// Parentheses and backslashes get a backslash before them: a(b) becomes (a\(b\)).
std::string literal(std::string_view text) {
    std::string out = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

std::string real(float v) {
    std::string s = fmt::format("{:.4f}", v);
    while (s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    return s;
}

std::string array(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ' ';
        out += items[i];
    }
    return out + "]";
}

}  // namespace pdf_syntax

PdfDict& PdfDict::set(std::string_view key, std::string value) {
    for (auto& [k, v] : entries_)
        if (k == key) {
            v = std::move(value);
            return *this;
        }
    entries_.emplace_back(std::string(key), std::move(value));
    return *this;
}

bool PdfDict::has(std::string_view key) const {
    for (const auto& entry : entries_)
        if (entry.first == key) return true;
    return false;
}

std::string PdfDict::write() const {
    std::string out = "<<";
    for (const auto& [k, v] : entries_) out += fmt::format(" /{} {}", k, v);
    return out + " >>";
}

namespace {

// Writes through one 8 KiB buffer; the first failure is kept in errno.
class BufferedFile {
public:
    explicit BufferedFile(int fd) : fd_(fd) {}
    // True means the bytes are taken into the buffer, not that they are on disk; a write happens
    // only when the buffer is full and more is to come.
    bool put(std::string_view bytes) {
        while (!bytes.empty()) {
            if (used_ == BUFFER && !flush()) return false;
            std::size_t n = std::min(bytes.size(), BUFFER - used_);
            std::memcpy(buffer_ + used_, bytes.data(), n);
            used_ += n;
            bytes.remove_prefix(n);
        }
        return true;
    }
    bool flush() {
        const char* at = buffer_;
        while (used_ > 0) {
            // write may take only part of the bytes, so the loop goes on from where it stopped,
            // and a call interrupted by a signal is repeated.
            ssize_t n = ::write(fd_, at, used_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            at += n;
            used_ -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    static constexpr std::size_t BUFFER = 8192;
    int fd_;
    char buffer_[BUFFER];
    std::size_t used_ = 0;
};

// The comment's four bytes above 127 mark the file as binary for tools that would otherwise treat
// it as text.
constexpr std::string_view HEADER = "%PDF-1.7\n%\xBB\xAD\xC0\xDE\n";

}  // namespace

// The open file: its descriptor (closed here unless `close` did), the buffer before it,
// and how many bytes have gone into it.
struct PdfWriter::File {
    std::filesystem::path path;
    int fd = -1;
    BufferedFile out{-1};
    // Counts buffered bytes too, so it is the file offset of the next byte put, whether or not a
    // flush has happened.
    std::uint64_t at = 0;

    File(std::filesystem::path p, int descriptor) : path(std::move(p)), fd(descriptor), out(descriptor) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // Closes without flushing: bytes still buffered are lost unless `flush` or `close` ran first.
    ~File() {
        if (fd >= 0) ::close(fd);
    }
    Result<void> put(std::string_view bytes) {
        if (!out.put(bytes)) return fail(CoreError::io_errno(path, errno));
        at += bytes.size();
        return {};
    }
    // The dictionary must already carry the /Length of its stream; the line break before endstream
    // is not part of that length.
    Result<void> put_object(std::uint32_t id, const PdfObject& object) {
        KV_CHECK(put(fmt::format("{} 0 obj\n{}\n", id, object.dict.write())));
        if (!object.stream) return put("endobj\n");
        KV_CHECK(put("stream\n"));
        KV_CHECK(put(*object.stream));
        return put("\nendstream\nendobj\n");
    }
    Result<void> flush() {
        if (!out.flush()) return fail(CoreError::io_errno(path, errno));
        return {};
    }
    Result<void> close() {
        const bool flushed = out.flush();
        // Kept now because ::close may overwrite errno. The descriptor is then marked gone even if
        // closing failed, so the destructor does not close it again.
        const int err = errno;
        const bool closed = ::close(fd) == 0;
        fd = -1;
        if (!flushed) return fail(CoreError::io_errno(path, err));
        if (!closed) return fail(CoreError::io_errno(path, errno));
        return {};
    }
};

// Defaulted here, where File is complete, as destroying a unique_ptr to it requires.
PdfWriter::PdfWriter() = default;
PdfWriter::PdfWriter(PdfWriter&&) noexcept = default;
PdfWriter& PdfWriter::operator=(PdfWriter&&) noexcept = default;
PdfWriter::~PdfWriter() = default;

// The empty slot holds back write_ready at this number until `set` fills it.
std::uint32_t PdfWriter::reserve() {
    objects_.emplace_back();
    return last_id();
}

std::uint32_t PdfWriter::add(PdfObject object) {
    objects_.emplace_back(std::move(object));
    return last_id();
}

// Numbers start at 1; one never handed out makes at() throw. The object must be set before its
// number is written.
void PdfWriter::set(std::uint32_t id, PdfObject object) { objects_.at(id - 1) = std::move(object); }

Result<void> PdfWriter::open(const std::filesystem::path& path) {
    // Made afresh, never through a link someone left at the name.
    file_ = std::make_unique<File>(path, KV_TRY(file_io::create(path)).release());
    return file_->put(HEADER);
}

// Does nothing before `open`. With 1, 2 and 4 filled and 3 only reserved, it writes 1 and 2; 4
// waits until 3 is set.
Result<void> PdfWriter::write_ready() {
    if (!file_) return {};
    while (offsets_.size() < objects_.size() && objects_[offsets_.size()]) {
        const std::uint32_t id = static_cast<std::uint32_t>(offsets_.size() + 1);
        // Noted before the object is written, since the entry must point at its first byte.
        offsets_.push_back(file_->at);
        KV_CHECK(file_->put_object(id, *objects_[id - 1]));
        objects_[id - 1].reset();
    }
    return file_->flush();
}

Result<void> PdfWriter::save(const std::filesystem::path& path, PdfDict trailer) {
    // Once a file is open, `path` is not used.
    if (!file_) KV_CHECK(open(path));
    // A reserved number never filled is written as an empty dictionary.
    for (std::size_t i = 0; i < objects_.size(); ++i)
        if (i >= offsets_.size() && !objects_[i]) objects_[i] = PdfObject{};
    KV_CHECK(write_ready());
    // The cross-reference stream takes the next number and lists itself.
    const std::uint32_t xref_id = last_id() + 1, size = xref_id + 1;
    const std::uint64_t at = file_->at;
    // Offsets only grow and this is the last one, so checking it alone covers the narrowing of
    // every offset below.
    if (at > std::numeric_limits<std::uint32_t>::max())
        return fail(CoreError::pdf(fmt::format("the document would be {} bytes, past the 4 GiB a cross-reference entry can point to", at)));
    std::string entries;
    entries.reserve(7 * static_cast<std::size_t>(size));
    auto entry = [&](std::uint8_t type, std::uint32_t field2, std::uint16_t field3) {
        entries += static_cast<char>(type);
        // High byte first, as the format requires: offset 0x00012345 goes out as 00 01 23 45. Each
        // entry is 1 + 4 + 2 bytes, matching /W.
        for (int shift = 24; shift >= 0; shift -= 8) entries += static_cast<char>(field2 >> shift);
        entries += static_cast<char>(field3 >> 8);
        entries += static_cast<char>(field3);
    };
    // Object 0 is the head of the free list, by convention with generation 65535.
    entry(0, 0, 0xFFFF);
    for (std::uint64_t offset : offsets_) entry(1, static_cast<std::uint32_t>(offset), 0);
    entry(1, static_cast<std::uint32_t>(at), 0);
    trailer.set("Type", pdf_syntax::name("XRef"));
    trailer.set("Size", std::to_string(size));
    trailer.set("W", "[1 4 2]");
    trailer.set("Index", fmt::format("[0 {}]", size));
    trailer.set("Length", std::to_string(entries.size()));
    KV_CHECK(file_->put_object(xref_id, PdfObject{std::move(trailer), std::move(entries)}));
    KV_CHECK(file_->put(fmt::format("startxref\n{}\n%%EOF", at)));
    std::unique_ptr<File> file = std::move(file_);
    return file->close();
}

std::expected<PdfObject, PdfWriteError> compressed_stream(PdfDict dict, std::string bytes) {
    dict.set("Length", std::to_string(bytes.size()));
    // Bytes that already have a filter, such as JPEG data, are stored as they come.
    if (dict.has("Filter")) return PdfObject{std::move(dict), std::move(bytes)};
    // The worst-case size, so compress2 cannot run out of room; it then sets packed_size to what
    // it really used.
    uLongf packed_size = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(packed_size, '\0');
    int rc = compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                       reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 9);
    if (rc != Z_OK) return std::unexpected(PdfWriteError(fmt::format("zlib compression failed: {}", zError(rc))));
    packed.resize(packed_size);
    // 1000 bytes packed to 980 are stored compressed (999 < 1000); packed to 981 they stay plain.
    if (packed.size() + 19 < bytes.size()) {
        dict.set("Length", std::to_string(packed.size()));
        dict.set("Filter", pdf_syntax::name("FlateDecode"));
        return PdfObject{std::move(dict), std::move(packed)};
    }
    return PdfObject{std::move(dict), std::move(bytes)};
}

}  // namespace kavrin_core::ocr
