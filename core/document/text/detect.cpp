/*
 * Guesses how unlabelled bytes are encoded by trying readings and judging the result. UTF-16 is
 * recognised by where its high bytes fall and confirmed by a strict decode; a legacy code page is
 * chosen by reading the whole input in each candidate and keeping the best word score. Scorer
 * keeps that score, fed one classified character at a time, and serves both the table-driven path
 * and plausibility(). The binary test reuses the UTF-16 check, so zero bytes in UTF-16 text do not
 * make it binary.
 */
#include "core/document/text/detect.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/document/text/encoding.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::text {

namespace {

constexpr std::size_t kWindow = 8192;
// The bytes the detector is shown at most.
constexpr std::size_t kDetectorBytes = 256 * 1024;

// Tab to carriage return (0x09-0x0D) and NEL (0x85) pass, since ordinary text uses them as breaks.
bool is_unprintable(char32_t c) {
    return c <= 0x08 || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x84) || (c >= 0x86 && c <= 0x9F);
}

bool is_penalty(char32_t c) {
    // Box-drawing and block characters count against a reading because a wrong code page produces
    // them: the windows-1251 capitals 0xC0-0xDF read as IBM866 all land in that range.
    return c <= 0x08 || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x84) || (c >= 0x86 && c <= 0x9F) ||
           (c >= 0x2500 && c <= 0x259F);
}

bool is_cyrillic(char32_t c) { return c >= 0x0400 && c <= 0x04FF; }
// Setting bit 0x20 folds capitals onto small letters: 'A' is 0x41 and becomes 0x61.
bool is_ascii_letter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// What the scorer needs to know about one character. For a non-letter only penalty can be set; the
// other fields keep their defaults.
struct CharClass {
    bool penalty = false;
    bool alpha = false;
    bool cyrillic = false;
    bool upper = false;
    bool lower = false;
    float weight = 0.0f;
};

CharClass classify(char32_t c) {
    CharClass k;
    k.penalty = is_penalty(c);
    k.alpha = unicode::is_alphabetic(c);
    if (!k.alpha) return k;
    k.cyrillic = is_cyrillic(c);
    k.upper = unicode::is_uppercase(c);
    k.lower = unicode::is_lowercase(c);
    // Other letters earn half, so a word of accented Latin letters scores half of what a Cyrillic
    // word of the same length does.
    k.weight = is_ascii_letter(c) || k.cyrillic ? 1.0f : 0.5f;
    return k;
}

// The running score of one text, fed character by character.
class Scorer {
public:
    // A letter only updates the current word; anything else, digits included, closes it. The sign
    // of a word is not known until its end, because a single late letter can turn the whole word
    // negative.
    void feed(const CharClass& k) {
        if (k.alpha) {
            if (length_ > 0 && k.upper) upper_after_first_ = true;
            lower_ |= k.lower;
            cyrillic_ |= k.cyrillic;
            other_ |= !k.cyrillic;
            weight_ += k.weight;
            ++length_;
            return;
        }
        end_word();
        if (k.penalty) score_ -= 2.0f;
    }

    // The last word has no character after it to close it, so it is settled here.
    float finish() {
        end_word();
        return score_;
    }

private:
    void end_word() {
        if (length_ == 0) return;
        // All capitals are fine, since no small letter is seen: "ПРИВЕТ" and "Привет" both add 6.
        // "пРИВЕТ" has capitals after its first letter and a small one, so it takes 6 away, as
        // does any six-letter word of full weight that mixes Cyrillic with another script.
        bool negative = (cyrillic_ && other_) || (upper_after_first_ && lower_);
        score_ += negative ? -weight_ : weight_;
        length_ = 0;
        weight_ = 0.0f;
        cyrillic_ = other_ = lower_ = upper_after_first_ = false;
    }

    float score_ = 0.0f;
    float weight_ = 0.0f;
    std::size_t length_ = 0;
    bool cyrillic_ = false, other_ = false, lower_ = false, upper_after_first_ = false;
};

// The scores of bytes read in several single-byte encodings, in one pass over the
// bytes and without building the texts.
std::vector<float> single_byte_plausibility(std::span<const char32_t* const> tables, std::span<const std::uint8_t> bytes) {
    // A table yields at most 256 different characters, so they are classified once here and the
    // loop over the bytes only looks the results up.
    std::vector<std::array<CharClass, 256>> classes(tables.size());
    for (std::size_t t = 0; t < tables.size(); ++t)
        for (unsigned b = 0; b < 256; ++b) classes[t][b] = classify(tables[t][b]);
    std::vector<Scorer> scorers(tables.size());
    for (std::uint8_t b : bytes)
        for (std::size_t t = 0; t < tables.size(); ++t) scorers[t].feed(classes[t][b]);
    std::vector<float> scores;
    for (Scorer& s : scorers) scores.push_back(s.finish());
    return scores;
}

struct DetectorDeleter {
    void operator()(uchardet_t d) const { uchardet_delete(d); }
};

