/*
 * Reads a file block by block to its end and checks the collected bytes as UTF-8, turning each
 * failure into an error that names the file.
 */
#include "core/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/utf8.h"

namespace kavrin_core::text_file {

Result<std::string> read_utf8(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(CoreError::io_errno(file, errno));
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, since close may overwrite errno.
            int err = errno;
            ::close(fd);
            return fail(CoreError::io_errno(file, err));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // Checked on the whole text because a character can straddle two blocks.
    if (!utf8::valid(text)) return fail(CoreError::io(file, "stream did not contain valid UTF-8"));
    return text;
}

}  // namespace kavrin_core::text_file
