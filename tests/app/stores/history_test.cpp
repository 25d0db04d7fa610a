/*
 * Checks the stored list of translations: which entries record() takes in, how it merges them with
 * what is there, and how the list travels to translate_history.toml and back. The tests build
 * lists with entry() and full(), put them through record, save, load or parse, and compare either
 * the inputs or whole entries. Lists run from newest to oldest throughout. Memory and file are
 * separate states that meet in save and load, so a change in one shows in the other after such a
 * call. Tests that touch the disk work in a temporary folder of their own.
 */
#include "app/stores/history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kavrin_desktop::history {
namespace {

namespace fs = std::filesystem;
using kavrin_core::translate::Script;
using kavrin_core::translate::ScriptLanguage;
using kavrin_core::translate::Transliteration;
using Inputs = std::vector<std::string>;

const Direction EN_UZ = Translate{"en", "uz"};
const Direction EN_RU = Translate{"en", "ru"};
const Direction UZ_LATIN = Transliteration{ScriptLanguage::Uzbek, Script::Latin};

HistoryEntry entry(Direction direction, std::string input, std::string output = "out", std::uint64_t at = 1) {
    return HistoryEntry{std::move(direction), std::move(input), std::move(output), at};
}

// Counts pieces, not bytes: 20000 times a two-byte letter gives 40000 bytes.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

Inputs inputs_of(const History& history) {
    Inputs out;
    for (const HistoryEntry& e : history.entries) out.push_back(e.input);
    return out;
}

// `count` entries in one direction, newest first: "n{count-1}" ... "n00".
History full(std::size_t count) {
    History history;
    // The test i-- > 0 compares before it lowers i, so the unsigned index doesn't wrap inside the
    // body. A count of 3 gives n02, n01, n00.
    for (std::size_t i = count; i-- > 0;) history.entries.push_back(entry(EN_UZ, fmt::format("n{:02}", i)));
    return history;
}

TEST(History, RecordRefusesFoldsAndDeduplicates) {
    // 40000 bytes but 20000 characters. It is accepted, while 20001 one-byte letters are refused,
    // so the limit counts characters.
    const std::string two_byte_20000 = repeat("ў", 20000);
    Inputs newest_fifty;
    // Runs from 49 down to 1 and leaves out n00, the entry that has to drop out. With "x" put in
    // front the list is 50 long again.
    for (int i = 50; i-- > 1;) newest_fifty.push_back(fmt::format("n{:02}", i));
    newest_fifty.insert(newest_fifty.begin(), "x");

    struct Case {
        const char* name;
        std::vector<HistoryEntry> before;  // newest first
        HistoryEntry added;
        bool want;
        Inputs after;
    };
    // A new input replaces the newest entry when both have the same direction and one input begins
    // with the other, so typing on or deleting back leaves one entry. With "Hello" on top, an
    // older "Good" isn't folded into "Good morning". Apart from that, an older entry with the same
    // input and direction is taken out and the new one goes to the front; the "Thanks" in the
    // other direction stays.
    for (const Case& c : std::vector<Case>{
             {"20000 two-byte letters", {}, entry(EN_UZ, two_byte_20000), true, {two_byte_20000}},
             {"20001 characters", {}, entry(EN_UZ, repeat("a", 20001)), false, {}},
             {"output too long", {entry(EN_UZ, "a")}, entry(EN_UZ, "b", repeat("a", 20001)), false, {"a"}},
             {"blank output", {}, entry(EN_UZ, "Good", "  \n \r\n\t"), false, {}},
             {"blank input, Unicode spaces", {}, entry(EN_UZ, "\u3000\u00a0 "), false, {}},
             {"typing on", {entry(EN_UZ, "Good")}, entry(EN_UZ, "Good morning"), true, {"Good morning"}},
             {"deleting back", {entry(EN_UZ, "Good morning")}, entry(EN_UZ, "Good"), true, {"Good"}},
             {"newest with a trailing space", {entry(EN_UZ, "Good ")}, entry(EN_UZ, "Good evening"), true,
              {"Good evening"}},
             {"another direction kept", {entry(EN_UZ, "Good")}, entry(EN_RU, "Good morning"), true,
              {"Good morning", "Good"}},
             {"transliteration is another direction", {entry(UZ_LATIN, "Good")}, entry(EN_UZ, "Good"), true,
              {"Good", "Good"}},
             {"only the newest folds", {entry(EN_UZ, "Hello"), entry(EN_UZ, "Good")}, entry(EN_UZ, "Good morning"),
              true, {"Good morning", "Hello", "Good"}},
             {"older duplicate moves to the front",
              {entry(EN_UZ, "Hello"), entry(EN_UZ, "Thanks"), entry(EN_RU, "Thanks"), entry(EN_UZ, "Bye")},
              entry(EN_UZ, "Thanks"), true, {"Thanks", "Hello", "Thanks", "Bye"}},
             {"the 51st drops the oldest", full(50).entries, entry(EN_UZ, "x"), true, newest_fifty},
         }) {
        SCOPED_TRACE(c.name);
        History history{c.before};
        EXPECT_EQ(history.record(c.added), c.want);
        // In the refused cases this equals the list before the call, so a refusal changes nothing.
        EXPECT_EQ(inputs_of(history), c.after);
        if (c.want) {
            // Compares the whole entry: after a fold the output and time are those of the new one,
            // not of the one it replaced.
            EXPECT_EQ(history.entries.front(), c.added);
        }
    }
}

TEST(History, SaveAndLoadKeepEveryEntryWithItsDirectionInASectionOfItsOwn) {
    kavrin_test::TempDir dir;
    History history;
    // The third entry collects what a TOML string must escape: quote, backslash, tab, line breaks
    // and the control characters 0x01 and 0x7f, with a letter outside the basic plane beside them.
    // Its time is the largest signed 64-bit number, the top of TOML's integer range.
    history.entries = {
        entry(EN_UZ, "Good morning", "Xayrli tong", 1'781'000'000),
        entry(Transliteration{ScriptLanguage::Karakalpak, Script::Cyrillic}, "Сәлем", "Sálem", 2),
        entry(UZ_LATIN, "quote \" back \\ tab \t\r\nline\x01\x7f", "ʻoʼ ’ \U0001F600", 9'223'372'036'854'775'807u),
    };
    ASSERT_TRUE(history.save(dir.path()));
    EXPECT_EQ(History::file(dir.path()), dir / "translate_history.toml");

    const std::string text = kavrin_test::read_file(dir / "translate_history.toml");
    // The plain keys have to be written before the direction's section. In TOML a key after that
    // header would belong to the direction and not to the entry.
    EXPECT_NE(text.find("[[entries]]\ninput = \"Good morning\"\noutput = \"Xayrli tong\"\nat = 1781000000\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[entries.direction.Translate]\nsource = \"en\"\ntarget = \"uz\"\n"), std::string::npos);
    EXPECT_NE(text.find("[entries.direction.Transliterate]\nlanguage = \"Karakalpak\"\nfrom = \"Cyrillic\"\n"),
              std::string::npos);
    EXPECT_EQ(History::load(dir.path()).entries, history.entries);

    // Saving an empty list replaces the three entries on disk, and the result reads as a valid
    // file, so no .bad copy appears.
    History empty;
    ASSERT_TRUE(empty.save(dir.path()));
    EXPECT_TRUE(History::load(dir.path()).entries.empty());
    EXPECT_FALSE(fs::exists(dir / "translate_history.toml.bad"));
}

TEST(History, ReadsAnyLayoutOfTheSameValues) {
    // The same data in inline tables, dotted keys, other quotes and another key order. The unknown
    // keys version, note and x are ignored at their three levels, and a time of 0 is valid.
    const auto history = History::parse(
        "version = 3\n"
        "entries = [\n"
        "  { at = 7, output = 'b', input = 'a', note = 'extra', "
        "direction = { Transliterate = { from = 'Cyrillic', language = 'Uzbek', x = 1 } } },\n"
        "  { direction.Translate = { source = 'ru', target = 'en' }, input = 'c', output = 'd', at = 0 },\n"
        "]\n");
    ASSERT_TRUE(history);
    EXPECT_EQ(history->entries,
              (std::vector<HistoryEntry>{entry(Transliteration{ScriptLanguage::Uzbek, Script::Cyrillic}, "a", "b", 7),
                                         entry(Translate{"ru", "en"}, "c", "d", 0)}));
    // Text without entries is a valid empty history, not a parse error.
    ASSERT_TRUE(History::parse("# nothing yet\n"));
    EXPECT_TRUE(History::parse("")->entries.empty());
}

TEST(History, ABadFileLoadsEmptyAndIsKeptAsideBeforeTheNextSave) {
    // Ends inside the entry's direction table. Text appended to it therefore either adds a second
    // kind to the same entry or, with a new [[entries]] header, starts another entry.
    const std::string good_entry =
        "[[entries]]\ninput = 'a'\noutput = 'b'\nat = 1\n[entries.direction.Translate]\nsource = 'en'\ntarget = 'uz'\n";
    struct Case {
        const char* name;
        std::string text;
    };
    // One bad entry rejects the whole file, and the good one beside it isn't loaded alone. In the
    // last case the invalid bytes sit in a comment, so the check covers all of the text and not
    // just the values.
    for (const Case& c : std::vector<Case>{
             {"date-time at", "[[entries]]\ninput = 'a'\noutput = 'b'\nat = 2026-01-02T03:04:05Z\n"
                              "[entries.direction.Translate]\nsource = 'en'\ntarget = 'uz'\n"},
             {"unknown kind", "[[entries]]\ninput = 'a'\noutput = 'b'\nat = 1\n[entries.direction.Summarize]\nx = 1\n"},
             {"two kinds", good_entry + "[entries.direction.Transliterate]\nlanguage = 'Uzbek'\nfrom = 'Latin'\n"},
             {"unknown script", "[[entries]]\ninput = 'a'\noutput = 'b'\nat = 1\n"
                                "[entries.direction.Transliterate]\nlanguage = 'Uzbek'\nfrom = 'Arabic'\n"},
             {"missing output", "[[entries]]\ninput = 'a'\nat = 1\n[entries.direction.Translate]\nsource = 'en'\n"
                                "target = 'uz'\n"},
             {"negative time", "[[entries]]\ninput = 'a'\noutput = 'b'\nat = -1\n"
                               "[entries.direction.Translate]\nsource = 'en'\ntarget = 'uz'\n"},
             {"one good and one bad entry", good_entry + "[[entries]]\ninput = 'c'\n"},
             {"entries not a list", "entries = 'none'\n"},
             {"not TOML", "entries = [\n"},
             {"not UTF-8", good_entry + "# \xff\xfe\n"},
         }) {
        SCOPED_TRACE(c.name);
        kavrin_test::TempDir dir;
        const fs::path file = dir.write("translate_history.toml", c.text);
        History history = History::load(dir.path());
        EXPECT_TRUE(history.entries.empty());
        // The copy is there right after the load, before anything is recorded or saved, so the
        // next save can't destroy the old text.
        EXPECT_EQ(kavrin_test::read_file(dir / "translate_history.toml.bad"), c.text);

        ASSERT_TRUE(history.record(entry(EN_UZ, "new")));
        ASSERT_TRUE(history.save(dir.path()));
        // Shows that the new file is readable. This load must also leave the .bad copy alone,
        // which the next line checks.
        EXPECT_EQ(History::load(dir.path()).entries, history.entries);
        EXPECT_EQ(kavrin_test::read_file(dir / "translate_history.toml.bad"), c.text) << "the good save keeps it";
    }

    kavrin_test::TempDir dir;
    EXPECT_TRUE(History::load(dir.path()).entries.empty());
    EXPECT_TRUE(fs::is_empty(dir.path())) << "a missing file is no bad file";
}

TEST(History, MoreThanFiftyStoredEntriesLoadAndAreTrimmedAtTheNextRecord) {
    kavrin_test::TempDir dir;
    // Neither save nor load applies the limit of fifty, so all 60 entries come back.
    ASSERT_TRUE(full(60).save(dir.path()));
    History history = History::load(dir.path());
    EXPECT_EQ(history.entries.size(), 60u);
    // The list grows to 61 and is cut to 50 in one go: "x" and the 49 entries from n59 down to
    // n11.
    ASSERT_TRUE(history.record(entry(EN_RU, "x")));
    EXPECT_EQ(history.entries.size(), 50u);
    EXPECT_EQ(history.entries.back().input, "n11");
}

TEST(History, AFailedSaveReturnsItsErrorAndKeepsTheOldFile) {
    kavrin_test::TempDir dir;
    History history = full(3);

    // A file where the data folder should be: no one can write below it.
    const fs::path not_a_folder = dir.write("data", "x");
    // The folder passed in is a regular file, so nothing can be created below it. The error has to
    // name the history file, and the list in memory stays as it was.
    auto saved = history.save(not_a_folder);
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().display().find("translate_history.toml"), std::string::npos) << saved.error().display();
    EXPECT_EQ(inputs_of(history), (Inputs{"n02", "n01", "n00"}));

    // Puts a good file on disk first, so that the refused saves below have something they could
    // damage.
    ASSERT_TRUE(history.save(dir.path()));
    History broken = history;
    // The byte 0xC3 opens a two-byte UTF-8 sequence, and nothing follows it.
    broken.entries.front().output = "bad \xc3";
    auto refused = broken.save(dir.path());
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().display().find("not valid UTF-8"), std::string::npos) << refused.error().display();
    // Mends the text, so that the next refusal can come from the time alone.
    broken.entries.front().output = "fine";
    // This is 9223372036854775808, one more than a signed 64-bit TOML integer can hold. It is
    // refused instead of being written as a negative number.
    broken.entries.front().at = 1ull << 63;
    EXPECT_FALSE(broken.save(dir.path()));
    EXPECT_EQ(History::load(dir.path()).entries, history.entries) << "the file on disk is untouched";
}

TEST(History, ClearEmptiesMemoryOnly) {
    kavrin_test::TempDir dir;
    History history = full(2);
    ASSERT_TRUE(history.save(dir.path()));
    // Nothing is written here. To empty the file as well, a caller has to save after clearing.
    history.clear();
    EXPECT_TRUE(history.entries.empty());
    EXPECT_EQ(History::load(dir.path()).entries.size(), 2u);
}

}  // namespace
}  // namespace kavrin_desktop::history
