/*
 * Checks how settings pass between TOML text, the Settings record and the disk, with the built-in
 * defaults as the common base. Parsing tests lay a text over those defaults and compare whole
 * records, so a stray change in another field fails too. Error tests tell Config errors, which
 * concern the text or its values, from Io errors, which concern the file or its folder. The disk
 * tests work in a TempDir, and the config folder has to exist before a save. The startup tests
 * then follow a file that fails to load, and the temporary entries of interrupted writes, through
 * load_for_startup.
 */
#include "core/config/settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include <fmt/format.h>

#include "core/toml_text.h"
#include "tests/support/dirs.h"
#include "tests/support/hostile_toml.h"
#include "tests/support/temp_dir.h"

using namespace kavrin_core;
using config::Settings;
using kavrin_test::read_file;
using kavrin_test::TempDir;
using kavrin_test::write_file;
namespace fs = std::filesystem;

namespace {

// Reads from the source tree, so the comparison uses the checked-in file and does not depend on
// the working directory.
std::string golden_defaults() {
    return read_file(kavrin_test::source_dir() / "tests/core/config/golden/default_settings.toml");
}

}  // namespace

TEST(Settings, DefaultsSaveByteForByteAsTheGoldenFile) {
    const std::string golden = golden_defaults();
    // An empty text gives nothing to compare with, so the test stops here. After this, three texts
    // must agree to the byte: the golden file, DEFAULT_SETTINGS and what save writes. A new
    // default therefore has to be entered in the golden file as well.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(config::DEFAULT_SETTINGS, golden);

    Settings d = Settings::defaults();
    EXPECT_EQ(d.ui_language, "uz");
    EXPECT_EQ(d.ocr.dpi, 300u);
    EXPECT_TRUE(d.ocr.languages.empty());
    ASSERT_EQ(d.models.sources.size(), 2u);
    EXPECT_EQ(d.models.sources[1].variant, "fast");
    EXPECT_FALSE(d.models.catalog_url.has_value());
    // Float equality is exact here: the decimal 0.3 in the text has to end up as the same float as
    // the literal 0.3f.
    EXPECT_EQ(d.ai.temperature, 0.3f);
    EXPECT_EQ(d.ai.max_tokens, 4096u);
    EXPECT_EQ(d.translate.chunk_chars, 1800u);
    EXPECT_FALSE(d.tools.soffice_path.has_value());
    EXPECT_TRUE(d.spelling.enabled);
    EXPECT_FALSE(d.spelling.language.has_value());

    TempDir tmp;
    auto paths = paths::AppPaths::rooted(tmp / "data", tmp / "config", tmp / "cache");
    // save does not create the config folder, so it is made first; without it the save below would
    // end in an Io error.
    fs::create_directories(paths.config);
    ASSERT_TRUE(d.save(paths).has_value());
    EXPECT_EQ(read_file(paths.settings_file()), golden);
    auto back = Settings::load(paths);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, d);
}

