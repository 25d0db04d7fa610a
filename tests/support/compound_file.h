// Compound (OLE) files written by hand, as Office writes an encrypted package
// or a legacy document: only the directory names matter to the tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kavrin_test {

// A compound file of 512-byte sectors: the allocation table in sector 0, the
// directory after it, four entries a sector, chained through the table.
inline std::string compound_file(std::initializer_list<std::string_view> names) {
    const std::size_t directory_sectors = std::max<std::size_t>(1, (names.size() + 3) / 4);
    std::string file(512 * (2 + directory_sectors), '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        file[at] = static_cast<char>(v & 0xFF);
        file[at + 1] = static_cast<char>(v >> 8);
    };
    file.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    put16(0x18, 0x3E);
    put16(0x1A, 3);
    put16(0x1C, 0xFFFE);
    put16(0x1E, 9);
    put16(0x20, 6);
    put32(0x2C, 1);  // one allocation-table sector
    put32(0x30, 1);  // the directory starts in sector 1
    put32(0x38, 0x1000);
    put32(0x3C, 0xFFFFFFFE);
    put32(0x44, 0xFFFFFFFE);
    for (std::size_t i = 0; i < 109; ++i) put32(0x4C + 4 * i, i == 0 ? 0u : 0xFFFFFFFFu);
    // Sector 0 (file offset 512): itself, then the directory's chain 1 -> 2 -> ...
    for (std::size_t i = 0; i < 128; ++i) {
        std::uint32_t next = 0xFFFFFFFFu;
        if (i == 0) next = 0xFFFFFFFDu;
        else if (i < directory_sectors) next = static_cast<std::uint32_t>(i + 1);
        else if (i == directory_sectors) next = 0xFFFFFFFEu;
        put32(512 + 4 * i, next);
    }
    std::size_t entry = 1024;
    for (std::string_view name : names) {
        for (std::size_t i = 0; i < name.size(); ++i) file[entry + 2 * i] = name[i];
        put16(entry + 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
        entry += 128;
    }
    return file;
}

}  // namespace kavrin_test
