/*
 * Rewrites an object's group as ASCII by walking it with the Lexer, which knows where \bin data
 * starts and ends. Other tokens are copied from their source bytes rather than rebuilt, so their
 * spelling is kept.
 */
#include "core/document/rtf/object_markup.h"

#include <fmt/format.h>

#include "core/document/rtf/lexer.h"

namespace kavrin_core::document::rtf {

std::string object_markup(std::span<const std::uint8_t> group) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(group.size());
    Lexer lexer(group);
    std::size_t from = 0;
    while (auto token = lexer.next()) {
        std::size_t to = lexer.position();
        if (auto* data = std::get_if<BinaryData>(&*token)) {
            // Picture and object data read hex digits as readily as \bin.
            out.push_back(' ');
            for (std::uint8_t b : data->bytes) {
                out.push_back(kDigits[b >> 4]);
                out.push_back(kDigits[b & 15]);
            }
        } else {
            // The span starts where the last token ended, so line breaks the lexer skipped before
            // this token are copied too.
            for (std::size_t i = from; i < to; ++i) {
                std::uint8_t b = group[i];
                if (b < 0x80) out.push_back(static_cast<char>(b));
                else out += fmt::format("\\'{:02x}", b);
            }
        }
        from = to;
    }
    return out;
}

}  // namespace kavrin_core::document::rtf