TEST(Settings, UserFileIsLaidOverTheDefaults) {
    struct Case {
        const char* name;
        const char* text;
        std::function<void(Settings&)> expect_change;  // applied to the defaults gives the wanted record
    };
    // Tables merge key by key, but an array is replaced whole: the defaults hold two sources, and
    // a user text with one leaves one. The largest values are 4294967295 (2^32 - 1) for dpi and
    // 9223372036854775807 (2^63 - 1) for the interval, the top of TOML's signed 64-bit integers.
    // Present but blank strings are kept as they are, so a catalog_url of "" differs from a
    // missing one.
    const Case cases[] = {
        {"empty", "", [](Settings&) {}},
        {"only comments", "# nothing here\n\n  # still nothing\n", [](Settings&) {}},
        {"root key", "ui_language = \"ru\"", [](Settings& s) { s.ui_language = "ru"; }},
        {"one key of a table", "[ocr]\ndpi = 400\n", [](Settings& s) { s.ocr.dpi = 400; }},
        {"inline table merges like a header table", "ocr = { dpi = 400 }", [](Settings& s) { s.ocr.dpi = 400; }},
        {"dotted keys merge too", "ocr.dpi = 400\nocr.languages = [\"rus\", \"eng\"]",
         [](Settings& s) { s.ocr.dpi = 400; s.ocr.languages = {"rus", "eng"}; }},
        {"one source replaces both",
         "[[models.sources]]\nname = \"mine\"\nvariant = \"fast\"\nurl_template = \"https://m/{code}\"\nextra = 1\n",
         [](Settings& s) { s.models.sources = {{"mine", "fast", "https://m/{code}"}}; }},
        {"empty sources array", "[models]\nsources = []\n", [](Settings& s) { s.models.sources.clear(); }},
        {"optional keys take effect", "[models]\ncatalog_url = \"\"\n[tools]\nsoffice_path = \"  \"\n[spelling]\nlanguage = \"ru\"",
         [](Settings& s) { s.models.catalog_url = ""; s.tools.soffice_path = "  "; s.spelling.language = "ru"; }},
        {"unknown keys and tables are skipped", "colour = \"red\"\n[ocr]\nzoom = 3\n[extra]\na = 1\n", [](Settings&) {}},
        {"keys are case-sensitive", "UI_LANGUAGE = \"en\"\n[OCR]\ndpi = 1\n", [](Settings&) {}},
        {"section without account keeps all five", "[translate]\nchunk_chars = 500\n",
         [](Settings& s) { s.translate.chunk_chars = 500; }},
        {"integer temperature", "[ai]\ntemperature = 1\nmax_tokens = 0\n",
         [](Settings& s) { s.ai.temperature = 1.0f; s.ai.max_tokens = 0; }},
        {"largest values", "[ocr]\ndpi = 4294967295\n[updates]\ncheck_interval_hours = 9223372036854775807\n",
         [](Settings& s) { s.ocr.dpi = 4294967295u; s.updates.check_interval_hours = 9223372036854775807u; }},
        {"an older [models] without the engine digest",
         "[models]\npdfium_release_url = \"https://r\"\n",
         [](Settings& s) { s.models.pdfium_release_url = "https://r"; }},
        {"engine digest", "[models]\npdfium_sha256 = \"ab12\"\n", [](Settings& s) { s.models.pdfium_sha256 = "ab12"; }},
        {"byte order mark", "\xEF\xBB\xBFui_language = \"en\"", [](Settings& s) { s.ui_language = "en"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = Settings::from_toml(c.text);
        ASSERT_TRUE(got.has_value()) << got.error().display();
        // The wanted record starts from fresh defaults in every round, so one case's change cannot
        // leak into the next.
        Settings want = Settings::defaults();
        c.expect_change(want);
        EXPECT_EQ(*got, want);
    }
}

TEST(Settings, WrongValuesFailWithTheirKeyPath) {
    struct Case { const char* text; const char* want; };
    // "Invalid type" is for the wrong kind of value, "invalid value" for an integer out of range:
    // dpi = "300" is the first, dpi = 4294967296, one past the u32 limit, is the second. A wrong
    // element is reported under the key of its array without an index, so the 3 in languages =
    // ["uzb", 3] gives `ocr.languages`. A missing field is named in the message, while the path
    // stops at the array that holds the entry.
    const Case cases[] = {
        {"ocr = 5", "invalid type: integer `5`, expected struct OcrSettings\nin `ocr`"},
        {"ui_language = 5", "invalid type: integer `5`, expected a string\nin `ui_language`"},
        {"tools = \"x\"", "invalid type: string \"x\", expected struct ToolSettings\nin `tools`"},
        {"[ocr]\ndpi = \"300\"", "invalid type: string \"300\", expected u32\nin `ocr.dpi`"},
        {"[ocr]\ndpi = -1", "invalid value: integer `-1`, expected u32\nin `ocr.dpi`"},
        {"[ocr]\ndpi = 4294967296", "invalid value: integer `4294967296`, expected u32\nin `ocr.dpi`"},
        {"[ocr]\ndpi = 2.5", "invalid type: floating point `2.5`, expected u32\nin `ocr.dpi`"},
        {"[ocr]\nlanguages = \"uzb\"", "invalid type: string \"uzb\", expected a sequence\nin `ocr.languages`"},
        {"[ocr]\nlanguages = [\"uzb\", 3]", "invalid type: integer `3`, expected a string\nin `ocr.languages`"},
        {"[models.sources]\nname = \"x\"", "invalid type: map, expected a sequence\nin `models.sources`"},
        {"[[models.sources]]\nname = \"x\"\nvariant = \"best\"", "missing field `url_template`\nin `models.sources`"},
        {"[models]\nsources = [1]", "invalid type: integer `1`, expected struct ModelSource\nin `models.sources`"},
        {"[ai]\ntemperature = \"hot\"", "invalid type: string \"hot\", expected f32\nin `ai.temperature`"},
        {"[translate]\nchunk_chars = -1", "invalid value: integer `-1`, expected usize\nin `translate.chunk_chars`"},
        {"[translate]\ntimeout_secs = \"90\"", "invalid type: string \"90\", expected u64\nin `translate.timeout_secs`"},
        {"translate = \"fast\"", "invalid type: string \"fast\", expected struct TranslateSettings\nin `translate`"},
        {"[account]\nlogin_page = 1.0", "invalid type: floating point `1.0`, expected a string\nin `account.login_page`"},
        {"[updates]\ncheck_interval_hours = -5", "invalid value: integer `-5`, expected u64\nin `updates.check_interval_hours`"},
        {"[spelling]\nenabled = \"yes\"", "invalid type: string \"yes\", expected a boolean\nin `spelling.enabled`"},
        {"[spelling]\nlanguage = [\"uz\"]", "invalid type: sequence, expected a string\nin `spelling.language`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = Settings::from_toml(c.text);
        ASSERT_FALSE(got.has_value());
        EXPECT_TRUE(got.error().is<error::Config>());
        // display() puts "configuration error: " before the message, so the table lists the part
        // after it. The comparison is exact, line break and key path included.
        EXPECT_EQ(got.error().display(), std::string("configuration error: ") + c.want);
    }
}

TEST(Settings, SyntaxErrorsNameLineAndColumn) {
    struct Case { std::string text, head, shown; };
    // In the long case the z stands at column 211: name = " takes 8 columns, the y's 200, then
    // come the closing quote and a space. The excerpt keeps 58 y's after the ellipsis. The caret
    // needs 62 spaces before it: one after the bar, one for the ellipsis, 58 for the y's, one for
    // the quote and one for the space.
    const Case cases[] = {
        {"ui_language = \"ru\"\n[ocr]\ndpi = \n", "TOML parse error at line 3, column ", "\n3 | dpi = \n"},
        {"[ocr]\ndpi = 1\ndpi = 2\n", "TOML parse error at line 3, column ", "\n3 | dpi = 2\n"},
        {"[ocr\n", "TOML parse error at line 1, column ", "\n1 | [ocr\n"},
        {"[ocr]\r\ndpi = \r\n", "TOML parse error at line 2, column ", "\n2 | dpi = \n"},
        // Cut around the column, the caret still under it.
        {"x = 1\nname = \"" + std::string(200, 'y') + "\" z\n", "TOML parse error at line 2, column 211",
         "\n2 | \u2026" + std::string(58, 'y') + "\" z\n  |" + std::string(62, ' ') + "^\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = Settings::from_toml(c.text);
        ASSERT_FALSE(got.has_value());
        ASSERT_TRUE(got.error().is<error::Config>());
        // The error's own text is read instead of display(), because the prefix that display()
        // adds would break the starts_with check.
        const std::string text = got.error().get_if<error::Config>()->text;
        EXPECT_TRUE(text.starts_with(c.head)) << text;
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        EXPECT_NE(text.find("  |"), std::string::npos) << text;
        // The case with \r\n line ends must not carry its carriage return into the excerpt, where
        // a terminal would jump back and write over the line.
        EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    }
}

TEST(Settings, NestingPastTheLimitIsAConfigErrorNamingItsPlace) {
    for (const auto& c : kavrin_test::hostile_toml()) {
        SCOPED_TRACE(c.name);
        auto got = Settings::from_toml(c.text);
        ASSERT_FALSE(got.has_value());
        ASSERT_TRUE(got.error().is<error::Config>());
        const std::string text = got.error().get_if<error::Config>()->text;
        // Failure output is cut to 200 characters so that a very long message cannot flood the
        // log.
        EXPECT_TRUE(text.starts_with("TOML parse error at line ")) << text.substr(0, 200);
        EXPECT_NE(text.find("nested deeper than 128 levels"), std::string::npos) << text.substr(0, 200);
        EXPECT_LT(text.size(), 600u) << "a long line is shown cut around the column";
    }

    // Brackets and dots in strings and comments are text; 128 levels are still read.
    struct Case {
        const char* name;
        std::string text;
        std::optional<toml::source_position> want;
    };
    using kavrin_test::repeated;
    // Header keys, dotted keys and brackets add up. [t and 63 more keys make 64 levels, k and 62
    // more make 63, and one bracket brings the sum to 128, which passes. A second bracket is level
    // 129: the dotted key takes 125 columns and " = [" four more, so it stands at column 130. In
    // the header case the dot before the 129th key is at 2 * 128 + 1 = 257. The multi-line string
    // ends with an escaped quote before its closing three, so a scan that missed the escape would
    // lose track of where the string ends.
    for (const Case& c : std::initializer_list<Case>{
             {"in strings", "a = \"" + repeated("[{.", 500) + "\"\nb = '" + repeated("[", 500) + "'\nc = \"\"\"\n" +
                                repeated("[", 500) + "\\\"\"\"\"\n\"" + repeated(".", 500) + "\" = 1\n", std::nullopt},
             {"in comments", "# " + repeated("[.{", 500) + "\n[t] # " + repeated(".", 500) + "\nx = 1 # [[[\n",
              std::nullopt},
             {"floats and dates in arrays", "x = [" + repeated("1.5, 1979-05-27T07:32:00.999Z, ", 500) + "]\n",
              std::nullopt},
             {"128 levels", "[t" + repeated(".t", 63) + "]\nk" + repeated(".k", 62) + " = [1]\n", std::nullopt},
             {"129 levels", "[t" + repeated(".t", 63) + "]\nk" + repeated(".k", 62) + " = [[1]]\n",
              toml::source_position{2, 130}},
             {"header", "x = 1\n\n[a" + repeated(".a", 128) + "]\n", toml::source_position{3, 257}},
         }) {
        SCOPED_TRACE(c.name);
        auto at = toml_text::too_deep(c.text);
        EXPECT_EQ(at.has_value(), c.want.has_value());
        // Both must hold a value before they are read; when just one does, the check above has
        // already failed.
        if (at && c.want) {
            EXPECT_EQ(at->line, c.want->line);
            EXPECT_EQ(at->column, c.want->column);
        }
    }
}

TEST(TomlText, QuotedStringsReadBackUnchanged) {
    // The text with a NUL is built with its length, 10, because a string_view made from a plain
    // literal would stop at the NUL after three characters.
    for (std::string_view text : std::initializer_list<std::string_view>{
             "", "plain", "\"quoted\" and \\ back", "tab\t cr\r lf\n ff\f bs\b", std::string_view("nul\0 del\x7f\x01", 10),
             "ʻoʼ Ўзбек \U0001F600", "ends with \\"}) {
        SCOPED_TRACE(text);
        const std::string quoted = toml_text::quote(text);
        auto table = toml_text::parse("v = " + quoted + "\n");
        ASSERT_TRUE(table) << quoted;
        EXPECT_EQ((*table)["v"].value<std::string>(), std::string(text));
    }
    EXPECT_EQ(toml_text::quote("a\"b\n\x01"), "\"a\\\"b\\n\\u0001\"");
}

TEST(Settings, LoadingFromDisk) {
    TempDir tmp;
    const fs::path file = tmp / "settings.toml";

    // A missing file is no error: it gives the defaults, as on a first start.
    auto none = Settings::load_from(file);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, Settings::defaults());
    EXPECT_FALSE(fs::exists(file)) << "loading creates nothing";

    // The byte 0xFF cannot occur in UTF-8. The file is refused while it is read, so the error is
    // an Io error with the path and not a parse error with a line and column.
    write_file(file, "ui_language = \"ru\xFF\"\n");
    auto bad_bytes = Settings::load_from(file);
    ASSERT_FALSE(bad_bytes.has_value());
    ASSERT_TRUE(bad_bytes.error().is<error::Io>());
    EXPECT_EQ(bad_bytes.error().display(), "io error at " + file.string() + ": stream did not contain valid UTF-8");

    fs::remove(file);
    // Something is at the path but cannot be read as a file. That must stay apart from a missing
    // file, or the defaults would quietly stand in for it.
    fs::create_directory(file);
    auto folder = Settings::load_from(file);
    ASSERT_FALSE(folder.has_value());
    EXPECT_TRUE(folder.error().is<error::Io>());
}

TEST(Settings, SaveWritesEveryKeyInOrderAndReadsBack) {
    Settings s = Settings::defaults();
    s.ocr.languages = {"uzb", "uzb_cyrl"};
    s.models.catalog_url = "https://catalog";
    // An empty list has to be written as sources = []. If the key were left out, loading would
    // bring back the two default sources and the record would not match.
    s.models.sources.clear();
    s.ai.temperature = 1.0f;
    s.tools.soffice_path = "/opt/lo/program/soffice";
    // An empty string is not the same as no value: it must appear as language = "" and come back
    // as a set optional.
    s.spelling.language = "";
    s.translate.default_target = "quote \" back \\ tab \t line \n ctrl \x01 del \x7F кирилл";

    auto text = s.to_toml();
    ASSERT_TRUE(text.has_value()) << text.error().display();
    // Two languages are spread over lines with a trailing comma; a single one stays on one line,
    // as the end of this test shows. Searching for a run of several keys checks their order as
    // well as their values.
    EXPECT_NE(text->find("[ocr]\nlanguages = [\n    \"uzb\",\n    \"uzb_cyrl\",\n]\nvariant = \"best\"\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("[models]\ncatalog_url = \"https://catalog\"\nsources = []\npdfium_release_url = "), std::string::npos);
    EXPECT_EQ(text->find("[[models.sources]]"), std::string::npos);
    // The decimal point is kept, so a whole number is still written as a TOML float.
    EXPECT_NE(text->find("temperature = 1.0\n"), std::string::npos);
    EXPECT_NE(text->find("[tools]\nsoffice_path = \"/opt/lo/program/soffice\"\nlibreoffice_download"), std::string::npos);
    EXPECT_TRUE(text->ends_with("[spelling]\nenabled = true\nlanguage = \"\"\n"));

    auto back = Settings::from_toml(*text);
    ASSERT_TRUE(back.has_value()) << back.error().display();
    EXPECT_EQ(*back, s);

    s.ocr.languages = {"kaa_Latn"};
    EXPECT_NE(s.to_toml()->find("languages = [\"kaa_Latn\"]\n"), std::string::npos);
}

TEST(Settings, SaveDropsUnknownKeysAndRefusesWhatCannotReadBack) {
    TempDir tmp;
    auto paths = paths::AppPaths::rooted(tmp / "data", tmp / "config", tmp / "cache");
    fs::create_directories(paths.config);
    // colour and zoom are unknown to the record, so loading skips them. save writes from the
    // record and does not edit the old text, which is why they vanish while dpi = 600 survives.
    write_file(paths.settings_file(), "# mine\ncolour = \"red\"\n[ocr]\ndpi = 600\nzoom = 2\n");
    auto loaded = Settings::load(paths);
    ASSERT_TRUE(loaded.has_value());
    ASSERT_TRUE(loaded->save(paths).has_value());
    const std::string saved = read_file(paths.settings_file());
    EXPECT_EQ(saved.find("colour"), std::string::npos);
    EXPECT_EQ(saved.find("zoom"), std::string::npos);
    EXPECT_NE(saved.find("dpi = 600\n"), std::string::npos);

    // Two values a record can hold but TOML cannot: a path with a byte that is not UTF-8, and
    // 9223372036854775808, one above the largest signed 64-bit integer. Both have to be noticed
    // before the file is touched.
    for (auto spoil : std::initializer_list<std::function<void(Settings&)>>{
             [](Settings& s) { s.tools.djvu_dir = std::string("/media/\xFF"); },
             [](Settings& s) { s.updates.check_interval_hours = 9223372036854775808u; },
         }) {
        // Each round spoils its own copy, so the second failure cannot come from the first bad
        // value.
        Settings s = *loaded;
        spoil(s);
        auto r = s.save(paths);
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(r.error().is<error::Config>()) << r.error().display();
        EXPECT_EQ(read_file(paths.settings_file()), saved) << "a refused save leaves the file alone";
    }

    // The record itself is fine and just the folder is missing, so this is an Io error, unlike the
    // Config errors above.
    auto nowhere = Settings::defaults().save(paths::AppPaths::rooted(tmp / "d", tmp / "missing", tmp / "c"));
    ASSERT_FALSE(nowhere.has_value());
    EXPECT_TRUE(nowhere.error().is<error::Io>());
    EXPECT_FALSE(fs::exists(tmp / "missing")) << "save does not create the folder";
}

TEST(Settings, StartupKeepsAFileThatFailedToLoad) {
    TempDir tmp;
    auto paths = paths::AppPaths::rooted(tmp / "data", tmp / "config", tmp / "cache");
    fs::create_directories(paths.config);
    const fs::path bad = paths.config / "settings.toml.bad";

    // With no settings file there is nothing to report and nothing to keep, and startup does not
    // write one either.
    auto fresh = config::load_for_startup(paths);
    EXPECT_FALSE(fresh.error.has_value());
    EXPECT_FALSE(fresh.kept_as.has_value());
    EXPECT_FALSE(fs::exists(paths.settings_file()));

    // An earlier .bad file is already there, to show that the newest failure replaces it:
    // afterwards bad holds the hand-edited text.
    write_file(bad, "an older bad file");
    const std::string hand_edited = "ui_language = \"ru\"\n[ocr]\ndpi = \"high\"  # oops\n";
    write_file(paths.settings_file(), hand_edited);
    auto failed = config::load_for_startup(paths);
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_TRUE(failed.error->is<error::Config>());
    EXPECT_EQ(failed.settings, Settings::defaults());
    ASSERT_TRUE(failed.kept_as.has_value());
    EXPECT_EQ(*failed.kept_as, bad);
    EXPECT_EQ(read_file(bad), hand_edited);
    EXPECT_EQ(read_file(paths.settings_file()), hand_edited) << "the file itself is not changed by loading";

    // Saving the defaults now overwrites the broken settings file. The copy under the other name
    // is then what still holds the user's edits, so it has to be made at load time, before any
    // save.
    ASSERT_TRUE(failed.settings.save(paths).has_value());
    EXPECT_EQ(read_file(bad), hand_edited);

    // The .bad file still exists here, but kept_as speaks of this load alone, so a good load
    // leaves it empty.
    auto good = config::load_for_startup(paths);
    EXPECT_FALSE(good.error.has_value());
    EXPECT_FALSE(good.kept_as.has_value());

    // No copy could be made (a folder holds the name): nothing claims the file was kept.
    fs::remove(bad);
    fs::create_directory(bad);
    write_file(paths.settings_file(), hand_edited);
    // The load error is still reported when the copy fails; kept_as is empty, so a caller cannot
    // point the user to a copy that does not exist.
    auto uncopied = config::load_for_startup(paths);
    ASSERT_TRUE(uncopied.error.has_value());
    EXPECT_FALSE(uncopied.kept_as.has_value());
}

// Writes killed part-way leave their temporary entries (a file from older versions, a
// private folder now) under a new name each time: those of processes no longer running go;
// one of a running process, and anything not named like them, stay.
TEST(Settings, StartupRemovesWhatKilledWritesLeft) {
    TempDir dir;
    auto paths = paths::AppPaths::rooted(dir / "data", dir.path(), dir / "cache");
    // The TempDir itself is the config folder here, so the leftovers below lie right beside
    // settings.toml.
    const fs::path file = dir.write("settings.toml", "ui_language = \"ru\"\n");
    const pid_t child = ::fork();
    // _exit ends the child at once, without running the exit handlers or flushing the buffers it
    // shares in copy with the test process.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);  // reaped: its id names no process now
    const std::string dead = fmt::format(".settings.toml.{}-", child);
    dir.write(dead + "0.tmp", "torn");
    fs::create_directory(dir / (dead + "1.tmp"), dir.path());
    fs::permissions(dir / (dead + "1.tmp"), fs::perms(0700));
    // The folder is not empty, so clearing it takes a recursive removal; a plain remove would
    // fail.
    dir.write(dead + "1.tmp/settings.toml", "torn");
    // Same name pattern, but with the id of this running test, so it has to be taken for a write
    // still in progress.
    const std::string alive = fmt::format(".settings.toml.{}-0.tmp", ::getpid());
    dir.write(alive, "being written");
    dir.write(".settings.toml.bak", "kept");
    dir.write(fmt::format(".settings.toml.{}-x.tmp", child), "not ours");
    auto started = config::load_for_startup(paths);
    EXPECT_EQ(started.settings.ui_language, "ru");
    EXPECT_FALSE(fs::exists(dir / (dead + "0.tmp")));
    EXPECT_FALSE(fs::exists(dir / (dead + "1.tmp")));
    EXPECT_TRUE(fs::exists(dir / alive));
    EXPECT_TRUE(fs::exists(dir / ".settings.toml.bak"));
    EXPECT_EQ(read_file(file), "ui_language = \"ru\"\n");
    // Four entries remain: settings.toml, the one of the running process, the .bak file and the
    // one with -x, which has the dead process's id but no number after it. The count also catches
    // anything startup might have added.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}
