#include "core/document/package/package.h"

#include "core/document/package/deflated_source.h"
#include "core/document/package/memory_source.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>

namespace kavrin_core::document::package {

namespace {

CoreError broken(std::string_view detail) { return CoreError::conversion(fmt::format("broken package: {}", detail)); }

// The MS-DOS date of 1980-01-01 and the time 00:00:00 that every written entry carries.
constexpr zip_uint16_t dos_date_1980 = 0x0021;
constexpr zip_uint16_t dos_time_midnight = 0;
// What libzip gives a regular file it adds: Unix mode 0100666.
constexpr zip_uint32_t new_file_attributes = 0100666u << 16;

// Applies the options of a newly written entry.
Result<void> set_entry_options(zip_t* archive, zip_uint64_t index, bool store, bool replaced) {
    bool ok = zip_set_file_compression(archive, index, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, store ? 0 : 6) == 0 &&
              zip_file_set_dostime(archive, index, dos_time_midnight, dos_date_1980, 0) == 0;
    if (ok && replaced) {
        // A replacement is a new entry: nothing of the old one's extra data,
        // comment or permissions carries over.
        ok = zip_file_extra_field_delete(archive, index, ZIP_EXTRA_FIELD_ALL, ZIP_FL_CENTRAL | ZIP_FL_LOCAL) == 0 &&
             zip_file_set_comment(archive, index, nullptr, 0, 0) == 0 &&
             zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, new_file_attributes) == 0;
    }
    if (!ok) return fail(broken(zip_error_text(archive)));
    return {};
}

// A replaced entry that stays what it was: the source's time (1980-01-01 when
// it records none), permissions and extra fields, which libzip carries over
// from the source entry, and its compression method.
Result<void> keep_entry_options(zip_t* archive, zip_uint64_t index, const zip_stat_t& source) {
    bool ok = zip_set_file_compression(archive, index, source.comp_method, 0) == 0;
    if (ok && (source.valid & ZIP_STAT_MTIME) && source.mtime > 0) {
        ok = zip_file_set_mtime(archive, index, source.mtime, 0) == 0;
    } else if (ok) {
        ok = zip_file_set_dostime(archive, index, dos_time_midnight, dos_date_1980, 0) == 0;
    }
    if (!ok) return fail(broken(zip_error_text(archive)));
    return {};
}

// An archive over `source`, opened with libzip's `flags`; when that fails the
// source is freed.
Result<ZipPtr> open_archive(zip_source_t* source, int flags) {
    zip_error_t error;
    zip_error_init(&error);
    ZipPtr archive(zip_open_from_source(source, flags, &error));
    if (!archive) {
        zip_source_free(source);
        std::string text = zip_error_text(&error);
        zip_error_fini(&error);
        return fail(broken(text));
    }
    zip_error_fini(&error);
    return archive;
}

// The smallest valid ZIP file: an end-of-central-directory record alone.
Bytes empty_archive() {
    Bytes out(22, 0);
    out[0] = 'P';
    out[1] = 'K';
    out[2] = 5;
    out[3] = 6;
    return out;
}

std::uint32_t le(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

// Whether an extra-field block is a run of whole (id, length, data) fields,
// followed by at most three zero bytes of padding: what libzip accepts.
bool well_formed_extra(std::span<const std::uint8_t> extra) {
    std::size_t at = 0;
    while (extra.size() - at >= 4) {
        const std::size_t length = le(extra, at + 2, 2);
        if (extra.size() - at - 4 < length) return false;
        at += 4 + length;
    }
    return std::all_of(extra.begin() + static_cast<std::ptrdiff_t>(at), extra.end(), [](std::uint8_t b) { return b == 0; });
}

// Some producers leave a local header's extra data that is no field at all
// (a single byte, a field longer than the data). libzip refuses to copy such an
// entry ("Zip archive inconsistent"), so the bytes become one empty field of
// the same length (or zero padding when shorter than a field header): sizes
// and offsets stay as they are, and nothing reads those bytes.
void mend_local_extra_fields(std::span<std::uint8_t> zip) {
    constexpr std::size_t kEnd = 22, kCentral = 46, kLocal = 30;
    if (zip.size() < kEnd) return;
    const std::size_t lowest = zip.size() > kEnd + 0xFFFF ? zip.size() - kEnd - 0xFFFF : 0;
    std::optional<std::size_t> end;
    for (std::size_t at = zip.size() - kEnd + 1; at-- > lowest;) {
        if (le(zip, at, 4) == 0x06054b50) {
            end = at;
            break;
        }
    }
    if (!end) return;
    const std::size_t count = le(zip, *end + 10, 2);
    std::size_t at = le(zip, *end + 16, 4);
    for (std::size_t i = 0; i < count; ++i) {
        if (at > zip.size() || zip.size() - at < kCentral || le(zip, at, 4) != 0x02014b50) return;
        const std::size_t next = at + kCentral + le(zip, at + 28, 2) + le(zip, at + 30, 2) + le(zip, at + 32, 2);
        const std::size_t local = le(zip, at + 42, 4);
        at = next;
        if (local > zip.size() || zip.size() - local < kLocal || le(zip, local, 4) != 0x04034b50) continue;
        const std::size_t start = local + kLocal + le(zip, local + 26, 2);
        const std::size_t length = le(zip, local + 28, 2);
        if (start > zip.size() || zip.size() - start < length) continue;
        std::span<std::uint8_t> extra = zip.subspan(start, length);
        if (well_formed_extra(extra)) continue;
        std::fill(extra.begin(), extra.end(), std::uint8_t{0});
        if (length >= 4) {
            extra[2] = static_cast<std::uint8_t>((length - 4) & 0xFF);
            extra[3] = static_cast<std::uint8_t>((length - 4) >> 8);
        }
    }
}

}  // namespace

Package::Package() = default;
Package::Package(Package&&) noexcept = default;
Package& Package::operator=(Package&&) noexcept = default;
Package::~Package() = default;

bool is_zip(std::span<const std::uint8_t> bytes) { return bytes.size() >= 2 && bytes[0] == 0x50 && bytes[1] == 0x4B; }

Result<Package> Package::open(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return fail(broken("not a zip archive"));
    Package p;
    p.source_bytes_ = std::make_unique<Bytes>(bytes.begin(), bytes.end());
    mend_local_extra_fields(*p.source_bytes_);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(p.source_bytes_->data(), p.source_bytes_->size(), 0, &error);
    if (!source) {
        std::string text = zip_error_text(&error);
        zip_error_fini(&error);
        return fail(broken(text));
    }
    zip_error_fini(&error);
    p.source_ = KV_TRY(open_archive(source, ZIP_RDONLY));
    zip_t* archive = p.source_.get();

    zip_int64_t count = zip_get_num_entries(archive, 0);
    std::uint64_t total = 0;
    p.entries_.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        if (!name) return fail(broken(zip_error_text(archive)));
        zip_stat_t st;
        if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) total += st.size;
        if (total > max_package_size) {
            return fail(broken("its parts add up to more than 2 GiB uncompressed"));
        }
        p.entries_.emplace_back(name);
        p.index_.emplace(p.entries_.back(), index);  // the first of equal names counts
    }
    return p;
}

