/*
 * Tests reading plain text of unknown encoding and writing it back unchanged. decode works out
 * encoding, line ends and byte-order mark and yields UTF-8 text with bare line feeds; together
 * these make the TextFormat that encode needs to rebuild the same bytes. decode_with skips the
 * guessing and takes the caller's encoding. read and write do the same for a Document, which keeps
 * the format between them. Characters an encoding lacks become question marks, which
 * encode_reporting counts and encode_checked treats as a failure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/text/decode.h"
#include "core/document/text/detect.h"
#include "core/document/text/encode.h"
#include "core/document/text/encoding.h"
#include "core/document/text/plain_text.h"
#include "tests/support/bytes.h"
#include "tests/support/measure.h"

namespace kavrin_core::document::text {
namespace {

using kavrin_test::bytes_of;
using kavrin_test::string_of;

// Both texts contain line ends: decode infers the newline style from the bytes and reports Lf when
// there is none, so the CrLf and Cr cases could not round-trip otherwise.
constexpr std::string_view kRussian =
    "Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
    "Москва, Ташкент и Нукус: Привет, мир!\n";
constexpr std::string_view kFrench = "Le cœur déçu mais l'âme plutôt naïve, Louÿs rêva de crapaüter.\n";

TEST(PlainText, EncodingsAreDetectedAndRoundTripped) {
    struct Case {
        const char* name;
        std::string_view text;
        TextFormat format;
    };
    const Case cases[] = {
        {"utf-8", kRussian, {Encoding::utf8(), Newline::Lf, false}},
        {"utf-8 bom", kRussian, {Encoding::utf8(), Newline::Lf, true}},
        {"utf-16le bom", kRussian, {Encoding::utf16le(), Newline::CrLf, true}},
        {"utf-16be bom", kRussian, {Encoding::utf16be(), Newline::Lf, true}},
        {"utf-16le", kRussian, {Encoding::utf16le(), Newline::Lf, false}},
        {"utf-16be", kRussian, {Encoding::utf16be(), Newline::Cr, false}},
        {"windows-1251", kRussian, {Encoding::windows1251(), Newline::CrLf, false}},
        {"koi8-r", kRussian, {Encoding::koi8r(), Newline::Lf, false}},
        {"ibm866", kRussian, {Encoding::ibm866(), Newline::CrLf, false}},
        {"iso-8859-5", kRussian, {Encoding::iso8859_5(), Newline::Lf, false}},
        {"windows-1252", kFrench, {Encoding::windows1252(), Newline::Lf, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoded encoded = encode_reporting(c.text, c.format);
        ASSERT_FALSE(encoded.unmappable);
        Decoded d = decode(encoded.bytes);
        EXPECT_EQ(d.encoding.name(), c.format.encoding.name());
        EXPECT_EQ(d.newline, c.format.newline);
        EXPECT_EQ(d.bom, c.format.bom);
        EXPECT_EQ(d.text, c.text);
        // d.text has only line feeds, so getting the same bytes back shows that format() carries
        // the newline style and the mark as well as the encoding.
        EXPECT_EQ(encode(d.text, d.format()), encoded.bytes);
        // The UTF-16 cases contain zero bytes, such as 0x20 0x00 for a space, and still must not
        // count as binary.
        EXPECT_FALSE(is_binary(encoded.bytes));
        // The user's pick of the same encoding reads the same text.
        EXPECT_EQ(decode_with(encoded.bytes, c.format.encoding).text, c.text);
    }
}

TEST(PlainText, ByteOrderMarksAndEmptyInput) {
    struct Case {
        const char* name;
        std::string_view bytes;
        Encoding encoding;
        bool bom;
        std::string_view text;
    };
    // The last case passes a length of 4 because its bytes contain a zero, where a view built from
    // the plain literal would end.
    const Case cases[] = {
        {"empty", "", Encoding::utf8(), false, ""},
        {"utf-8 mark alone", "\xEF\xBB\xBF", Encoding::utf8(), true, ""},
        {"utf-16le mark alone", "\xFF\xFE", Encoding::utf16le(), true, ""},
        {"utf-16be mark", std::string_view("\xFE\xFF\0a", 4), Encoding::utf16be(), true, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(bytes_of(c.bytes));
        EXPECT_EQ(d.encoding, c.encoding);
        EXPECT_EQ(d.bom, c.bom);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.newline, Newline::Lf);
    }
    // Two bytes of a UTF-8 mark are no mark: they are read as a legacy code page.
    Decoded half = decode(bytes_of("\xEF\xBB"));
    EXPECT_FALSE(half.bom);
    EXPECT_NE(half.encoding, Encoding::utf8());
    EXPECT_FALSE(is_binary({}));
    // decode_with drops only the chosen encoding's own mark.
    Decoded kept = decode_with(bytes_of("\xEF\xBB\xBFz"), Encoding::windows1252());
    EXPECT_FALSE(kept.bom);
    EXPECT_EQ(kept.text, "ï»¿z");
}

TEST(PlainText, Utf16WithoutMarkNeedsPairedSurrogates) {
    std::string uz = "Oʻzbekiston Respublikasi — Ўзбекистон Республикаси, Қорақалпоғистон.";
    Bytes le = encode(uz, {Encoding::utf16le(), Newline::Lf, false});
    EXPECT_EQ(sniff_utf16(le), Encoding::utf16le());
    EXPECT_EQ(decode(le).text, uz);
    // A stray low surrogate in the sniffed window makes it something else.
    Bytes broken = le;
    // Bytes 4 and 5 are the third code unit, the z; they become 0xDC00, a low surrogate with no
    // high one before it.
    broken[4] = 0x00;
    broken[5] = 0xDC;
    EXPECT_FALSE(sniff_utf16(broken));
    EXPECT_NE(decode(broken).encoding, Encoding::utf16le());
    // Malformed UTF-16 chosen by the user decodes with replacement characters.
    EXPECT_EQ(decode_with(broken, Encoding::utf16le()).text.substr(0, 6), "Oʻ\xEF\xBF\xBD");
}

TEST(PlainText, PlausibilityScoresWordsAndPenalties) {
    // "Москва" in windows-1251.
    Bytes word = encode("Москва", {Encoding::windows1251(), Newline::Lf, false});
    std::string as_1251, as_koi8, as_866;
    decode_into(Encoding::windows1251(), word, as_1251);
    decode_into(Encoding::koi8r(), word, as_koi8);
    decode_into(Encoding::ibm866(), word, as_866);
    // One point for each of the six letters, as the word keeps to one script and has normal case.
    EXPECT_EQ(plausibility(as_1251), 6.0f);
    // In KOI8-R the same bytes spell лНЯЙБЮ, a small letter followed by capitals; this word loses
    // a point per letter.
    EXPECT_EQ(plausibility(as_koi8), -6.0f);
    // Capitals of windows-1251 read as IBM866 are box-drawing characters (2 each).
    EXPECT_EQ(plausibility("\u2552x"), -1.0f);
    EXPECT_EQ(plausibility(as_866), 3.0f);  // ╠ costs 2, the five small letters count 5
    // Words are scored apart: 5 for the Latin one and 3 for the Cyrillic one, with the space free.
    // Mixing both scripts inside one word, as in the next check, turns its four letters into minus
    // 4.
    EXPECT_EQ(plausibility("Hello мир"), 8.0f);
    EXPECT_EQ(plausibility("мirа"), -4.0f);
    // The plain a counts 1 and the accented letter half.
    EXPECT_EQ(plausibility("éa"), 1.5f);
    EXPECT_EQ(plausibility(std::string("a\x01", 2)), -1.0f);
}

TEST(PlainText, NewlineStyleAndNormalisation) {
    struct Case {
        std::string_view in;
        Newline want;
    };
    // The most frequent style wins, and a CR LF pair counts once, as CrLf. On a tie Lf beats CrLf,
    // as with 3 of each in the second case, and CrLf beats Cr, as in the first.
    const Case cases[] = {
        {"a\r\nb\rc", Newline::CrLf},
        {"a\nb\nc\nd\r\ne\r\nf\r\n", Newline::Lf},
        {"a\rb\rc\nd", Newline::Cr},
        {"a\r\nb\nc", Newline::Lf},
        {"no line end", Newline::Lf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        Decoded d = decode(bytes_of(c.in));
        EXPECT_EQ(d.newline, c.want);
        EXPECT_EQ(d.text.find('\r'), std::string::npos);
    }
    EXPECT_EQ(decode(bytes_of("a\r\nb\rc")).text, "a\nb\nc");
}

TEST(PlainText, Labels) {
    // The mark shows up in the label for UTF-8 but not for UTF-16: the little-endian format below
    // has one and still reads as the bare name.
    EXPECT_EQ(label({Encoding::utf8(), Newline::Lf, true}), "UTF-8 BOM");
    EXPECT_EQ(label({Encoding::utf16le(), Newline::Lf, true}), "UTF-16 LE");
    EXPECT_EQ(label({Encoding::utf16be(), Newline::Lf, false}), "UTF-16 BE");
    EXPECT_EQ(encoding_label(Encoding::windows1251()), "Windows-1251");
    EXPECT_EQ(encoding_label(Encoding::ibm866()), "CP866");
    EXPECT_EQ(encoding_label(Encoding::koi8r()), "KOI8-R");
    EXPECT_EQ(encoding_label(Encoding::iso8859_5()), "ISO-8859-5");
}

TEST(PlainText, EveryEncodingOfTheTableWorksAndLabelsResolve) {
    for (Encoding e : all_encodings()) {
        SCOPED_TRACE(std::string(e.name()));
        EXPECT_EQ(encoding_for_label(e.name()), e);
        std::string text;
        decode_into(e, bytes_of("Abc 12"), text);
        // UTF-16 pairs the six bytes into three other characters and the replacement encoding
        // reads the input as one U+FFFD, so for these the loop just checks that the label resolves
        // and decoding returns.
        if (e == Encoding::utf16le() || e == Encoding::utf16be() || e.name() == "replacement") continue;
        EXPECT_EQ(text, "Abc 12");
        EXPECT_EQ(string_of(encode("Abc 12", {e, Newline::Lf, false})), "Abc 12");
    }
    // Bytes the Windows code pages leave unassigned read as C1 controls, both ways.
    std::string c1;
    decode_into(Encoding::windows1252(), Bytes{0x80, 0x81}, c1);
    EXPECT_EQ(c1, "\u20AC\u0081");
    EXPECT_EQ(encode(c1, {Encoding::windows1252(), Newline::Lf, false}), (Bytes{0x80, 0x81}));
    // Labels are matched without regard to case and surrounding whitespace, and Latin1 is a label
    // of windows-1252 rather than an encoding of its own.
    EXPECT_EQ(encoding_for_label(" Latin1\t"), Encoding::windows1252());
    EXPECT_EQ(encoding_for_label("CP1251"), Encoding::windows1251());
    EXPECT_EQ(encoding_for_label("866"), Encoding::ibm866());
    EXPECT_FALSE(encoding_for_label("utf-7"));
}

TEST(PlainText, SingleByteTablesFollowTheStandard) {
    // Bytes below 0x80 are ASCII in every single-byte encoding (ICU's IBM866 swaps
    // 0x1A, 0x1C and 0x7F).
    Bytes ascii(0x80);
    for (unsigned b = 0; b < 0x80; ++b) ascii[b] = static_cast<std::uint8_t>(b);
    for (Encoding e : all_encodings()) {
        if (single_byte_table(e) == nullptr) continue;
        SCOPED_TRACE(std::string(e.name()));
        std::string text;
        decode_into(e, ascii, text);
        EXPECT_EQ(text, string_of(ascii));
        EXPECT_EQ(encode(text, {e, Newline::Lf, false}), ascii);
    }
    struct Case {
        const char* label;
        std::uint8_t byte;
        std::string_view want;
    };
    // An unassigned byte can also become U+FFFD, as 0xAA does in windows-1253 and 0xDB in
    // windows-874. That differs from 0x81 in windows-1252, which the test above reads as a control
    // character and can write back.
    for (const Case& c : std::initializer_list<Case>{{"koi8-u", 0xAE, "ў"},
                                                      {"koi8-u", 0xBE, "Ў"},
                                                      {"koi8-u", 0xA4, "є"},
                                                      {"windows-1253", 0xAA, "\uFFFD"},
                                                      {"windows-1255", 0xCA, "\u05BA"},
                                                      {"windows-874", 0xDB, "\uFFFD"},
                                                      {"windows-874", 0xFF, "\uFFFD"},
                                                      {"windows-874", 0xA1, "ก"},
                                                      {"ibm866", 0xF2, "Є"}}) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.byte));
        std::string text;
        decode_into(*encoding_for_label(c.label), Bytes{c.byte}, text);
        EXPECT_EQ(text, c.want);
    }
}

TEST(PlainText, DetectorGuessesUnderItsOwnNamesCount) {
    // The detector calls these "UHC" and "MAC-CYRILLIC", which the standard does not list as labels.
    struct Case {
        const char* label;
        std::string_view text;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"euc-kr", "안녕하세요, 세계! 한국어 텍스트입니다. 오늘은 날씨가 좋습니다."},
             {"x-mac-cyrillic", "Съешь же ещё этих мягких французских булок, да выпей чаю. Привет мир"}}) {
        SCOPED_TRACE(c.label);
        Encoding encoding = *encoding_for_label(c.label);
        Decoded d = decode(encode(c.text, {encoding, Newline::Lf, false}));
        EXPECT_EQ(d.encoding, encoding);
        EXPECT_EQ(d.text, c.text);
    }
    // An ISO-2022 escape makes the detector name the "replacement" encoding, which would
    // read the whole input as one U+FFFD: that guess counts as none.
    Decoded escaped = decode(bytes_of("\x1b$)C\x0e\x0f\xa0"));
    EXPECT_NE(escaped.encoding.name(), "replacement");
    EXPECT_NE(escaped.text, "\xEF\xBF\xBD");
}

// A large legacy file: the code page is told without running the detector over every
// byte (detecting costs a few decodes, not the detector's time for the whole file; that
// was over twenty), and
// Cyrillic that starts only after megabytes of ASCII is still read as such.
TEST(PlainText, LargeLegacyFilesAreDetectedInAFewDecodesTime) {
    std::string russian;
    while (russian.size() < (16u << 20)) russian += kRussian;
    const Bytes cp1251 = encode(russian, {Encoding::windows1251(), Newline::Lf, false});
    const auto known =
        kavrin_test::fastest_of(3, [&] { EXPECT_EQ(decode_with(cp1251, Encoding::windows1251()).text, russian); });
    const auto detected = kavrin_test::fastest_of(3, [&] { EXPECT_EQ(decode(cp1251).encoding, Encoding::windows1251()); });
    // Both times come from the same machine and input, so the ratio holds on slow machines too;
    // the extra 50 ms absorbs noise when the baseline is short.
    EXPECT_LT(detected, 10 * known + std::chrono::milliseconds(50));

    std::string late(3u << 20, 'a');
    for (std::size_t i = 79; i < late.size(); i += 80) late[i] = '\n';
    late += std::string(kRussian) + std::string(kRussian);
    for (Encoding e : {Encoding::windows1251(), Encoding::koi8r(), Encoding::ibm866()}) {
        SCOPED_TRACE(std::string(e.name()));
        const Decoded d = decode(encode(late, {e, Newline::Lf, false}));
        EXPECT_EQ(d.encoding, e);
        // Sizes are compared instead of 3 MiB of text: Cyrillic letters take two bytes in UTF-8
        // and box-drawing characters three, so a wrong code page would usually change the sum.
        EXPECT_EQ(d.text.size(), late.size());
    }
}

TEST(PlainText, MultiByteEncodingsGoThroughIcu) {
    TextFormat sjis{*encoding_for_label("shift_jis"), Newline::Lf, false};
    std::string text = "日本語のテキスト";
    Encoded out = encode_reporting(text, sjis);
    EXPECT_FALSE(out.unmappable);
    EXPECT_EQ(decode_with(out.bytes, sjis.encoding).text, text);
    Encoded cyr = encode_reporting("日本Ў", sjis);
    ASSERT_TRUE(cyr.unmappable);
    EXPECT_EQ(cyr.unmappable->count, 1u);
    EXPECT_EQ(cyr.unmappable->first, U'Ў');
    EXPECT_EQ(cyr.bytes.back(), '?');
    // Bytes no table maps become U+FFFD, never a control character.
    std::string broken;
    // 0x81 opens a two-byte character in Shift_JIS, and the input ends before the second byte.
    decode_into(sjis.encoding, bytes_of("a\x81"), broken);
    EXPECT_EQ(broken, "a\xEF\xBF\xBD");
}

TEST(PlainText, UnmappableCharactersAreCountedAndReported) {
    TextFormat latin{Encoding::windows1252(), Newline::Lf, false};
    Encoded out = encode_reporting("Москва", latin);
    EXPECT_EQ(string_of(out.bytes), "??????");
    ASSERT_TRUE(out.unmappable);
    EXPECT_EQ(out.unmappable->count, 6u);
    EXPECT_EQ(out.unmappable->first, U'М');
    EXPECT_EQ(out.unmappable->display(), "6 character(s) cannot be encoded, first: 'М'");
    // encode_checked hands back the same count as an error instead of bytes, while encode writes
    // the question marks and says nothing.
    auto checked = encode_checked("Москва", latin);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().count, 6u);
    EXPECT_EQ(string_of(encode("Москва", latin)), "??????");

    // Uzbek Latin with ʻ fits neither code page; the Cyrillic letters fit 1251 but Ў does not fit KOI8-R.
    auto mixed = encode_reporting("Oʻzbek ўқ", {Encoding::koi8r(), Newline::Lf, false});
    ASSERT_TRUE(mixed.unmappable);
    EXPECT_EQ(mixed.unmappable->count, 3u);
    EXPECT_EQ(mixed.unmappable->first, U'ʻ');
    EXPECT_TRUE(encode_checked("plain ascii", latin));
}

TEST(PlainText, NewlinesAndMarksOnWriting) {
    EXPECT_EQ(string_of(encode("a\nb", {Encoding::utf8(), Newline::Cr, false})), "a\rb");
    EXPECT_EQ(string_of(encode("a\nb", {Encoding::utf8(), Newline::CrLf, false})), "a\r\nb");
    Bytes be = encode("a", {Encoding::utf16be(), Newline::Lf, true});
    EXPECT_EQ(be, (Bytes{0xFE, 0xFF, 0x00, 'a'}));
    // A mark is asked for, but windows-1251 has none, so the flag adds no bytes.
    EXPECT_EQ(string_of(encode("x", {Encoding::windows1251(), Newline::Lf, true})), "x");
}

TEST(PlainText, ReadAndWriteKeepTheFile) {
    for (TextFormat f : {TextFormat{}, TextFormat{Encoding::windows1251(), Newline::CrLf, false},
                         TextFormat{Encoding::utf16le(), Newline::Lf, true}}) {
        SCOPED_TRACE(label(f));
        Bytes original = encode("Привет, мир\nвторая\n", f);
        Document doc = read(original);
        // Two line ends make three paragraphs. The empty last one stands for the final line end,
        // which write could not restore without it.
        ASSERT_EQ(doc.blocks.size(), 3u);
        EXPECT_TRUE(std::get<Paragraph>(doc.blocks[2]).runs.empty());
        EXPECT_EQ(doc.text, f);
        EXPECT_FALSE(doc.format);
        EXPECT_EQ(write(doc), original);
    }
    Document one = read(Bytes{});
    ASSERT_EQ(one.blocks.size(), 1u);
    EXPECT_EQ(std::get<Paragraph>(one.blocks[0]), Paragraph{});
    // A form feed stays a character of its paragraph on reading, although write turns a PageBreak
    // into one.
    Document ff = read(bytes_of("a\fb"));
    EXPECT_EQ(std::get<Paragraph>(ff.blocks[0]).text(), "a\fb");
}

TEST(PlainText, WriteFlattensBlocksAndAppendsNotes) {
    Document doc;
    Paragraph body = Paragraph::plain("see");
    body.runs.push_back(document::Run::note_run(0));
    body.runs.push_back(document::Run::text_run(" and"));
    body.runs.push_back(document::Run::note_run(1));
    document::Run gone = document::Run::text_run(" deleted");
    gone.change = Revision{std::nullopt, RevisionKind::Deletion};
    body.runs.push_back(gone);
    body.runs.push_back(document::Run::image_run(0));
    // The literal is split because the e of end would otherwise be read as part of the hexadecimal
    // escape. U+2028 inside a run comes out as a line feed.
    body.runs.push_back(document::Run::text_run("\xE2\x80\xA8" "end"));
    doc.blocks.push_back(body);
    doc.blocks.push_back(PageBreak{});
    doc.blocks.push_back(Rule{});
    Table t = Table::grid(1, 2);
    t.rows[0].cells[0].paragraphs[0] = Paragraph::plain("x");
    // The span of 3 adds no tabs: the row still prints as x, one tab and the empty second cell.
    t.rows[0].cells[0].span = 3;
    doc.blocks.push_back(t);
    Note first;
    first.paragraphs = {Paragraph::plain("one"), Paragraph::plain("more")};
    doc.notes.push_back(first);
    doc.notes.push_back(Note{{Paragraph::plain("two")}, std::nullopt});
    // Note references count from 1 in the text, and the deleted run and the image leave no trace.
    // Blocks are joined by line feeds, a blank line sets off the notes, and further paragraphs of
    // a note follow without a number.
    EXPECT_EQ(string_of(write(doc)), "see[1] and[2]\nend\n\f\n---\nx\t\n\n[1] one\nmore\n[2] two");
}

TEST(PlainText, BinaryDetection) {
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    EXPECT_TRUE(is_binary(png));
    EXPECT_FALSE(is_binary(bytes_of("plain \x1B[1mbold\x1B[0m text\n")));
    std::string controls(100, 'a');
    // Eleven control characters, at offsets 0, 9 and so on up to 90, are just over a tenth of the
    // 100 bytes.
    for (int i = 0; i < 11; ++i) controls[static_cast<std::size_t>(i) * 9] = '\x01';
    EXPECT_TRUE(is_binary(bytes_of(controls)));
    controls[0] = 'a';  // 10 of 100: not more than a tenth
    EXPECT_FALSE(is_binary(bytes_of(controls)));
    // Half of these ten bytes are 0x04, the high byte of the Cyrillic letters, so counting raw
    // control bytes alone would call the text binary; it has to be recognised as UTF-16.
    EXPECT_FALSE(is_binary(encode("текст", {Encoding::utf16le(), Newline::Lf, false})));
}

}  // namespace
}  // namespace kavrin_core::document::text
