/*
 * Turns the raw bytes of a Hunspell affix file and word list into text the checker library can be
 * given. The steps build on each other: aff_encoding picks one encoding from the affix bytes,
 * decode applies it to both files, dictionary_fault checks the structure of the decoded pair, and
 * utf8_aff rewrites the affix text so that it declares UTF-8. The affix steps share each_line,
 * split_words and set_label, so they agree on what a line, a word and a SET line are. No state is
 * kept between calls.
 */
#include "core/spell/decode.h"

#include <fmt/format.h>

#include <span>
#include <vector>

#include "core/document/text/encoding.h"
#include "core/utf8.h"

namespace kavrin_core::spell {

namespace text = document::text;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// '\r' has to count as a space because aff_encoding reads raw bytes, where lines may still end in
// "\r\n": "SET UTF-8\r" must give the label "UTF-8".
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The returned views point into the text behind `line` and must not outlive it.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !is_space(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Calls f(line, number) for each line (split at "\n", numbered from 1) until f says stop.
template <class F>
void each_line(std::string_view text, F&& f) {
    size_t start = 0;
    size_t number = 1;
    while (start <= text.size()) {
        // "a\nb\n" is two lines, not three. An empty text still reaches f once, as one empty line,
        // because start is 0 there.
        if (start == text.size() && start > 0) return;  // nothing after the last line feed
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (!f(text.substr(start, end - start), number)) return;
        if (end == text.size()) return;
        start = end + 1;
        ++number;
    }
}

// Loops because a mark left at the start of a line would stick to the first word and hide a
// keyword such as SET.
std::string_view strip_boms(std::string_view line) {
    while (line.starts_with(kBom)) line.remove_prefix(kBom.size());
    return line;
}

// The words of a line that counts as a "SET" line, else none.
std::optional<std::string_view> set_label(std::string_view line) {
    const auto words = split_words(strip_boms(line));
    if (words.size() < 2 || words[0] != "SET") return std::nullopt;
    return words[1];
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

Encoding aff_encoding(std::string_view aff) {
    std::optional<Encoding> found;
    each_line(aff, [&](std::string_view line, size_t) {
        // The encoding is still unknown here, so a line with bytes that are not UTF-8 is passed
        // over and the search goes on.
        if (!utf8::valid(line)) return true;
        auto label = set_label(line);
        if (!label) return true;
        std::string lower(*label);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        std::string_view name = lower;
        if (name.starts_with("microsoft-")) name.remove_prefix(10);
        // An unknown label leaves `found` empty but still ends the search: a later SET line is not
        // tried.
        found = text::encoding_for_label(name);
        return false;
    });
    return found.value_or(Encoding::utf8());
}

std::string decode(std::string_view bytes, Encoding encoding) {
    if (encoding == Encoding::utf8() && bytes.starts_with(kBom)) bytes.remove_prefix(3);
    else if (encoding == Encoding::utf16le() && bytes.starts_with("\xFF\xFE")) bytes.remove_prefix(2);
    else if (encoding == Encoding::utf16be() && bytes.starts_with("\xFE\xFF")) bytes.remove_prefix(2);
    std::string decoded;
    decoded.reserve(bytes.size());
    text::decode_into(encoding, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), decoded);
    std::string out;
    out.reserve(decoded.size());
    for (size_t i = 0; i < decoded.size(); ++i) {
        // Drops only the '\r' directly before a '\n'. A lone '\r' stays, and "\r\r\n" becomes
        // "\r\n".
        if (decoded[i] == '\r' && i + 1 < decoded.size() && decoded[i + 1] == '\n') continue;
        out.push_back(decoded[i]);
    }
    return out;
}

std::optional<std::string> dictionary_fault(std::string_view aff, std::string_view dic) {
    auto blank = [](std::string_view s) {
        for (char c : s)
            if (!is_space(c) && c != '\n') return false;
        return true;
    };
    if (blank(aff)) return "the affix file is empty";
    if (blank(dic)) return "the word list is empty";
    const size_t first_end = dic.find('\n');
    const auto first = split_words(strip_boms(dic.substr(0, first_end)));
    // Only the form of the count is checked; it is not compared with the number of words that
    // follow.
    if (first.empty() || !all_digits(first[0])) return "the first line of the word list is not a word count";

    // An affix class starts with "PFX|SFX flag Y|N count" and then has count rules.
    std::optional<std::string> fault;
    std::string kind, flag;
    size_t header_line = 0, announced = 0, seen = 0;
    // Ends the current class and records a fault when rules are missing; an earlier fault is kept.
    // With both counters back at 0, no class is open.
    auto close_class = [&]() {
        if (seen < announced && !fault)
            fault = fmt::format("affix {} on line {} announces {} rules but has {}", flag, header_line, announced, seen);
        announced = seen = 0;
    };
    each_line(aff, [&](std::string_view line, size_t number) {
        const auto w = split_words(strip_boms(line));
        if (w.empty() || w[0].starts_with('#')) return true;
        const bool affix = w[0] == "PFX" || w[0] == "SFX";
        // While rules are due, a line must repeat the header's kind and flag. After "SFX A Y 2"
        // and one rule for A, the line "SFX B Y 1" finds seen at 1 of 2 and the check stops with a
        // fault for A. Blank and "#" lines were skipped above and do not count as rules.
        if (seen < announced) {
            if (affix && w[0] == kind && w.size() >= 2 && w[1] == flag) {
                ++seen;
                return true;
            }
            close_class();
            return false;
        }
        if (!affix) return true;
        if (w.size() < 4 || (w[2] != "Y" && w[2] != "N") || !all_digits(w[3])) {
            fault = fmt::format("affix header on line {} has no valid rule count", number);
            return false;
        }
        kind = std::string(w[0]);
        flag = std::string(w[1]);
        header_line = number;
        // Nine digits fit any unsigned long, so stoul cannot throw. A longer count becomes
        // SIZE_MAX, which no text can fulfil, so the class is reported as short.
        announced = w[3].size() > 9 ? SIZE_MAX : std::stoul(std::string(w[3]));
        seen = 0;
        return true;
    });
    // The text can end inside a class, with no further line to close it.
    if (!fault) close_class();
    return fault;
}

std::string utf8_aff(std::string_view aff, Encoding original) {
    std::string out;
    out.reserve(aff.size() + 24);
    bool set_done = false;
    bool has_flag = false;
    each_line(aff, [&](std::string_view line, size_t) {
        // Only the first SET line is replaced, as a whole, so byte order marks in front of it go
        // too. Later ones are copied unchanged.
        if (!set_done && set_label(line)) {
            out += "SET UTF-8\n";
            set_done = true;
            return true;
        }
        const auto w = split_words(strip_boms(line));
        if (!w.empty() && w[0] == "FLAG") has_flag = true;
        out.append(line);
        out.push_back('\n');
        return true;
    });
    std::string head;
    if (!set_done) head += "SET UTF-8\n";
    // A flag such as "é" is one byte in Latin-1 but two in the UTF-8 copy, and Hunspell's default
    // flags are single bytes. The test is for anything but UTF-8, so UTF-16 files get the line as
    // well.
    if (original != Encoding::utf8() && !has_flag) head += "FLAG UTF-8\n";
    return head + out;
}

}  // namespace kavrin_core::spell
