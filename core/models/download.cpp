/*
 * Streams an HTTP body to disk while hashing it, and provides the file steps around such a
 * transfer: staging names, parent folders, the final rename, cleanup and a structural check of
 * language data. A caller downloads to a part path, checks the result there, and commits it only
 * then, so the final name does not receive a partial transfer. Inside a transfer, the head
 * callback opens the file and the data callback limits, hashes, writes and measures each chunk.
 * The callbacks share local state with the code after the send, which turns it into a result or an
 * error.
 */
#include "core/models/download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "core/atomic_file.h"
#include "core/file_io.h"
#include "core/http.h"
#include "core/provenance/digest.h"
#include "core/provenance/provenance.h"

namespace kavrin_core::models {

namespace fs = std::filesystem;

namespace {

// Only a header of tabs and visible ASCII is taken as an ETag.
std::optional<std::string> etag_of(const http::Response& head) {
    auto value = head.header("etag");
    if (!value) return std::nullopt;
    const bool plain = std::all_of(value->begin(), value->end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u <= 0x7E);
    });
    if (!plain) return std::nullopt;
    return provenance::normalize_etag(*value);
}

CoreError too_large(std::string_view url) {
    return CoreError::answer_too_large(fmt::format("the download from {} was larger than expected", url));
}

CoreError empty_answer(std::string_view url) {
    return CoreError::network_fault(error::NetFault::Damaged, fmt::format("empty response from {}", url));
}

Result<Downloaded> fetch_into(std::string_view url, const fs::path& destination, std::string_view name,
                              const job::JobContext& ctx, const DownloadLimits& limits) {
    http::Client client = KV_TRY(http::client(std::nullopt));

    file_io::Fd file;
    provenance::Sha256 sha;
    std::optional<std::string> etag;
    // Set before a callback returns false, except for a refused status or a cancel, which are left
    // to the result of the send.
    std::optional<CoreError> failure;  // why the body reader stopped the transfer
    uint64_t done = 0;

    http::Request request = http::Request::get(std::string(url));
    request.cancel = ctx.cancel;
    request.stall_limit = limits.stall;
    // The file is created only once an acceptable head has arrived, so an error status does not
    // truncate anything already at the destination at this point.
    request.on_head = [&](const http::Response& head) {
        if (head.status >= 400 && head.status <= 599) return false;
        etag = etag_of(head);
        auto created = file_io::create(destination, 0644);
        if (!created) {
            failure = std::move(created.error());
            return false;
        }
        file = std::move(*created);
        return true;
    };
    bool announced = false;
    using Clock = std::chrono::steady_clock;
    // The first window starts before the request is sent, so time spent connecting counts towards
    // the average rate.
    Clock::time_point window_start = Clock::now();
    uint64_t window_done = 0;
    request.on_data = [&](std::string_view chunk, uint64_t total) {
        if (!announced) {
            ctx.report_download(0, total, name);
            announced = true;
        }
        if (ctx.cancel.is_cancelled()) return false;
        // Subtracting keeps the test free of overflow, because done never exceeds the limit. With
        // a limit of 100 and 90 bytes done, a chunk of 11 is refused before any of it is written.
        if (total > limits.max_bytes || chunk.size() > limits.max_bytes - done) {
            failure = too_large(url);
            return false;
        }
        sha.update(chunk);
        if (auto written = file_io::write_all(file, chunk, destination); !written) {
            failure = std::move(written.error());
            return false;
        }
        done += chunk.size();
        // The total is raised to the bytes received, so progress does not pass 100% when the
        // announced total is too small: 0 announced and 4096 received reports 4096 of 4096.
        ctx.report_download(done, std::max(total, done), name);
        const Clock::time_point now = Clock::now();
        // Checked only when a chunk arrives; complete silence is left to the stall limit. The
        // floor is scaled by the time really elapsed: at the default 1024 bytes a second, a
        // 60-second window needs 61440 bytes and one that closes after 90 seconds needs 92160.
        if (now - window_start >= limits.rate_window) {
            const double seconds = std::chrono::duration<double>(now - window_start).count();
            if (static_cast<double>(done - window_done) < static_cast<double>(limits.rate_floor) * seconds) {
                failure = CoreError::network_fault(
                    error::NetFault::TooSlow,
                    fmt::format("the download from {} slowed below {} bytes a second", url, limits.rate_floor));
                return false;
            }
            window_start = now;
            window_done = done;
        }
        return true;
    };

    auto response = client.send(request);
    // The recorded reason goes before whatever the send returned, so the caller learns why the
    // callback stopped the transfer.
    if (failure) return fail(std::move(*failure));
    if (!response) return fail(std::move(response.error()));
    KV_CHECK(http::error_for_status(*response));
    if (!file.valid()) {
        // No body at all: the head was never seen, so nothing was created.
        ctx.report_download(0, 0, name);
        return fail(empty_answer(url));
    }
    KV_CHECK(file.close(destination));
    // A file can have been created by the head and still have received nothing; the caller of this
    // function removes it.
    if (done == 0) return fail(empty_answer(url));
    return Downloaded{provenance::hex_digest(std::move(sha)), std::move(etag), done};
}

}  // namespace