std::optional<std::uint64_t> Package::source_index(std::string_view name) const {
    auto it = index_.find(name);
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

Result<std::optional<Bytes>> Package::read(std::string_view name) { return read_part(name, false, max_part_size); }

Result<std::optional<Bytes>> Package::read(std::string_view name, std::uint64_t limit) {
    return read_part(name, false, limit);
}

void Package::note_damaged(std::string_view name) {
    if (std::find(damaged_.begin(), damaged_.end(), name) == damaged_.end()) damaged_.emplace_back(name);
}

Result<std::optional<Bytes>> Package::read_if_sound(std::string_view name) {
    return read_part(name, true, max_part_size);
}

Result<std::optional<Bytes>> Package::read_part(std::string_view name, bool tolerate_damage, std::uint64_t limit) {
    auto damaged = [&](std::string why) -> Result<std::optional<Bytes>> {
        if (!tolerate_damage) return fail(broken(why));
        if (std::find(damaged_.begin(), damaged_.end(), name) == damaged_.end()) damaged_.emplace_back(name);
        return std::optional<Bytes>{};
    };
    const auto past_limit = [&]() -> CoreError {
        if (limit >= max_part_size) return broken(fmt::format("part {} is larger than 512 MiB uncompressed", name));
        return CoreError::document_too_large(
            fmt::format("document too large: part {} is larger than {} MiB uncompressed", name, limit >> 20));
    };
    if (auto it = pending_.find(name); it != pending_.end()) {
        auto mark = deflated_.find(name);
        if (mark == deflated_.end()) return std::optional<Bytes>(it->second);
        std::optional<Bytes> inflated = inflate_part({it->second, mark->second.first, mark->second.second});
        if (!inflated) return fail(broken(fmt::format("part {} does not inflate to what was written", name)));
        return inflated;
    }
    auto index = source_index(name);
    if (!index) return std::optional<Bytes>{};

    zip_t* archive = source_.get();
    zip_stat_t st;
    if (zip_stat_index(archive, *index, ZIP_FL_ENC_RAW, &st) != 0) return fail(broken(zip_error_text(archive)));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        return fail(broken(fmt::format("part {} is encrypted", name)));
    }
    if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)) {
        return fail(broken(fmt::format("part {} uses an unsupported compression method ({})", name, st.comp_method)));
    }
    std::uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    if (declared > std::min(limit, max_part_size)) return fail(past_limit());

    ZipFilePtr file(zip_fopen_index(archive, *index, 0));
    if (!file) return damaged(zip_error_text(archive));
    Bytes out;
    out.reserve(declared);
    std::uint8_t chunk[1 << 16];
    while (true) {
        zip_int64_t n = zip_fread(file.get(), chunk, sizeof chunk);
        if (n < 0) return damaged(zip_file_strerror(file.get()));
        if (n == 0) break;
        // The declared size may lie: the limits hold for what actually inflates.
        if (out.size() + static_cast<std::uint64_t>(n) > std::min(limit, max_part_size)) return fail(past_limit());
        if (inflated_ + out.size() + static_cast<std::uint64_t>(n) > max_package_size) {
            return fail(broken("its parts add up to more than 2 GiB uncompressed"));
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    inflated_ += out.size();
    return std::optional<Bytes>(std::move(out));
}

std::vector<std::string> Package::drop_damaged() {
    std::vector<std::string> damaged;
    if (!source_) return damaged;
    zip_t* archive = source_.get();
    for (const std::string& name : entries_) {
        if (pending_.contains(name)) continue;
        auto index = source_index(name);
        if (!index) continue;
        zip_stat_t st;
        if (zip_stat_index(archive, *index, ZIP_FL_ENC_RAW, &st) != 0) continue;
        // Encrypted or unknown methods are copied as they are, never judged here.
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) continue;
        if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)) continue;
        // Nor are parts too large to be read: nothing reads them, and they go on as they are.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > max_part_size) continue;
        ZipFilePtr file(zip_fopen_index(archive, *index, 0));
        bool readable = file != nullptr;
        std::uint64_t total = 0;
        std::uint8_t chunk[1 << 16];
        // Reading to the end checks the CRC; past the part limit the rest is not looked at.
        while (readable && total <= max_part_size) {
            zip_int64_t n = zip_fread(file.get(), chunk, sizeof chunk);
            if (n < 0) readable = false;
            if (n <= 0) break;
            total += static_cast<std::uint64_t>(n);
        }
        if (!readable) damaged.push_back(name);
    }
    for (const std::string& name : damaged) {
        index_.erase(name);
        std::erase(entries_, name);
        dropped_.push_back(name);
    }
    return damaged;
}

