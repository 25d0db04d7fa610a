/*
 * Reads an open file by absolute offset and keeps up to 64 KiB of it in memory, so that small
 * parser steps rarely reach the kernel. One logical position drives everything: seeking and
 * stepping back just change that number, and file data is fetched when a read or a line-end search
 * needs it. Both go through the same refill step, which moves the window to the current position.
 */
#include "core/ops/file_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <qpdf/QPDFSystemError.hh>

namespace kavrin_core::ops {

namespace {

constexpr qpdf_offset_t kWindow = 64 << 10;

class QPDF_DLL_CLASS FileSource final : public InputSource {
public:
    FileSource(file_io::Fd fd, std::string name) : fd_(std::move(fd)), name_(std::move(name)) {
        struct stat st {};
        if (::fstat(fd_.get(), &st) != 0) throw QPDFSystemError("stat " + name_, errno);
        // The size is taken once; seeks from the end and the end-of-file test in fill rely on it.
        size_ = st.st_size;
    }

    qpdf_offset_t findAndSkipNextEOL() override {
        // The offset of the next line end; the position goes past every \r and \n there.
        // Without one, the end of the file, as qpdf's input over bytes in memory has it.
        for (;;) {
            if (!fill()) {
                pos_ = size_;
                last_offset = size_;
                return size_;
            }
            const char* from = window_.data() + (pos_ - start_);
            const char* end = window_.data() + window_.size();
            const char* eol = std::find_if(from, end, [](char c) { return c == '\r' || c == '\n'; });
            if (eol == end) {
                // Stepping just past the window makes the next fill load the bytes that follow it.
                pos_ = start_ + static_cast<qpdf_offset_t>(window_.size());
                continue;
            }
            const qpdf_offset_t found = start_ + (eol - window_.data());
            pos_ = found;
            char c = 0;
            while (read(&c, 1) == 1) {
                if (c != '\r' && c != '\n') {
                    // The byte that ended the run is already consumed, so it is given back. With
                    // "ab\r\n\ncd" searched from 0, the result is 2 and the position ends at 5.
                    unreadCh(c);
                    break;
                }
            }
            return found;
        }
    }
    std::string const& getName() const override { return name_; }
    qpdf_offset_t tell() override { return pos_; }
    void seek(qpdf_offset_t offset, int whence) override {
        qpdf_offset_t to = offset;
        if (whence == SEEK_CUR) to += pos_;
        else if (whence == SEEK_END) to += size_;
        // Only a negative target is refused. A position past the end is kept, and a read there
        // returns 0 bytes.
        if (to < 0) throw std::runtime_error(name_ + ": seek before the start of the file");
        pos_ = to;
    }
    void rewind() override { pos_ = 0; }
    size_t read(char* buffer, size_t length) override {
        last_offset = pos_;
        size_t done = 0;
        while (done < length) {
            // This path leaves window_ and start_ alone, so the window still describes its own
            // part of the file. If 150000 bytes are wanted and pread gives 100000, the remaining
            // 50000 come through the window.
            if (length - done >= static_cast<size_t>(kWindow)) {
                // A large read, a stream's data, goes straight to the caller.
                const ssize_t n = ::pread(fd_.get(), buffer + done, length - done, pos_);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) throw QPDFSystemError("read " + name_, errno);
                if (n == 0) break;
                done += static_cast<size_t>(n);
                pos_ += n;
                continue;
            }
            if (!fill()) break;
            const auto offset = static_cast<size_t>(pos_ - start_);
            const size_t take = std::min(length - done, window_.size() - offset);
            std::memcpy(buffer + done, window_.data() + offset, take);
            done += take;
            pos_ += static_cast<qpdf_offset_t>(take);
        }
        return done;
    }
    void unreadCh(char) override {
        // The byte is still in the file, so moving the position back is enough.
        if (pos_ > 0) --pos_;
    }

private:
    // Makes the window hold the byte at the position; false at the end of the file.
    bool fill() {
        if (pos_ >= start_ && pos_ < start_ + static_cast<qpdf_offset_t>(window_.size())) return true;
        if (pos_ >= size_) return false;
        window_.resize(static_cast<size_t>(kWindow));
        for (;;) {
            const ssize_t n = ::pread(fd_.get(), window_.data(), window_.size(), pos_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw QPDFSystemError("read " + name_, errno);
            // A short read shrinks the window to the bytes received, so its size marks how far it
            // is valid.
            window_.resize(static_cast<size_t>(n));
            start_ = pos_;
            return n > 0;
        }
    }

    file_io::Fd fd_;
    std::string name_;
    qpdf_offset_t size_ = 0;
    qpdf_offset_t pos_ = 0;
    qpdf_offset_t start_ = 0;  // the file offset of window_[0]
    std::string window_;
};

}  // namespace

std::shared_ptr<InputSource> file_source(file_io::Fd fd, std::string name) {
    return std::make_shared<FileSource>(std::move(fd), std::move(name));
}

}  // namespace kavrin_core::ops