Result<Downloaded> download_file(std::string_view url, const fs::path& destination, std::string_view name,
                                 const job::JobContext& ctx, const DownloadLimits& limits) {
    // A job cancelled beforehand ends here, before any folder is created.
    KV_CHECK(ctx.cancel.check());
    KV_CHECK(create_parent(destination));
    auto result = fetch_into(url, destination, name, ctx, limits);
    if (!result) discard(destination);
    return result;
}

// Appending keeps the original extension and the same folder: "eng.traineddata" becomes
// "eng.traineddata.part". Staged and final file are siblings, which lets the commit be a plain
// rename.
fs::path part_path(const fs::path& path) {
    fs::path out = path;
    out += ".part";
    return out;
}

Result<void> commit(const fs::path& staged, const fs::path& final_path) {
    // A link left in the staged file's place is refused rather than moved into the folder.
    return atomic_file::move(staged, final_path);
}

void discard(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

Result<void> create_parent(const fs::path& path) {
    const fs::path parent = path.parent_path();
    // A bare file name has no parent part and needs no folder.
    if (parent.empty()) return {};
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return fail(CoreError::io(parent, ec));
    return {};
}

void prune_empty(const fs::path& folder, const fs::path& root) {
    std::error_code ec;
    for (fs::path at = folder; !at.empty() && at != root && at != at.parent_path(); at = at.parent_path()) {
        // The link itself is examined, not its target, so a symbolic link to a folder ends the
        // climb and is left alone.
        if (!fs::is_directory(fs::symlink_status(at, ec)) || !fs::is_empty(at, ec) || ec) return;
        if (!fs::remove(at, ec)) return;
    }
}

Result<uint64_t> validate_traineddata(const fs::path& path, const fs::path& shown) {
    const file_io::Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return fail(CoreError::io_errno(path, errno));
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return fail(CoreError::io_errno(path, errno));
    const auto length = static_cast<uint64_t>(st.st_size);

    // Room for the 4-byte count and the largest accepted table, 64 offsets of 8 bytes. Because the
    // count is capped at 64, table reads below stay inside this buffer.
    std::array<unsigned char, 4 + 64 * 8> head{};
    size_t got = 0;
    // A read may return fewer bytes than asked for, so it repeats until the buffer is full or the
    // file ends.
    while (got < head.size()) {
        const ssize_t n = ::read(file.get(), head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(CoreError::io_errno(path, errno));
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    auto invalid = [&](std::string_view reason) {
        const fs::path& named = shown.empty() ? path : shown;
        return fail(CoreError::not_a_model(
            named, fmt::format("{} is not a valid traineddata file: {}", named.string(), reason)));
    };
    if (got < 4) return invalid("file is too small");

    auto read = [&](size_t at, size_t bytes, bool little) {
        uint64_t v = 0;
        for (size_t i = 0; i < bytes; ++i) {
            const uint64_t b = head[at + (little ? bytes - 1 - i : i)];
            v = (v << 8) | b;
        }
        return v;
    };
    bool little = true;
    // The count reveals the byte order. Bytes 18 00 00 00 (hex) read as 24 in little-endian; 00 00
    // 00 18 gives 402653184 that way, fails the range and is read again as big-endian 24. The
    // offsets then use the same order.
    uint64_t count = read(0, 4, true);
    if (count < 1 || count > 64) {
        little = false;
        count = read(0, 4, false);
        if (count < 1 || count > 64) return invalid("missing component table");
    }
    const uint64_t table_end = 4 + 8 * count;
    if (got < table_end) return invalid("truncated component table");
    bool any = false;
    for (uint64_t i = 0; i < count; ++i) {
        const auto offset = static_cast<int64_t>(read(4 + 8 * i, 8, little));
        // An offset of -1 marks a component that is absent. Other negative values fail the
        // comparison with the table end, so the unsigned cast after it only sees non-negative
        // numbers. With 24 components the table ends at 196, the lowest offset accepted.
        if (offset == -1) continue;
        if (offset < static_cast<int64_t>(table_end) || static_cast<uint64_t>(offset) >= length) {
            return invalid("component offsets are out of range");
        }
        any = true;
    }
    // A table whose entries are all absent holds no data and is refused as well.
    if (!any) return invalid("component offsets are out of range");
    return length;
}

}  // namespace kavrin_core::models
