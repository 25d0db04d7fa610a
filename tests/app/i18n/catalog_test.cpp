// The four built-in catalogs hold exactly the keys of catalog_keys.txt with the same
// placeholders, and every key the program looks up exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "app/i18n.h"
#include "core/embedded.h"
#include "tests/support/dirs.h"

// Compares the embedded catalogs with the embedded key list, and the key list with the literal
// lookups found in the program's sources. key_lines() parses the list with its repeats, and
// expected_keys() turns it into the map that both comparisons use. The tests gather offending keys
// in vectors and print them through join(), so one run shows many problems at once. A new key
// therefore has to go into the list, its expected size and the four catalogs together.
KAVRIN_DECLARE_EMBEDDED(i18n_uz);
KAVRIN_DECLARE_EMBEDDED(i18n_kaa);
KAVRIN_DECLARE_EMBEDDED(i18n_ru);
KAVRIN_DECLARE_EMBEDDED(i18n_en);
KAVRIN_DECLARE_EMBEDDED(i18n_catalog_keys);

namespace kavrin_desktop::i18n {
namespace {

namespace fs = std::filesystem;

using Placeholders = std::set<std::string>;

std::string_view catalog_text(Locale l) {
    switch (l) {
        case Locale::Uz: return KAVRIN_EMBEDDED(i18n_uz);
        case Locale::Kaa: return KAVRIN_EMBEDDED(i18n_kaa);
        case Locale::Ru: return KAVRIN_EMBEDDED(i18n_ru);
        case Locale::En: return KAVRIN_EMBEDDED(i18n_en);
    }
    // Reached only by a value outside the four locales. With no default case, a compiler can warn
    // when a new locale is left out of the switch.
    return {};
}

// catalog_keys.txt: "key name name…" per line, '#' starts a comment line. Every line as
// written, repeated keys included.
std::vector<std::pair<std::string, Placeholders>> key_lines() {
    std::vector<std::pair<std::string, Placeholders>> lines;
    std::istringstream in{std::string(KAVRIN_EMBEDDED(i18n_catalog_keys))};
    for (std::string line; std::getline(in, line);) {
        // The '#' must be the line's first character; after a space it would be read as a key.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        Placeholders names;
        // A set, so the order of the names does not matter: "job.progress done total percent"
        // gives the key job.progress with done, percent and total.
        for (std::string n; words >> n;) names.insert(n);
        lines.emplace_back(std::move(key), std::move(names));
    }
    return lines;
}

std::map<std::string, Placeholders> expected_keys() {
    std::map<std::string, Placeholders> keys;
    // emplace keeps the first line of a repeated key and ignores later ones;
    // KeyListHasEveryKeyOnce is what reports repeats.
    for (auto& [key, names] : key_lines()) keys.emplace(std::move(key), std::move(names));
    return keys;
}

Placeholders placeholders_of(const std::string& text) {
    // Names start with a letter or an underscore, so "{0}" and "{ name }" are not placeholders
    // here. Static, so the pattern is compiled once.
    static const std::regex name(R"(\{([A-Za-z_][A-Za-z0-9_]*)\})");
    Placeholders out;
    // Group 1 is the name without its braces: "{done} of {total} ({percent}%)" gives done, percent
    // and total.
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it) out.insert((*it)[1]);
    return out;
}

std::string join(const std::vector<std::string>& items, std::size_t limit = 25) {
    std::string out;
    // The line break comes before each item, so the list starts below the caller's message. With
    // 30 items and the default limit, 25 are printed, then "… and 5 more".
    for (std::size_t i = 0; i < items.size() && i < limit; ++i) out += "\n  " + items[i];
    if (items.size() > limit) out += "\n  … and " + std::to_string(items.size() - limit) + " more";
    return out;
}

// Keys whose value is neither a string nor a table.
void collect_non_strings(const std::string& prefix, const toml::table& table, std::vector<std::string>& out) {
    for (const auto& [key, node] : table) {
        // Builds the dotted form used in the key list: "title" inside the table "app" becomes
        // "app.title". The empty prefix at the top level adds no dot.
        std::string full = prefix.empty() ? std::string(key.str()) : prefix + "." + std::string(key.str());
        if (const auto* sub = node.as_table()) {
            collect_non_strings(full, *sub, out);
        } else if (!node.is_string()) {
            out.push_back(std::move(full));
        }
    }
}

TEST(Catalogs, KeyListHasEveryKeyOnce) {
    std::set<std::string> seen;
    std::vector<std::string> repeated;
    for (const auto& [key, names] : key_lines()) {
        // Every occurrence after the first is reported, so a key listed three times appears twice.
        if (!seen.insert(key).second) repeated.push_back(key);
    }
    EXPECT_TRUE(repeated.empty()) << repeated.size() << " keys listed more than once:" << join(repeated);
    // Must change with the list. It catches a key dropped from the list and all the catalogs
    // together, which the comparison between them would not notice.
    EXPECT_EQ(seen.size(), 816u);
}

TEST(Catalogs, EachParsesToStringsOnly) {
    for (Locale l : kLocales) {
        SCOPED_TRACE(code(l));
        toml::table doc;
        try {
            doc = toml::parse(catalog_text(l));
        } catch (const toml::parse_error& e) {
            // FAIL leaves the whole test, so the locales after a broken catalog are not checked in
            // that run.
            FAIL() << e.description() << " at line " << e.source().begin.line;
        }
        std::vector<std::string> not_strings;
        collect_non_strings("", doc, not_strings);
        EXPECT_TRUE(not_strings.empty()) << "values that are not strings:" << join(not_strings);
    }
}

TEST(Catalogs, HoldExactlyTheListedKeysWithTheirPlaceholders) {
    const auto want = expected_keys();
    for (Locale l : kLocales) {
        SCOPED_TRACE(code(l));
        auto parsed = parse_catalog(catalog_text(l));
        // Has to stop the test here, because parsed is dereferenced below.
        ASSERT_TRUE(parsed) << parsed.error().debug();
        std::vector<std::string> missing, extra, wrong, empty;
        for (const auto& [key, names] : want) {
            auto it = parsed->find(key);
            if (it == parsed->end()) {
                missing.push_back(key);
                // A missing key has no text to check, and the iterator must not be dereferenced.
                continue;
            }
            if (it->second.empty()) empty.push_back(key);
            // Compared as sets: a translation may reorder or repeat a placeholder, but not lose or
            // add one. An empty text for a key with placeholders lands in both lists.
            if (placeholders_of(it->second) != names) wrong.push_back(key + " = \"" + it->second + "\"");
        }
        for (const auto& [key, text] : *parsed) {
            // The opposite direction: the loop above visits only listed keys and cannot see
            // additional ones.
            if (!want.contains(key)) extra.push_back(key);
        }
        EXPECT_TRUE(missing.empty()) << missing.size() << " keys missing:" << join(missing);
        EXPECT_TRUE(extra.empty()) << extra.size() << " keys not in the list:" << join(extra);
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " texts with other placeholders:" << join(wrong);
        EXPECT_TRUE(empty.empty()) << empty.size() << " empty texts:" << join(empty);
    }
}

TEST(Catalogs, FixedTexts) {
    I18n i18n("en");
    for (Locale l : kLocales) {
        SCOPED_TRACE(code(l));
        auto title = i18n.catalog(l).find("app.title");
        // Must hold before title is dereferenced on the next line.
        ASSERT_NE(title, i18n.catalog(l).end());
        EXPECT_EQ(title->second, "Kavrin Desktop");
    }
    // Texts other parts of the program and its users rely on, in English.
    for (const auto& [key, text] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"common.error", "Error"},
             {"drop.unsupported", "This file type is not supported yet."},
             {"settings.saved", "Settings saved."},
             {"job.cancelled", "The task was cancelled."},
             {"job.offline", "No internet connection. Check your connection and try again."},
             {"job.failed", "Something went wrong:"},
             {"job.unavailable", "This feature is not available in this version yet."},
             {"job.working", "Working…"},
             {"job.progress", "{done} of {total} ({percent}%)"},
             {"job.downloading_model", "Downloading the {name} model…"},
             {"account.signed_in", "Signed in"},
             {"account.denied", "Sign-in was cancelled in the browser"},
             {"account.login_failed", "Sign-in failed"},
             {"account.session_ended", "Your session ended. Please sign in again."},
             {"account.signed_out", "Signed out"},
             {"updates.up_to_date", "Everything is up to date."},
             {"updates.unreachable", "Could not check for updates. Check your internet connection."},
             {"updates.app_available", "Kavrin Desktop {version} is available"},
             {"models.updated", "The language model was updated."},
             {"nav.models_hint", "Manage text recognition languages and offline packs"},
             {"nav.settings_hint", "Language, appearance, AI, translation and tools"},
             {"doc_translate.sheet", "Sheet «{name}»"},
             {"spell.installed", "The spelling dictionary was installed."},
             {"spell.imported", "The spelling dictionary was imported."},
             {"spell.removed", "The spelling dictionary was removed."},
         }) {
        // No values are passed, so placeholders are expected unfilled, as in "Sheet «{name}»".
        EXPECT_EQ(i18n.t(key), text) << key;
    }
}

