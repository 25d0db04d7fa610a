/*
 * Tells whether a file is an encrypted office document, without asking for a password or
 * decrypting anything. The first eight bytes choose the path: a compound file is searched for the
 * two stream names of an encrypted OOXML package, and a ZIP archive has its OpenDocument manifest
 * examined. The compound walk goes from header to allocation table to directory chain, reading
 * sectors through File. Failures along the way end in false, so that answer also covers files that
 * could not be examined.
 */
#include "core/document/kind/locked.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/package/encrypted.h"
#include "core/document/package/zip_handles.h"

namespace kavrin_core::document::kind {

namespace fs = std::filesystem;

namespace {

constexpr unsigned char kCompound[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Chain loops run while an id is below this value, so 0xFFFFFFFF ends a chain too.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
// Bounds that keep a damaged or hostile file cheap: directories and tables of
// real documents are far smaller.
constexpr std::size_t kMaxFatSectors = 4096;
constexpr std::size_t kMaxDirectorySectors = 4096;
// Tested before each read, so the text may pass this by up to one chunk.
constexpr std::size_t kMaxManifest = 1 << 20;

// Owns the descriptor and closes it once, which is why copying is forbidden. A failed open leaves
// fd at -1, and the caller must check that before reading.
struct File {
    int fd = -1;
    explicit File(const fs::path& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd >= 0) ::close(fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // All or nothing: reaching the end of the file before `size` bytes is a failure. It uses
    // pread, so calls don't depend on a shared file position.
    bool read_at(std::uint64_t offset, void* into, std::size_t size) const {
        auto* out = static_cast<unsigned char*>(into);
        std::size_t got = 0;
        while (got < size) {
            ssize_t n = ::pread(fd, out + got, size - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }
};

// Assembled byte by byte as little-endian, so neither alignment nor the host's byte order matters.
std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// A directory entry's name, UTF-16LE, compared with an ASCII name.
bool entry_named(const unsigned char* entry, std::string_view name) {
    // The stored length counts bytes including the closing zero: "EncryptionInfo" has 14
    // characters, so it must be (14 + 1) * 2 = 30.
    const std::uint16_t bytes = u16(entry + 64);
    if (bytes != (name.size() + 1) * 2) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (entry[2 * i] != static_cast<unsigned char>(name[i]) || entry[2 * i + 1] != 0) return false;
    }
    return true;
}

// An encrypted OOXML file is a compound file holding the streams
// "EncryptionInfo" and "EncryptedPackage"; the second is the locked package.
bool compound_encrypted(const File& file) {
    unsigned char header[512];
    if (!file.read_at(0, header, sizeof header) || std::memcmp(header, kCompound, sizeof kCompound) != 0) return false;
    const std::uint16_t shift = u16(header + 0x1E);
    // Only 512 and 4096 byte sectors are accepted, which also bounds the buffer and the shift
    // below.
    if (shift != 9 && shift != 12) return false;
    const std::size_t sector = std::size_t{1} << shift;
    // The header takes up the first sector's place, so with 512 byte sectors id 0 starts at 512
    // and id 2 at 1536.
    auto offset = [&](std::uint32_t id) { return (static_cast<std::uint64_t>(id) + 1) * sector; };

    // The allocation table's sectors: 109 in the header, the rest in a chain of DIFAT sectors.
    std::vector<std::uint32_t> fat_sectors;
    const std::uint32_t fat_count = u32(header + 0x2C);
    // 109 four-byte ids from 0x4C end exactly at byte 512, the end of the header buffer.
    for (std::size_t i = 0; i < 109 && fat_sectors.size() < fat_count; ++i) fat_sectors.push_back(u32(header + 0x4C + 4 * i));
    std::uint32_t difat = u32(header + 0x44);
    std::vector<unsigned char> buffer(sector);
    std::set<std::uint32_t> seen;
    while (difat < kEndOfChain && fat_sectors.size() < fat_count && fat_sectors.size() < kMaxFatSectors) {
        // An id seen before means the chain loops, so the file is given up.
        if (!seen.insert(difat).second || !file.read_at(offset(difat), buffer.data(), sector)) return false;
        // The last word of each sector links to the next one, so a 512 byte sector carries 127
        // ids, not 128.
        for (std::size_t i = 0; i + 1 < sector / 4 && fat_sectors.size() < fat_count; ++i)
            fat_sectors.push_back(u32(buffer.data() + 4 * i));
        difat = u32(buffer.data() + sector - 4);
    }
    if (fat_sectors.size() > kMaxFatSectors) return false;

    // Looks up the sector following `id`. With 512 byte sectors, id 300 is word 44 of the third
    // table sector (300 / 128 = 2). An id outside the table or a failed read ends the chain.
    auto next = [&](std::uint32_t id) -> std::uint32_t {
        const std::size_t per = sector / 4;
        const std::size_t which = id / per;
        if (which >= fat_sectors.size()) return kEndOfChain;
        unsigned char word[4];
        if (!file.read_at(offset(fat_sectors[which]) + 4 * (id % per), word, 4)) return kEndOfChain;
        return u32(word);
    };

    // Reused to catch loops in the directory chain and to count its sectors against the limit.
    seen.clear();
    std::uint32_t dir = u32(header + 0x30);
    bool info = false, package = false;
    while (dir < kEndOfChain && seen.size() < kMaxDirectorySectors) {
        if (!seen.insert(dir).second || !file.read_at(offset(dir), buffer.data(), sector)) break;
        // Entries are 128 bytes each, so a 512 byte sector holds four.
        for (std::size_t at = 0; at + 128 <= sector; at += 128) {
            const unsigned char* entry = buffer.data() + at;
            info = info || entry_named(entry, "EncryptionInfo");
            package = package || entry_named(entry, "EncryptedPackage");
        }
        // The flags carry over between sectors, as the two names may lie in different ones; the
        // walk stops once both are found.
        if (info && package) return true;
        dir = next(dir);
    }
    return false;
}

// An OpenDocument package whose manifest encrypts its content or styles.
bool manifest_encrypted(const fs::path& path) {
    int error = 0;
    package::ZipPtr archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
    // An archive that won't open, or has no manifest, counts as not encrypted.
    if (!archive) return false;
    const zip_int64_t found = zip_name_locate(archive.get(), "META-INF/manifest.xml", ZIP_FL_ENC_RAW);
    if (found < 0) return false;
    package::ZipFilePtr file(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(found), 0));
    if (!file) return false;
    std::string text;
    char chunk[8192];
    while (text.size() < kMaxManifest) {
        const zip_int64_t n = zip_fread(file.get(), chunk, sizeof chunk);
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return package::manifest_locks_content(text);
}

}  // namespace

bool is_password_protected(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    File file(path);
    if (file.fd < 0) return false;
    unsigned char head[8];
    // A file shorter than eight bytes fails here and is reported as unprotected.
    if (!file.read_at(0, head, sizeof head)) return false;
    if (std::memcmp(head, kCompound, sizeof kCompound) == 0) return compound_encrypted(file);
    if (std::memcmp(head, "PK\x03\x04", 4) == 0) return manifest_encrypted(path);
    return false;
}

}  // namespace kavrin_core::document::kind