std::optional<Encoding> detector_guess(std::span<const std::uint8_t> bytes) {
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, DetectorDeleter> detector(uchardet_new());
    if (!detector) return std::nullopt;
    // The first 256 KiB, in order, in pieces: the detector's probers are much faster
    // on pieces than on one call, and that much of one code page tells it as well as
    // fifty megabytes. The guess is only a candidate: every candidate is scored on the
    // whole file.
    constexpr std::size_t kPiece = 64 * 1024;
    const std::size_t fed = std::min(bytes.size(), kDetectorBytes);
    for (std::size_t at = 0; at < fed; at += kPiece) {
        // The last piece may be short: 100 KiB of input is fed as 64 KiB and then 36 KiB.
        const std::size_t n = std::min(kPiece, fed - at);
        if (uchardet_handle_data(detector.get(), reinterpret_cast<const char*>(bytes.data() + at), n) != 0)
            return std::nullopt;
    }
    // The end of data must be signalled before the charset is asked for, because the detector
    // settles its answer at that point.
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    if (name == nullptr) return std::nullopt;
    // The detector's own names that are no label of the standard.
    std::string_view label = name;
    if (label == "UHC") label = "euc-kr";
    else if (label == "MAC-CYRILLIC") label = "x-mac-cyrillic";
    std::optional<Encoding> guess = encoding_for_label(label);
    // HZ and ISO-2022-KR/CN name the standard's "replacement" encoding, which
    // would read the whole file as one U+FFFD: no guess then.
    if (guess && guess->name() == "replacement") return std::nullopt;
    return guess;
}

// The plausibility of the whole of `bytes` read in each candidate.
std::vector<float> candidate_scores(std::span<const Encoding> candidates, std::span<const std::uint8_t> bytes) {
    std::vector<float> scores(candidates.size());
    std::vector<const char32_t*> tables;
    // Positions in candidates of the single-byte encodings. Their scores are computed together and
    // come back packed, so this maps each one to its own place.
    std::vector<std::size_t> tabled;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (const char32_t* table = single_byte_table(candidates[i])) {
            tables.push_back(table);
            tabled.push_back(i);
            continue;
        }
        // Encodings without a table need their text built before it can be scored.
        std::string text;
        decode_into(candidates[i], bytes, text);
        scores[i] = plausibility(text);
    }
    const std::vector<float> single = single_byte_plausibility(tables, bytes);
    for (std::size_t k = 0; k < tabled.size(); ++k) scores[tabled[k]] = single[k];
    return scores;
}

}  // namespace

std::optional<Encoding> sniff_utf16(std::span<const std::uint8_t> bytes) {
    std::size_t m = std::min(bytes.size(), kWindow);
    // Only whole two-byte units count. Input shorter than two bytes leaves n at zero and returns
    // before the divisions below.
    std::size_t n = m & ~std::size_t{1};
    if (n == 0) return std::nullopt;
    std::size_t even = 0, odd = 0;
    for (std::size_t i = 0; i < n; ++i) {
        bool high = bytes[i] == 0x00 || bytes[i] == 0x04;
        if (!high) continue;
        if (i % 2 == 0) ++even;
        else ++odd;
    }
    auto pairs = static_cast<float>(m / 2);
    float e = static_cast<float>(even) / pairs;
    float o = static_cast<float>(odd) / pairs;
    bool little;
    // The high byte sits at odd offsets in little-endian text and at even ones in big-endian. "Hi"
    // as 48 00 69 00 has two pairs and two odd hits, so o is 1.0, e is 0 and the order is
    // little-endian. Similar counts on both sides match neither case.
    if (e < 0.1f && o >= 0.5f) little = true;
    else if (e >= 0.5f && o < 0.1f) little = false;
    else return std::nullopt;

    // The byte pattern alone is weak evidence, so the window must also decode without a malformed
    // unit and be at least 95% printable.
    std::optional<std::u32string> chars = decode_utf16_strict(bytes.first(n), little);
    if (!chars || chars->empty()) return std::nullopt;
    std::size_t printable = 0;
    for (char32_t c : *chars) printable += !is_unprintable(c);
    if (static_cast<float>(printable) / static_cast<float>(chars->size()) < 0.95f) return std::nullopt;
    return little ? Encoding::utf16le() : Encoding::utf16be();
}

float plausibility(std::string_view text) {
    Scorer scorer;
    std::size_t pos = 0;
    while (pos < text.size()) scorer.feed(classify(utf8::next(text, pos)));
    return scorer.finish();
}

Encoding detect_legacy(std::span<const std::uint8_t> bytes) {
    const std::array<Encoding, 4> usual = {Encoding::windows1251(), Encoding::koi8r(), Encoding::ibm866(),
                                           Encoding::windows1252()};
    std::vector<Encoding> candidates;
    std::optional<Encoding> guess = detector_guess(bytes);
    // Order decides ties, since a later candidate must score strictly higher to win. A guess among
    // the usual four moves to the front without being listed twice: KOI8-R gives KOI8-R,
    // windows-1251, IBM866, windows-1252. A guess outside them goes last and has to beat all four.
    bool guess_usual = guess && std::find(usual.begin(), usual.end(), *guess) != usual.end();
    if (guess_usual) candidates.push_back(*guess);
    for (Encoding e : usual)
        if (!guess_usual || e != *guess) candidates.push_back(e);
    if (guess && !guess_usual) candidates.push_back(*guess);

    const std::vector<float> scores = candidate_scores(candidates, bytes);
    std::size_t best = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i)
        if (scores[i] > scores[best]) best = i;
    return candidates[best];
}

bool is_binary(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return false;
    std::size_t m = std::min(bytes.size(), kWindow);
    auto head = bytes.first(m);
    // Marks are checked before the zero-byte test, which marked UTF-16 text would often fail.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return false;
    if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        return false;
    if (sniff_utf16(head)) return false;
    std::size_t control = 0;
    for (std::uint8_t b : head) {
        if (b == 0) return true;
        // Tab, LF, form feed, CR and ESC do not count as control bytes here.
        if (b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0C && b != 0x0D && b != 0x1B) ++control;
    }
    // The share must exceed a tenth of the window: 11 control bytes in 100 mean binary, 10 do not.
    return static_cast<float>(control) / static_cast<float>(m) > 0.1f;
}

}  // namespace kavrin_core::document::text
