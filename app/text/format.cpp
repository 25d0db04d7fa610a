/*
 * Gives texts, formats and layout jobs a cheap identity. Family names and short texts are stored
 * once and compared by pointer, FormatTable shares equal formats, and LayoutJob::hash boils a
 * whole job down to one number. All hashing goes field by field through Hasher, so a field added
 * to a format or job must be added here too.
 */
#include "app/text/format.h"

#include <bit>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace kavrin_desktop::text {

namespace {

// FNV-1a over 64 bits, fed field by field.
struct Hasher {
    std::uint64_t h = 0xcbf29ce484222325ull;

    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    }
    // Text in 8-byte words: four times fewer multiplications on long paragraphs.
    void text(std::string_view s) {
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t w;
            // Copied because the text need not be aligned for 8-byte reads.
            std::memcpy(&w, s.data() + i, 8);
            h = (h ^ w) * 0x100000001b3ull;
            // Multiplying carries bits only upwards; the shift brings high ones back down.
            h ^= h >> 29;
        }
        bytes(s.data() + i, s.size() - i);
        // The length marks where a text ends, so "ab" then "c" differs from "a" then "bc". A text
        // of 20 bytes feeds two words, four single bytes, then 20.
        value(s.size());
    }
    // Hashes the raw bytes of `v`, so a struct with padding must be fed by its fields instead.
    template <class T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
    void value(float f) { value(std::bit_cast<std::uint32_t>(f)); }
};

// Leaves out `line_scale` and `line_least`, which each caller adds itself.
void hash_format(Hasher& h, const TextFormat& f) {
    h.text(f.family);
    h.value(f.size);
    h.value(f.line_height.value_or(-1.0f));
    h.value(f.color);
    h.value(f.background);
    h.value(f.underline.width);
    h.value(f.underline.color);
    h.value(f.strike.width);
    h.value(f.strike.color);
    // Two fields in one byte: italic with Bottom gives 3, upright with Top 0.
    h.value(static_cast<std::uint8_t>(f.italic * 2 + static_cast<int>(f.valign)));
    h.value(f.letter_case);
    h.value(f.width_scale);
    h.text(f.language);
    h.text(f.drawn);
    h.value(static_cast<std::uint8_t>(f.kerning));
}

// The program's one copy of a text; `last`, the caller's last one met on this
// thread: formats are made again and again with the same few.
const std::string* stored_once(std::string_view text, const std::string*& last) {
    // Needs no lock: `last` belongs to the calling thread and stored strings are never erased or
    // changed.
    if (last && *last == text) return last;
    static std::mutex mutex;
    static auto* texts = new std::unordered_set<std::string>;  // never destroyed: formats outlive statics
    std::lock_guard lock(mutex);
    // Set elements keep their address when the table grows, so the pointer stays valid.
    return last = &*texts->emplace(text).first;
}

}  // namespace

SharedFormat FormatTable::intern(TextFormat format) {
    Hasher h;
    hash_format(h, format);
    h.value(format.line_scale.value_or(-1.0f));
    h.value(format.line_least);
    std::vector<SharedFormat>& bucket = by_hash_[h.h];
    // Different formats can share a hash, so equality decides.
    for (const SharedFormat& kept : bucket)
        if (kept == format) return kept;
    ++count_;
    return bucket.emplace_back(std::move(format));
}

void LayoutJob::append(std::string_view s, float leading_space, SharedFormat format) {
    // Taken before the text grows: appending "cd" to "ab" makes the section [2, 4).
    const std::size_t begin = text.size();
    text.append(s);
    sections.push_back(Section{begin, text.size(), std::move(format), leading_space});
}

FaceName::FaceName(std::string_view name) {
    // Apart from the one in SharedText, so alternating families and languages do not push each
    // other out.
    thread_local const std::string* last = nullptr;
    name_ = stored_once(name, last);
}

SharedText::SharedText(std::string_view text) {
    // Empty text stays null, which empty() and the pointer comparison rely on.
    if (text.empty()) return;
    thread_local const std::string* last = nullptr;
    text_ = stored_once(text, last);
}

std::uint64_t LayoutJob::hash() const {
    Hasher h;
    h.text(text);
    h.value(wrap_width);
    h.value(first_row_room);
    h.value(first_row_above);
    h.value(first_row_below);
    h.value(static_cast<std::uint8_t>(break_on_newline * 2 + justify));
    if (tabs) {
        h.value(tabs->interval);
        h.value(tabs->margin);
        h.value(tabs->first_row_shift);
        h.value(tabs->edge);
        h.value(tabs->stops_from);
        for (const TabStopPx& t : tabs->stops) {
            h.value(t.x);
            h.value(static_cast<std::uint8_t>(t.align));
            h.value(static_cast<std::uint32_t>(t.leader));
        }
    }
    if (bare) {
        // The format's contents are hashed, not its address, so equal jobs built apart get the
        // same key.
        hash_format(h, **bare);
        h.value((*bare)->line_scale.value_or(-1.0f));
        h.value((*bare)->line_least);
    }
    for (const Section& s : sections) {
        h.value(s.begin);
        h.value(s.end);
        h.value(s.leading_space);
        hash_format(h, *s.format);
        // The cache knows a job by this alone: jobs set at other line spacings must differ.
        h.value(s.format->line_scale.value_or(-1.0f));
        h.value(s.format->line_least);
    }
    return h.h;
}

}  // namespace kavrin_desktop::text