// Every literal key passed to t(…) or tf(…) in the program's sources is in the catalogs.
TEST(Catalogs, EveryKeyLookedUpInTheSourcesExists) {
    const fs::path root = kavrin_test::source_dir();
    const fs::path app = root / "app";
    // Stops before the directory iterator, which throws when the folder cannot be opened.
    ASSERT_TRUE(fs::is_directory(app)) << app;

    const auto keys = expected_keys();
    // The word boundary keeps out functions whose names merely end in t, such as format("x"). Only
    // the first literal is read, so t("nav." + name) would be looked up as "nav." and reported.
    // Literals containing a backslash are skipped.
    static const std::regex call(R"re(\btf?\(\s*"([^"\\]+)")re");
    std::vector<std::string> unknown;
    std::size_t seen = 0;
    for (const auto& entry : fs::recursive_directory_iterator(app)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path());
        std::string line;
        // Lines are matched one at a time, so a call with its literal on the following line is not
        // seen. n counts from 1 for the report.
        for (int n = 1; std::getline(in, line); ++n) {
            for (std::sregex_iterator it(line.begin(), line.end(), call), end; it != end; ++it) {
                ++seen;
                const std::string key = (*it)[1];
                if (!keys.contains(key)) {
                    unknown.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(n) + " " +
                                      key);
                }
            }
        }
    }
    EXPECT_TRUE(unknown.empty()) << "keys looked up but not in the catalogs:" << join(unknown, 100);
    // Recorded in the test results for information; no check depends on the count.
    RecordProperty("literal_lookups", static_cast<int>(seen));
}

}  // namespace
}  // namespace kavrin_desktop::i18n