bool Package::contains(std::string_view name) const {
    return pending_.find(name) != pending_.end() || source_index(name).has_value();
}

void Package::put(std::string_view name, Bytes bytes) {
    if (auto mark = deflated_.find(name); mark != deflated_.end()) deflated_.erase(mark);
    auto it = pending_.find(name);
    if (it != pending_.end()) {
        it->second = std::move(bytes);
        return;
    }
    if (!source_index(name)) added_.emplace_back(name);
    pending_.emplace(std::string(name), std::move(bytes));
}

void Package::put_deflated(std::string_view name, Deflated part) {
    put(name, std::move(part.data));
    deflated_.emplace(std::string(name), std::pair{part.size, part.crc});
}

std::string Package::unique_name(std::string_view prefix, std::string_view extension) const {
    for (std::uint32_t n = 1;; ++n) {
        std::string candidate = fmt::format("{}{}.{}", prefix, n, extension);
        if (!contains(candidate)) return candidate;
        if (n == UINT32_MAX) return candidate;
    }
}

Result<Bytes> Package::finish(Package package, std::span<const std::string_view> stored) {
    auto is_stored = [&](std::string_view name) { return std::find(stored.begin(), stored.end(), name) != stored.end(); };
    if (!package.source_ && package.added_.empty()) return empty_archive();
    if (package.source_ && package.pending_.empty() && package.dropped_.empty()) {
        return *package.source_bytes_;  // nothing changes
    }

    // A part put compressed goes in as it is: one that does not inflate to what it claims
    // would make a package that reads back short.
    for (const auto& [name, mark] : package.deflated_) {
        if (!intact({package.pending_.find(name)->second, mark.first, mark.second}))
            return fail(broken(fmt::format("part {} does not inflate to what was written", name)));
    }

    // Reopen the source (or nothing) writable: libzip copies every entry that
    // is not replaced with its local header and compressed data as they are,
    // and writes the new archive straight into `memory`'s output.
    package.source_.reset();
    std::span<const std::uint8_t> input;
    if (package.source_bytes_) input = *package.source_bytes_;
    std::size_t expected = input.size();
    for (const auto& [name, bytes] : package.pending_) expected += bytes.size() + 2 * name.size() + 128;
    MemorySource memory(input, expected);
    // Parts to deflate are compressed here, at level 6, and outlive the archive.
    std::vector<std::unique_ptr<DeflatedSource>> deflated;
    // Parts put compressed that go in stored, inflated again.
    std::vector<std::unique_ptr<Bytes>> inflated;
    auto stored_source = [&](zip_t* archive, const std::string& name, const Bytes& bytes) -> zip_source_t* {
        if (auto mark = package.deflated_.find(name); mark != package.deflated_.end()) {
            std::optional<Bytes> plain = inflate_part({bytes, mark->second.first, mark->second.second});
            if (!plain) return nullptr;
            inflated.push_back(std::make_unique<Bytes>(std::move(*plain)));
            return zip_source_buffer(archive, inflated.back()->data(), inflated.back()->size(), 0);
        }
        return zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    };
    auto source_for = [&](zip_t* archive, const std::string& name, const Bytes& bytes) -> zip_source_t* {
        if (is_stored(name)) return stored_source(archive, name, bytes);
        if (auto mark = package.deflated_.find(name); mark != package.deflated_.end())
            deflated.push_back(std::make_unique<DeflatedSource>(Deflated{bytes, mark->second.first, mark->second.second}));
        else
            deflated.push_back(std::make_unique<DeflatedSource>(bytes));
        return deflated.back()->make(archive);
    };
    zip_source_t* target = memory.make();
    if (!target) return fail(broken(zip_error_text(memory.error())));
    ZipPtr archive = KV_TRY(open_archive(target, 0));

    for (const std::string& name : package.dropped_) {
        // A part put again under a dropped name is among the added ones, written below.
        zip_int64_t found = zip_name_locate(archive.get(), name.c_str(), ZIP_FL_ENC_RAW);
        if (found >= 0 && zip_delete(archive.get(), static_cast<zip_uint64_t>(found)) != 0) {
            return fail(broken(zip_error_text(archive.get())));
        }
    }
    for (const auto& [name, bytes] : package.pending_) {
        zip_int64_t found = zip_name_locate(archive.get(), name.c_str(), ZIP_FL_ENC_RAW);
        if (found < 0) continue;  // an added part, written below
        auto index = static_cast<zip_uint64_t>(found);
        zip_stat_t source;
        zip_stat_init(&source);
        if (package.keep_replaced_) {
            if (zip_stat_index(archive.get(), index, ZIP_FL_UNCHANGED, &source) != 0) {
                return fail(broken(zip_error_text(archive.get())));
            }
            if (source.comp_method != ZIP_CM_STORE && source.comp_method != ZIP_CM_DEFLATE) {
                return fail(broken(fmt::format("part {} uses a compression method that cannot be written ({})", name,
                                               source.comp_method)));
            }
        }
        const bool store = package.keep_replaced_ ? source.comp_method == ZIP_CM_STORE : is_stored(name);
        zip_source_t* part = store ? stored_source(archive.get(), name, bytes) : source_for(archive.get(), name, bytes);
        if (!part) return fail(broken(zip_error_text(archive.get())));
        if (zip_file_replace(archive.get(), index, part, 0) != 0) {
            zip_source_free(part);
            return fail(broken(zip_error_text(archive.get())));
        }
        if (package.keep_replaced_) {
            KV_CHECK(keep_entry_options(archive.get(), index, source));
        } else {
            KV_CHECK(set_entry_options(archive.get(), index, store, true));
        }
    }
    for (const std::string& name : package.added_) {
        const Bytes& bytes = package.pending_.find(name)->second;
        zip_source_t* part = source_for(archive.get(), name, bytes);
        if (!part) return fail(broken(zip_error_text(archive.get())));
        zip_int64_t index = zip_file_add(archive.get(), name.c_str(), part, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(part);
            return fail(broken(zip_error_text(archive.get())));
        }
        KV_CHECK(set_entry_options(archive.get(), static_cast<zip_uint64_t>(index), is_stored(name), false));
    }
    if (zip_close(archive.get()) != 0) return fail(broken(zip_error_text(archive.get())));
    archive.release();  // zip_close freed it
    if (!memory.committed()) return fail(broken("the new package was not written"));
    return memory.take_output();
}

}  // namespace kavrin_core::document::package
