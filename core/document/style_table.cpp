/*
 * Hashes a run style member by member and uses the hash to hand out one shared record for equal
 * styles. The hash only picks a bucket; a full comparison inside it decides, so a collision costs
 * time but does not merge two formats.
 */
#include "core/document/style_table.h"

#include <bit>
#include <cstdint>
#include <optional>

namespace kavrin_core::document {

namespace {

struct Hasher {
    std::size_t h = 0xcbf29ce484222325ull;

    void add(std::uint64_t v) { h = (h ^ v) * 0x100000001b3ull ^ (h >> 29); }
    void add(bool v) { add(std::uint64_t{v}); }
    // -0 and 0 compare equal, so they hash alike.
    void add(float v) { add(std::uint64_t{std::bit_cast<std::uint32_t>(v == 0.0f ? 0.0f : v)}); }
    void add(Symbol s) { add(std::uint64_t{s.id()}); }
    void add(Rgb c) { add(std::uint64_t{c.red} << 16 | std::uint64_t{c.green} << 8 | c.blue); }
    template <typename T>
    void add(const std::optional<T>& v) {
        // The presence flag goes in first, so an absent value and a present zero feed different
        // input.
        add(v.has_value());
        if (v) add(*v);
    }
};

}  // namespace

// Add only members that style equality compares: one it ignored could send equal styles to
// different buckets and store them twice.
std::size_t style_hash(const RunStyle& s) {
    Hasher h;
    h.add(s.size);
    h.add(s.font);
    h.add(s.link);
    h.add(s.color);
    h.add(s.highlight);
    h.add(s.bold);
    h.add(s.italic);
    h.add(s.underline);
    h.add(s.strike);
    h.add(s.caps);
    h.add(s.small_caps);
    h.add(s.width_scale);
    h.add(s.language);
    h.add(std::uint64_t{static_cast<std::uint8_t>(s.vertical)});
    h.add(s.styled.size);
    h.add(s.styled.font);
    h.add(s.styled.caps);
    h.add(s.styled.small_caps);
    h.add(s.styled.bold);
    h.add(s.styled.italic);
    h.add(s.complex.size);
    h.add(s.complex.font);
    h.add(s.complex.bold);
    h.add(s.complex.italic);
    return h.h;
}

SharedStyle StyleTable::share(const RunStyle& style) {
    static const RunStyle plain;
    // The default style gets an empty handle and is neither stored nor counted.
    if (style == plain) return {};
    std::vector<SharedStyle>& bucket = by_hash_[style_hash(style)];
    for (const SharedStyle& held : bucket) {
        if (held.get() == style) return held;
    }
    bucket.emplace_back(style);
    ++count_;
    return bucket.back();
}

}  // namespace kavrin_core::document
