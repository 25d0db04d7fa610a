/*
 * Takes ZIP archives apart and puts them together at the level of their records. `entries` follows
 * the central directory and returns members still compressed; `build` writes members whose data is
 * already in its stored form, copying their method, flags, CRC and size as given. The other
 * functions make such members with raw deflate, two of them piece by piece so that a huge content
 * is never held whole in memory.
 */
#include "tests/support/zip_raw.h"

#include <zlib.h>

#include <algorithm>
#include <string_view>

namespace zip_raw {

namespace {

// Reads from the highest byte down, so the bytes 34 12 give 0x1234. The at() call throws when the
// position is past the end.
std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
    return v;
}

void put_le(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::vector<Entry> entries(const std::vector<std::uint8_t>& b) {
    std::vector<Entry> out;
    if (b.size() < 22) return out;
    // The end record takes 22 bytes when it has no comment. The search starts there and moves
    // back, since a comment after the record pushes it towards the front.
    std::size_t eocd = b.size() - 22;
    while (eocd > 0 && !(b[eocd] == 'P' && b[eocd + 1] == 'K' && b[eocd + 2] == 5 && b[eocd + 3] == 6)) --eocd;
    // The end record holds the number of entries at offset 10 and the start of the central
    // directory at offset 16.
    std::size_t count = le(b, eocd + 10, 2);
    std::size_t p = le(b, eocd + 16, 4);
    for (std::size_t i = 0; i < count; ++i) {
        Entry e;
        e.flags = static_cast<std::uint16_t>(le(b, p + 8, 2));
        e.method = static_cast<std::uint16_t>(le(b, p + 10, 2));
        e.time = static_cast<std::uint16_t>(le(b, p + 12, 2));
        e.date = static_cast<std::uint16_t>(le(b, p + 14, 2));
        e.crc = le(b, p + 16, 4);
        e.compressed_size = le(b, p + 20, 4);
        e.size = le(b, p + 24, 4);
        std::size_t name_len = le(b, p + 28, 2), extra_len = le(b, p + 30, 2), comment_len = le(b, p + 32, 2);
        std::size_t local = le(b, p + 42, 4);
        e.name.assign(reinterpret_cast<const char*>(&b[p + 46]), name_len);
        // The data follows the local header: 30 fixed bytes, the name and the extra field. Both
        // lengths are read from the local header because its extra field may differ from the
        // central one, as it does in archives `build` makes with a local_extra.
        std::size_t data = local + 30 + le(b, local + 26, 2) + le(b, local + 28, 2);
        e.compressed.assign(reinterpret_cast<const char*>(b.data() + data), e.compressed_size);
        out.push_back(std::move(e));
        // A central record is 46 fixed bytes plus its three variable fields.
        p += 46 + name_len + extra_len + comment_len;
    }
    return out;
}

std::vector<std::uint8_t> build(const std::vector<Written>& entries) {
    std::string out, central;
    for (const Written& e : entries) {
        // Taken before the local header is added, as the central record must point at that
        // header's first byte.
        const auto offset = static_cast<std::uint32_t>(out.size());
        // Writes either kind of header, as the two share most fields in the same order; the
        // central one adds the fields guarded by !local.
        auto header = [&](std::string& to, bool local) {
            to += local ? std::string("PK\x03\x04", 4) : std::string("PK\x01\x02", 4);
            if (!local) put_le(to, 20, 2);  // made by
            put_le(to, 20, 2);               // needed
            put_le(to, e.flags, 2);
            put_le(to, e.method, 2);
            put_le(to, 0, 2);     // time
            // The day is in the low 5 bits, the month in the next 4 and the years since 1980
            // above: 0x21 is day 1, month 1, year 0.
            put_le(to, 0x21, 2);  // date: 1980-01-01
            put_le(to, e.crc, 4);
            put_le(to, static_cast<std::uint32_t>(e.data.size()), 4);
            put_le(to, e.size, 4);
            put_le(to, static_cast<std::uint32_t>(e.name.size()), 2);
            put_le(to, local ? static_cast<std::uint32_t>(e.local_extra.size()) : 0, 2);  // extra
            if (!local) {
                put_le(to, 0, 2);  // comment
                put_le(to, 0, 2);  // disk
                put_le(to, 0, 2);  // internal attributes
                put_le(to, 0, 4);  // external attributes
                put_le(to, offset, 4);
            }
            to += e.name;
            if (local) to += e.local_extra;
        };
        header(out, true);
        out += e.data;
        header(central, false);
    }
    // The directory can only be placed now, when all members are written and its offset is known.
    const auto cd_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    out += std::string("PK\x05\x06", 4);
    put_le(out, 0, 4);
    put_le(out, static_cast<std::uint32_t>(entries.size()), 2);
    put_le(out, static_cast<std::uint32_t>(entries.size()), 2);
    put_le(out, static_cast<std::uint32_t>(central.size()), 4);
    put_le(out, cd_offset, 4);
    put_le(out, 0, 2);  // comment
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

Written deflated(std::string name, std::string_view text) {
    Written e{std::move(name), 8, {}, 0, static_cast<std::uint32_t>(text.size())};
    uLongf bound = compressBound(static_cast<uLong>(text.size())) + 16;
    e.data.resize(bound);
    z_stream z{};
    // The negative window size asks for raw deflate without zlib's header and trailer, which is
    // what ZIP method 8 holds.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(e.data.data());
    z.avail_out = static_cast<uInt>(e.data.size());
    // One call is enough, since the output buffer was sized for the worst case.
    deflate(&z, Z_FINISH);
    e.data.resize(z.total_out);
    deflateEnd(&z);
    e.crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    return e;
}

// `size` bytes of "<" streamed through deflate: a few hundred KiB that inflate to `size`.
Written streamed(std::string name, std::string_view head, std::string_view item, std::size_t count,
                 std::string_view tail) {
    Written e{std::move(name), 8, {}, 0, 0};
    std::string out(1 << 16, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t size = 0;
    // Checksum and size are taken over the uncompressed bytes, as the ZIP headers require. The
    // compressor's state carries over from call to call, so all pieces form one stream.
    auto feed = [&](std::string_view piece, int flush) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size()));
        size += piece.size();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = static_cast<uInt>(piece.size());
        // A full output buffer may mean that more is waiting, so deflate is called again until it
        // leaves room and has taken all input.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            e.data.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0 || z.avail_in > 0);
    };
    feed(head, Z_NO_FLUSH);
    // Copies of the item a MiB at a time.
    std::string block;
    // A 10-byte item gives 104857 copies per block. An item above 1 MiB still gets one copy, and
    // an empty item avoids the division by zero.
    const std::size_t per_block = item.empty() ? count : std::max<std::size_t>(1, (1u << 20) / item.size());
    for (std::size_t i = 0; i < std::min(per_block, count); ++i) block += item;
    for (std::size_t left = count; left > 0;) {
        const std::size_t n = std::min(left, per_block);
        left -= n;
        // The last round may need fewer copies than the block holds: with 104857 per block and a
        // count of 200000, it feeds 95143.
        feed(std::string_view(block).substr(0, n * item.size()), Z_NO_FLUSH);
    }
    // Fed even when the tail is empty, because Z_FINISH is what ends the stream.
    feed(tail, Z_FINISH);
    deflateEnd(&z);
    e.crc = static_cast<std::uint32_t>(crc);
    e.size = static_cast<std::uint32_t>(size);
    return e;
}

Written bomb(std::string name, std::uint32_t size) {
    Written e{std::move(name), 8, {}, 0, size};
    std::string block(1 << 20, '<');
    std::string out(1 << 16, '\0');
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    uLong crc = crc32(0, nullptr, 0);
    for (std::uint32_t left = size; left > 0;) {
        std::uint32_t n = std::min<std::uint32_t>(left, static_cast<std::uint32_t>(block.size()));
        left -= n;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(block.data()), n);
        z.next_in = reinterpret_cast<Bytef*>(block.data());
        z.avail_in = n;
        // Only the last piece ends the stream: a size of 2.5 MiB is fed as two full blocks and
        // then half a block with Z_FINISH.
        int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            e.data.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    e.crc = static_cast<std::uint32_t>(crc);
    return e;
}

}  // namespace zip_raw
