// Random edits checked against the same edits on a plain character string:
// the flow text must follow, and every paragraph must stay canonical.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "core/document/edit/chars.h"
#include "core/document/edit/flow.h"
#include "core/document/edit/style.h"
#include "core/document/edit/text_edit.h"
#include "core/utf8.h"
#include "tests/core/document/edit/flow_notation.h"

namespace kavrin_core::document::edit {
namespace {

// Decodes UTF-8 into one element per character, so that model offsets equal flow offsets. The loop
// has no step of its own: it relies on next moving pos forward.
std::u32string chars_of(std::string_view s) {
    std::u32string out;
    for (std::size_t pos = 0; pos < s.size();) out += utf8::next(s, pos);
    return out;
}

// Encodes the model again so that it can be compared with the UTF-8 text of the flow.
std::string utf8_of(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) utf8::append(out, c);
    return out;
}

// A xorshift generator with a fixed start, so a failing round and step come up again on the next
// run. The state must not be zero, because shifts and xors would keep it there.
struct Random {
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    std::size_t below(std::size_t n) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // The zero check avoids a remainder by zero; the state has moved on by then all the same.
        return n == 0 ? 0 : static_cast<std::size_t>(x % n);
    }
};

TEST(RandomEdits, FlowTextFollowsAStringModel) {
    static const char* pieces[] = {"a", "ж", "ʻ", "bc", "\n", "x\r\ny", "дом ", "😀", "\n\n"};
    Random rnd;
    for (int round = 0; round < 150; ++round) {
        std::vector<Paragraph> f = testing::flow({"ab|*cd", "", "H:e|#|f"});
        // The model joins paragraphs with a line feed and holds an object as U+FFFC, so this flow
        // starts with 4+1+0+1+3 = 9 characters.
        std::u32string model = chars_of(flow_text(f));
        for (int step = 0; step < 60; ++step) {
            std::size_t len = model.size();
            // With 9 characters the offsets run from 0 to 11. The model clamps them to its length,
            // which is what the flow functions are expected to do too.
            std::size_t a = rnd.below(len + 3), b = rnd.below(len + 3);  // sometimes past the end
            RunStyle style;
            style.bold = rnd.below(2) == 1;
            std::string op;
            switch (rnd.below(7)) {
            case 0:
            case 1: {
                std::string text = pieces[rnd.below(std::size(pieces))];
                op = "insert " + std::to_string(a);
                insert(f, a, text, style);
                // Insertion drops carriage returns, so x, CR, LF, y adds three characters to the
                // model and one paragraph break.
                std::u32string clean;
                for (char32_t c : chars_of(text))
                    if (c != U'\r') clean += c;
                model.insert(std::min(a, len), clean);
                break;
            }
            case 2:
                op = "delete " + std::to_string(a) + ".." + std::to_string(b);
                delete_range(f, a, b);
                // A reversed or empty range deletes nothing. With length 9, the range 7..11
                // becomes erase(7, 2), and 10..11 becomes erase(9, 0), which is valid and removes
                // nothing.
                if (a < b && !f.empty()) model.erase(std::min(a, len), std::min(b, len) - std::min(a, len));
                break;
            case 3:
                op = "atom " + std::to_string(a);
                insert_atom(f, a, rnd.below(2) ? Run::image_run(0) : Run::field_run(Field::Page));
                model.insert(std::min(a, len), 1, U'\uFFFC');
                break;
            case 4:
                op = "split " + std::to_string(a);
                split_at(f, a);
                model.insert(std::min(a, len), 1, U'\n');
                break;
            case 5:
                op = "style " + std::to_string(a) + ".." + std::to_string(b);
                // Styling has no model step: the text must stay as it was while runs are split and
                // merged.
                apply(f, a, b, StyleChange::Bold{rnd.below(2) == 1});
                break;
            default: {
                // The slice gets its bounds in order. On the starting flow, 2..6 copies cd and two
                // line feeds, which paste as paragraph breaks.
                std::size_t s = std::min(a, b), e = std::max(a, b);
                std::size_t at = rnd.below(len + 1);
                op = "paste " + std::to_string(s) + ".." + std::to_string(e) + " at " + std::to_string(at);
                std::vector<Paragraph> piece = slice(f, s, e);
                insert_fragment(f, at, piece);
                if (!piece.empty()) {
                    std::size_t cs = std::min(s, len), ce = std::min(e, len);
                    model.insert(std::min(at, len), model.substr(cs, ce - cs));
                }
            }
            }
            ASSERT_EQ(flow_text(f), utf8_of(model)) << "round " << round << " step " << step << ": " << op;
            // Both lengths are in characters, not bytes.
            ASSERT_EQ(flow_len(f), model.size());
            for (const Paragraph& p : f)
                ASSERT_TRUE(testing::is_canonical(p)) << op << " " << testing::describe(f);
        }
    }
}

TEST(RandomEdits, CharacterCountingMatchesUtf8Walk) {
    // Lengths and alignments around the eight-byte steps of the counting loop.
    Random rnd;
    static const char* chars[] = {"a", "ж", "ʻ", "€", "😀", " "};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        std::size_t n = rnd.below(600);
        for (std::size_t i = 0; i < n; ++i) text += chars[rnd.below(std::size(chars))];
        ASSERT_EQ(count_chars(text), utf8::count(text));
        std::size_t total = utf8::count(text);
        std::size_t want = 0, k = 0;
        // Walks one character further per round instead of starting again from the front. For the
        // text a, ж, € the expected offsets are 0, 1, 3, 6, and then 6 again for the offset one
        // past the end.
        for (std::size_t at = 0; at <= total + 1; ++at) {
            while (k < at && want < text.size()) {
                ++want;
                while (want < text.size() && !utf8::is_lead(static_cast<unsigned char>(text[want]))) ++want;
                ++k;
            }
            ASSERT_EQ(byte_of(text, at), std::min(want, text.size())) << at;
        }
    }
    // Long texts cross the counting loop's rounds of many steps; stray bytes
    // count as the characters they start, like every other lead byte.
    static const char* stray[] = {"a", "ж", "😀", "\xFF", "\x80", "\xC3"};
    // The filling loop adds whole pieces, so a text can end up to three bytes longer than n.
    for (const std::size_t n : {4079u, 4080u, 4081u, 8191u, 20000u}) {
        std::string text;
        while (text.size() < n) text += stray[rnd.below(std::size(stray))];
        if (n == 20000u) text = std::string(n, 'a') + "ж";  // every byte a lead: the most a round can count
        // Starting a few bytes in shifts the alignment and may cut a character in two, so the
        // expected value is a plain count of lead bytes in the part.
        for (const std::size_t from : {0u, 1u, 7u}) {
            const std::string_view part = std::string_view(text).substr(from);
            std::size_t leads = 0;
            for (char c : part) leads += utf8::is_lead(static_cast<unsigned char>(c));
            ASSERT_EQ(count_chars(part), leads) << n << " from " << from;
        }
    }
}

}  // namespace
}  // namespace kavrin_core::document::edit
