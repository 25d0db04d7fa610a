// Compound (OLE) files written by hand, as Office writes an encrypted package
// or a legacy document: only the directory names matter to the tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kavrin_test {

inline // A compound file of 512-byte sectors: the allocation table in sector 0, the
// directory (one sector of four entries) in sector 1, as Office writes an
// encrypted package or a legacy document.
std::string compound_file(std::initializer_list<std::string_view> names) {
    std::string file(512 * 3, '\0');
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
    // Sector 0 (file offset 512): itself, then the directory's one-sector chain.
    for (std::size_t i = 0; i < 128; ++i) put32(512 + 4 * i, i == 0 ? 0xFFFFFFFDu : i == 1 ? 0xFFFFFFFEu : 0xFFFFFFFFu);
    std::size_t entry = 1024;
    for (std::string_view name : names) {
        for (std::size_t i = 0; i < name.size(); ++i) file[entry + 2 * i] = name[i];
        put16(entry + 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
        entry += 128;
    }
    return file;
}

}  // namespace kavrin_test
