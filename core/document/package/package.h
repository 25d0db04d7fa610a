// The ZIP container of DOCX and ODT files, held in memory for one read or one
// write: parts are read from the source archive, replaced or added parts are
// staged, and `finish` writes a new archive that copies every untouched entry
// in its compressed form.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/document.h"
#include "core/document/package/deflated_source.h"
#include "core/document/package/zip_handles.h"
#include "core/error.h"

namespace kavrin_core::document::package {

// Limits against archives that inflate far beyond their size.
inline constexpr std::uint64_t max_part_size = 512ull << 20;      // one part, uncompressed
inline constexpr std::uint64_t max_package_size = 2ull << 30;     // all parts, uncompressed

class Package {
public:
    // A package built from scratch: no source, nothing pending.
    Package();
    Package(Package&&) noexcept;
    Package& operator=(Package&&) noexcept;
    ~Package();

    // Opens the bytes of a ZIP file as the source (the bytes are copied).
    static Result<Package> open(std::span<const std::uint8_t> bytes);

    // The part's current content: pending bytes, else the source entry
    // decompressed, else nothing. A missing part is no error.
    Result<std::optional<Bytes>> read(std::string_view name);
    // As `read`, but a part whose data does not read back (a bad checksum or broken
    // deflate data) is none, and its name joins `damaged()`: for parts a document
    // opens without (pictures, styles, numbering).
    Result<std::optional<Bytes>> read_if_sound(std::string_view name);
    // The parts `read_if_sound` found damaged, in the order found.
    const std::vector<std::string>& damaged() const { return damaged_; }
    // A part its reader found damaged in another way (no XML at all) joins `damaged()`.
    void note_damaged(std::string_view name);
    // The same, refusing a part that declares or inflates to more than `limit` bytes as a
    // document too large, before it is read whole.
    Result<std::optional<Bytes>> read(std::string_view name, std::uint64_t limit);
    bool contains(std::string_view name) const;
    // Makes the bytes the part's content.
    void put(std::string_view name, Bytes bytes);
    // The same with the content compressed already (package::Deflating), as `finish`
    // compresses parts: a part too long to hold whole as text goes in so.
    void put_deflated(std::string_view name, Deflated part);
    // The first prefix + n + "." + extension (n = 1, 2, ...) that is neither
    // pending nor in the source. Reserves nothing.
    std::string unique_name(std::string_view prefix, std::string_view extension) const;

    // Writes the new package: the source's entries in their order (replaced ones
    // in place, the others copied raw), then the added parts in the order of
    // their first `put`. Parts named in `stored` are written uncompressed.
    static Result<Bytes> finish(Package package, std::span<const std::string_view> stored = {});

    // Makes `finish` write every replaced entry with the source entry's
    // modification time, permissions, extra fields and compression method (a
    // stored entry stays stored, a deflated one is deflated anew) instead of
    // as a new entry; `stored` then plays no part for them.
    void keep_replaced_entries() { keep_replaced_ = true; }

    // Leaves out every source entry whose data does not read back (a bad checksum or broken
    // deflate data) and that nothing replaced: copied as it is, it would make the new package
    // as damaged as the old. Returns their names in source order.
    std::vector<std::string> drop_damaged();

    // Names of parts the source does not hold, in the order of their first put.
    const std::vector<std::string>& added() const { return added_; }
    // Entry names of the source in central-directory order.
    const std::vector<std::string>& entries() const { return entries_; }

private:
    std::optional<std::uint64_t> source_index(std::string_view name) const;
    Result<std::optional<Bytes>> read_part(std::string_view name, bool tolerate_damage, std::uint64_t limit);

    std::vector<std::string> added_;
    // The source bytes live on the heap so that the archive reading them stays
    // valid when the package moves.
    std::unique_ptr<Bytes> source_bytes_;
    ZipPtr source_;
    std::vector<std::string> entries_;
    std::map<std::string, std::uint64_t, std::less<>> index_;
    std::map<std::string, Bytes, std::less<>> pending_;
    // Pending parts whose bytes are raw Deflate data: the size and checksum they inflate to.
    std::map<std::string, std::pair<std::uint64_t, std::uint32_t>, std::less<>> deflated_;
    std::vector<std::string> dropped_;
    std::vector<std::string> damaged_;
    std::uint64_t inflated_ = 0;  // bytes decompressed so far
    bool keep_replaced_ = false;
};

// At least 2 bytes, beginning with "PK".
bool is_zip(std::span<const std::uint8_t> bytes);

}  // namespace kavrin_core::document::package
