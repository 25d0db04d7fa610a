/*
 * Builds spellers from the system's Hunspell dictionaries and from tiny pairs held in memory, then
 * compares the ranges, suggestions and error texts they give. The loading tests pass through
 * from_bytes, and with_user_words ties a word file to the result. Ignored and added words are
 * state inside a speller, kept apart from the dictionary it was built from. The last test shares
 * one speller between threads to show that this state can change while others read it.
 */
#include "core/spell/speller.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "core/document/text/encoding.h"
#include "core/file_io.h"
#include "core/utf8.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::spell {
namespace {

namespace fs = std::filesystem;
using kavrin_test::TempDir;

// A file that cannot be read gives an empty string, not an error; the loader then refuses the
// pair, because an empty affix file is a configuration error.
std::string system_file(const std::string& name) {
    auto bytes = file_io::read_file(fs::path("/usr/share/hunspell") / name);
    return bytes ? *bytes : std::string();
}

// The files on disk and the speller's own code may differ: en_US files can serve a speller known
// as en.
Speller system_speller(const std::string& debian, const std::string& code) {
    auto s = Speller::from_bytes(code, Apostrophes::Plain, system_file(debian + ".aff"), system_file(debian + ".dic"));
    EXPECT_TRUE(s) << (s ? "" : s.error().display());
    return std::move(*s);
}

// Characters of `text` in the given ranges.
std::vector<std::u32string> pick(std::string_view text, const std::vector<CharRange>& ranges) {
    // Ranges count code points, so the text is first spread out to one char32_t per character.
    // Cutting the UTF-8 string at these offsets would split Cyrillic letters, which take two bytes
    // each.
    std::u32string chars;
    for (size_t pos = 0; pos < text.size();) {
        const auto d = utf8::decode(text, pos);
        chars.push_back(d.ch);
        pos += d.len;
    }
    std::vector<std::u32string> out;
    // The end is exclusive: {7, 12} takes the five characters from 7 to 11.
    for (const CharRange& r : ranges) out.push_back(chars.substr(r.start, r.end - r.start));
    return out;
}

TEST(Speller, RealDictionariesFindMisspellings) {
    struct Case {
        const char* debian;
        const char* text;
        // In text order, since the comparison is between whole vectors.
        std::vector<std::u32string> wrong;
        const char* suggest_for;
        const char* expected_suggestion;
    };
    const Case cases[] = {
        {"en_US", "The quick brwn fox jumps over the lazzy dog.", {U"brwn", U"lazzy"}, "lazzy", "lazy"},
        {"ru_RU", "Привет, мир! Превед медвед и книгами.", {U"Превед", U"медвед"}, "превет", "привет"},
        {"uz_UZ", "Ўзбекистон мактаб китобб, 2024 йил.", {U"китобб"}, "китобб", "китоб"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debian);
        const Speller s = system_speller(c.debian, c.debian);
        EXPECT_EQ(pick(c.text, s.misspelled(c.text)), c.wrong);
        const auto suggestions = s.suggest(c.suggest_for);
        EXPECT_LE(suggestions.size(), 8u);
        EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), c.expected_suggestion), suggestions.end());
    }
    const Speller en = system_speller("en_US", "en");
    // An English dictionary knows neither word, so both are reported: six letters give {0, 6}, the
    // space is character 6, and the five letters after it give {7, 12}.
    EXPECT_EQ(en.misspelled("Ранний Ўзбек"), (std::vector<CharRange>{{0, 6}, {7, 12}}));
    EXPECT_TRUE(en.misspelled(" \n\t ").empty());
    // A word of 361 letters gets an empty list, not an error.
    EXPECT_TRUE(en.suggest(std::string(361, 'a')).empty());
}

// Expects a report count of 0, so the 8-bit fixtures come from a conversion that had nothing to
// report.
std::string to_cp1251(std::string_view text) {
    std::vector<uint8_t> out;
    document::text::EncodeReport report;
    document::text::encode_into(document::text::Encoding::windows1251(), text, out, report);
    EXPECT_EQ(report.count, 0u);
    return std::string(out.begin(), out.end());
}

// Loads the same Russian rules and words twice, as UTF-8 and as cp1251 with CRLF line ends, and
// expects equal ranges and suggestions. Ranges refer to the checked text, which is UTF-8 in both
// cases, so the dictionary's encoding must not show in them.
TEST(Speller, EightBitDictionaryChecksLikeItsUtf8Form) {
    std::string aff = system_file("ru_RU.aff");
    const auto set = aff.find("SET UTF-8");
    ASSERT_NE(set, std::string::npos);
    // Nine is the length of "SET UTF-8". Only the declaration changes here; the bytes follow when
    // the whole text is converted below, and the two must agree for the loader to read the file.
    aff.replace(set, 9, "SET microsoft-cp1251");
    const std::string dic = "3\nпривет/K\nмир/K\nкнига\n";
    const std::string text = "Привет миру, приветом! Книга превет.";

    auto utf8 = Speller::from_bytes("ru", Apostrophes::Plain, system_file("ru_RU.aff"), dic);
    ASSERT_TRUE(utf8) << utf8.error().display();
    std::string crlf_aff = to_cp1251(aff), crlf_dic = to_cp1251(dic);
    // The insert pushes the newline from i to i + 1, so the search goes on at i + 2; from i + 1 it
    // would find the same newline forever. In "a\nb" the newline at 1 moves to 2 and the next
    // search starts at 3.
    for (auto* s : {&crlf_aff, &crlf_dic})
        for (size_t i = s->find('\n'); i != std::string::npos; i = s->find('\n', i + 2)) s->insert(i, 1, '\r');
    auto cp = Speller::from_bytes("ru", Apostrophes::Plain, crlf_aff, crlf_dic);
    ASSERT_TRUE(cp) << cp.error().display();
    EXPECT_EQ(cp->misspelled(text), utf8->misspelled(text));
    // The list holds привет, мир and книга: миру and приветом are reached through the K affix
    // rules and Книга through its lower-case form, which leaves one wrong word.
    EXPECT_EQ(pick(text, cp->misspelled(text)), (std::vector<std::u32string>{U"превет"}));
    EXPECT_EQ(cp->suggest("превет"), utf8->suggest("превет"));

    // A Cyrillic flag of an 8-bit dictionary stays one flag.
    auto flagged = Speller::from_bytes("ru", Apostrophes::Plain, to_cp1251("SET cp1251\nSFX Ж Y 1\nSFX Ж 0 ы .\n"),
                                       to_cp1251("1\nкот/Ж\n"));
    ASSERT_TRUE(flagged) << flagged.error().display();
    // The rule strips nothing (0) and adds ы to any stem (.), so кот/Ж yields коты. In UTF-8 the
    // flag takes two bytes, and reading them as two flags would lose the link to the rule.
    EXPECT_TRUE(flagged->check("коты"));
    EXPECT_TRUE(flagged->check("кот"));
    EXPECT_FALSE(flagged->check("котж"));
}

// The word list spells with ʻ and ʼ, while the text uses ASCII, backtick and curly marks. The
// Uzbek rule maps them to the listed letters before the lookup; the plain rule compares them as
// typed.
TEST(Speller, UzbekLatinApostrophes) {
    const std::string aff = "SET UTF-8\nWORDCHARS ʻʼ\n";
    const std::string dic = "4\noʻzbek\ntaʼlim\nmaʼno\ntili\n";
    auto uz = Speller::from_bytes("uz", Apostrophes::Uzbek, aff, dic);
    auto plain = Speller::from_bytes("uz", Apostrophes::Plain, aff, dic);
    ASSERT_TRUE(uz && plain);
    const std::string text = "o'zbek tili ta`lim maʻno O\u2019zbek";
    EXPECT_TRUE(uz->misspelled(text).empty());
    // tili at {7, 11} is the one word without a mark and so the one that passes. maʻno fails as
    // well, because the list has it with ʼ.
    EXPECT_EQ(plain->misspelled(text), (std::vector<CharRange>{{0, 6}, {12, 18}, {19, 24}, {25, 31}}));
    // Spaces around the word are dropped before the lookup.
    EXPECT_TRUE(uz->check(" o'zbek "));
    EXPECT_FALSE(plain->check("o'zbek"));
}

TEST(Speller, SuggestionsStopAtEight) {
    std::string dic = "20\n";
    // The letters run from a to t, the same twenty that TRY offers, so all twenty words are
    // candidates and the cut to eight is what the test sees.
    for (char c = 'a'; c < 'a' + 20; ++c) dic += std::string("ca") + c + "t\n";  // caat, cabt, ... one edit from "cat"
    auto s = Speller::from_bytes("xx", Apostrophes::Plain, "SET UTF-8\nTRY abcdefghijklmnopqrst\n", dic);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->suggest("cat").size(), 8u);
    EXPECT_TRUE(s->suggest(std::string(361, 'c')).empty());
}

// Each case breaks one half of the pair and keeps the other sound, so the message can come from
// one fault alone. The dictionary's code is part of the text.
TEST(Speller, BrokenPairsAreConfigErrors) {
    struct Case {
        const char* aff;
        const char* dic;
        const char* message;
    };
    const Case cases[] = {
        {"", "1\na\n", "configuration error: invalid xx dictionary: the affix file is empty"},
        {"SET UTF-8\n", "a\nb\n", "configuration error: invalid xx dictionary: the first line of the word list is not a word count"},
        {"SFX A Y 3\nSFX A 0 s .\n", "1\na/A\n", "configuration error: invalid xx dictionary: affix A on line 1 announces 3 rules but has 1"},
    };
    for (const Case& c : cases) {
        auto s = Speller::from_bytes("xx", Apostrophes::Plain, c.aff, c.dic);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().display(), c.message);
    }
    // Bytes that are no UTF-8 become U+FFFD and still load.
    EXPECT_TRUE(Speller::from_bytes("xx", Apostrophes::Plain, "SET UTF-8\nTRY \xFF\n", "1\nab\xFE\n"));
}

TEST(Speller, IgnoreAndUserWords) {
    TempDir dir;
    const fs::path file = dir / "user" / "en.txt";
    // Mixes CRLF, a blank line, padding and lines that hold no valid word; none of them may stop
    // the load.
    dir.write("user/en.txt", "zorblat\r\n\r\n  quuxen \nx y\na/b\n");
    auto loaded = system_speller("en_US", "en").with_user_words(file);
    ASSERT_TRUE(loaded) << loaded.error().display();
    const Speller& s = *loaded;
    EXPECT_EQ(s.user_file(), file);
    EXPECT_TRUE(s.check("zorblat"));
    EXPECT_TRUE(s.check("quuxen"));
    // The line "x y" is in the file but adds no word, since a user word holds no space.
    EXPECT_FALSE(s.check("x y"));

    s.ignore("Blorgh");
    EXPECT_TRUE(s.misspelled("Blorgh").empty());
    EXPECT_TRUE(s.check("Blorgh"));
    // Ignoring is exact about case: Blorgh passes, its lower-case and upper-case forms do not.
    EXPECT_FALSE(s.check("blorgh"));
    EXPECT_FALSE(s.check("BLORGH"));

    // Refused for an inner space, for a slash, and for being empty once trimmed. The message
    // quotes the trimmed form, hence '' for the blank one.
    for (const char* bad : {"  bir so'z ", "a/b", "   "}) {
        auto added = s.add_to_user(bad);
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error().display(),
                  fmt::format("configuration error: '{}' cannot be added", std::string(bad) == "  bir so'z " ? "bir so'z"
                                                                             : std::string(bad) == "a/b"       ? "a/b"
                                                                                                               : ""));
    }
    ASSERT_TRUE(s.add_to_user(" frobnitz "));
    // Adding a known word succeeds and writes a second line; the file is not checked for
    // duplicates.
    ASSERT_TRUE(s.add_to_user("frobnitz"));
    EXPECT_TRUE(s.check("frobnitz"));
    // Adding appends: the old lines keep their CRLF and padding byte for byte, and the new ones
    // end in a plain newline.
    EXPECT_EQ(*file_io::read_file(file), "zorblat\r\n\r\n  quuxen \nx y\na/b\nfrobnitz\nfrobnitz\n");

    // Without a user file only memory changes; a file made later by add_to_user.
    const Speller bare = system_speller("en_US", "en");
    EXPECT_TRUE(bare.add_to_user("blorft"));
    EXPECT_TRUE(bare.check("blorft"));
    auto fresh = system_speller("en_US", "en").with_user_words(dir / "new" / "deep" / "en.txt");
    ASSERT_TRUE(fresh);
    // The missing folders are made by the first add, not by the load.
    ASSERT_TRUE(fresh->add_to_user("glimmerx"));
    EXPECT_EQ(*file_io::read_file(dir / "new" / "deep" / "en.txt"), "glimmerx\n");

    // A user file that is no UTF-8 fails the load, naming it.
    dir.write("bad.txt", "ok\n\xFF\n");
    auto bad = system_speller("en_US", "en").with_user_words(dir / "bad.txt");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().display().find("bad.txt"), std::string::npos);
    // A user folder that cannot be made: the word stays known in memory.
    dir.write("blocked", "a file, not a folder");
    auto blocked = system_speller("en_US", "en").with_user_words(dir / "blocked" / "en.txt");
    ASSERT_TRUE(blocked);
    auto failed = blocked->add_to_user("wibblez");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().display().find("blocked"), std::string::npos);
    EXPECT_TRUE(blocked->check("wibblez"));
}

TEST(Speller, ThreadsShareOneSpellerWhileAnotherIsBuilt) {
    TempDir dir;
    auto built = system_speller("en_US", "en").with_user_words(dir / "en.txt");
    ASSERT_TRUE(built);
    // The threads hold it as const and take no lock of their own, yet ignore and add_to_user
    // change what it knows, so the speller has to guard that state itself.
    const auto shared = std::make_shared<const Speller>(std::move(*built));
    const std::string aff = system_file("en_US.aff"), dic = system_file("en_US.dic");
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // t is copied because the loop changes it while the thread runs; the rest is captured by
        // reference and lives until the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; !stop && i < 400; ++i) {
                // The three are smple, sentense and errrors. Words ignored or added meanwhile do
                // not occur in this text, so the count stays fixed.
                EXPECT_EQ(shared->misspelled("a smple sentense with errrors").size(), 3u);
                if (i % 20 == 0) {
                    EXPECT_FALSE(shared->suggest("smple").empty());
                }
                if (i % 50 == 0) {
                    // Thread and step make each word unique: i = 0, 50, ... 350 gives eight words
                    // per thread.
                    EXPECT_TRUE(shared->add_to_user(fmt::format("wordz{}x{}", t, i)));
                }
                shared->ignore("Kavrinish");
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 2; ++i) {
            auto other = Speller::from_bytes("en", Apostrophes::Plain, aff, dic);
            EXPECT_TRUE(other && other->check("sentence"));
        }
    });
    for (auto& th : threads) th.join();
    // Added by thread 0 in its first pass, and read after the joins, when it must be there.
    EXPECT_TRUE(shared->check("wordz0x0"));
}

}  // namespace
}  // namespace kavrin_core::spell
