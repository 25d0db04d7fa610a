// The prompts folder: which files count, seeding, loading all or one by id, and the
// built-in templates themselves.
#include "core/ai/library.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "core/ai/defaults.h"
#include "tests/support/temp_dir.h"

using namespace kavrin_core;
namespace fs = std::filesystem;
using kavrin_test::TempDir;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string tmpl(std::string_view id, std::string_view title) {
    return fmt::format("id = \"{}\"\ntitle = \"{}\"\nsystem = \"s\"\nuser = \"u\"\n", id, title);
}

std::vector<std::string> names(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.filename().string());
    return out;
}

const std::vector<std::string> kSeeded{"_document_qa.toml",     "application.toml",       "business_proposal.toml",
                                       "contract.toml",         "cv.toml",                "explanatory_note.toml",
                                       "meeting_minutes.toml",  "official_letter.toml",   "power_of_attorney.toml",
                                       "press_release.toml",    "report.toml"};

}  // namespace

TEST(TemplateFolder, ListsDirectTomlFilesInByteOrder) {
    TempDir dir;
    for (const char* name : {"b.toml", "a.b.toml", "Z.toml", "_x.toml", "readme.txt", "Notes.TOML", ".toml", "c.toml.bak"})
        dir.write(name, "");
    fs::create_directories(dir / "old.toml");
    dir.write("sub/inner.toml", "");
    fs::create_symlink(dir / "b.toml", dir / "link.toml");
    fs::create_symlink(dir / "absent", dir / "dangling.toml");
    auto files = ai::template_files(dir.path());
    ASSERT_TRUE(files);
    EXPECT_EQ(names(*files), (std::vector<std::string>{"Z.toml", "_x.toml", "a.b.toml", "b.toml", "link.toml"}));
    EXPECT_TRUE(ai::is_internal("/p/_x.toml"));
    EXPECT_FALSE(ai::is_internal("/p/x_.toml"));

    auto missing = ai::template_files(dir / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().get_if<error::Io>()->path, dir / "none");
}

TEST(TemplateFolder, SeedsAnEmptyFolderAndListsTheTenByTitle) {
    TempDir dir;
    const fs::path prompts = dir / "config/prompts";
    dir.write("config/prompts/readme.txt", "not a template");
    dir.write("config/prompts/Notes.TOML", "");
    auto list = ai::load_templates(prompts);
    ASSERT_TRUE(list) << list.error().display();
    EXPECT_EQ(names(*ai::template_files(prompts)), kSeeded);
    for (const auto& row : ai::DEFAULT_TEMPLATES) EXPECT_EQ(slurp(prompts / row.file_name), row.text);
    std::vector<std::string> titles;
    for (const auto& t : *list) titles.push_back(t.title);
    EXPECT_EQ(titles, (std::vector<std::string>{
                          "Ariza / Application", "Bayonnoma / Meeting minutes", "Hisobot / Report",
                          "Ishonchnoma / Power of attorney", "Press-reliz / Press release",
                          "Rasmiy xat / Official letter", "Rezyume (CV) / Resume", "Shartnoma / Contract",
                          "Tijoriy taklif / Business proposal", "Tushuntirish xati / Explanatory note"}));
}

TEST(TemplateFolder, AFolderWithAnyTemplateIsLeftAsItIs) {
    TempDir dir;
    dir.write("_document_qa.toml", tmpl("document_qa", "Mine"));
    auto list = ai::load_templates(dir.path());
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());
    auto qa = ai::load_template(dir.path(), "document_qa");
    ASSERT_TRUE(qa);
    EXPECT_EQ(qa->title, "Mine");
    EXPECT_EQ(names(*ai::template_files(dir.path())), std::vector<std::string>{"_document_qa.toml"});
}

TEST(TemplateFolder, SortsByTitleBytesKeepingFileOrderForEqualTitles) {
    TempDir dir;
    dir.write("a.toml", tmpl("1", "apple"));
    dir.write("b.toml", tmpl("2", "Zebra"));
    dir.write("c.toml", tmpl("3", "Ölçü"));
    dir.write("d.toml", tmpl("4", "apple"));
    dir.write("e.toml", tmpl("5", "app"));
    dir.write("_i.toml", "broken = ");
    auto list = ai::load_templates(dir.path());
    ASSERT_TRUE(list) << list.error().display();
    std::vector<std::string> ids;
    for (const auto& t : *list) ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"2", "5", "1", "4", "3"}));
}

TEST(TemplateFolder, AnInvalidFileFailsTheListAndHidesLaterIds) {
    TempDir dir;
    dir.write("_document_qa.toml", tmpl("document_qa", "QA"));
    dir.write("m.toml", "id = \n");
    auto list = ai::load_templates(dir.path());
    ASSERT_FALSE(list);
    EXPECT_TRUE(list.error().display().starts_with("configuration error: " + (dir / "m.toml").string() + ": TOML parse error"))
        << list.error().display();
    EXPECT_TRUE(ai::load_template(dir.path(), "document_qa")) << "an invalid file after the match is not read";

    dir.write("A.toml", "id = 3\n");
    auto hidden = ai::load_template(dir.path(), "document_qa");
    ASSERT_FALSE(hidden);
    EXPECT_NE(hidden.error().display().find("A.toml"), std::string::npos);

    fs::remove(dir / "A.toml");
    dir.write("_document_qa.toml", "id = [\n");
    auto invalid_own = ai::load_template(dir.path(), "document_qa");
    ASSERT_FALSE(invalid_own) << "the built-in never replaces an invalid file";
    EXPECT_NE(invalid_own.error().display().find("_document_qa.toml"), std::string::npos);
}

TEST(TemplateFolder, LoadTemplateTakesTheFirstFileAndFallsBackToTheBuiltIn) {
    TempDir dir;
    dir.write("x.toml", tmpl("dup", "first"));
    dir.write("y.toml", tmpl("dup", "second"));
    auto dup = ai::load_template(dir.path(), "dup");
    ASSERT_TRUE(dup);
    EXPECT_EQ(dup->title, "first");

    // Deleted: the built-in is written back.
    auto restored = ai::load_template(dir.path(), "document_qa");
    ASSERT_TRUE(restored) << restored.error().display();
    EXPECT_EQ(restored->max_document_chars, 60000u);
    EXPECT_EQ(slurp(dir / "_document_qa.toml"), ai::DEFAULT_TEMPLATES[0].text);

    // Its id edited: the user's text is kept as a .bak beside the restored built-in.
    const std::string edited = tmpl("my_qa", "My QA");
    dir.write("_document_qa.toml", edited);
    auto again = ai::load_template(dir.path(), "document_qa");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, "document_qa");
    EXPECT_EQ(slurp(dir / "_document_qa.toml"), ai::DEFAULT_TEMPLATES[0].text);
    EXPECT_EQ(slurp(dir / "_document_qa.toml.bak"), edited);
    EXPECT_TRUE(ai::load_template(dir.path(), "my_qa").error().display().find("not found") != std::string::npos)
        << "the .bak is no template";

    TempDir empty;
    auto none = ai::load_template(empty / "p", "nope");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().display(),
              "configuration error: prompt template nope not found in " + (empty / "p").string());
    EXPECT_EQ(ai::template_files(empty / "p")->size(), 11u) << "seeded first";
}

TEST(TemplateFolder, AFailedSeedingLeavesNoPartialFile) {
    TempDir dir;
    // A folder in the place of the third built-in: those before it are written whole, it fails.
    fs::create_directories(dir / "p/application.toml");
    auto seeded = ai::ensure_seeded(dir / "p");
    ASSERT_FALSE(seeded);
    EXPECT_EQ(seeded.error().get_if<error::Io>()->path, dir / "p/application.toml");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir / "p")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"_document_qa.toml", "application.toml", "official_letter.toml"}));
    EXPECT_EQ(slurp(dir / "p/_document_qa.toml"), ai::DEFAULT_TEMPLATES[0].text);

    dir.write("file", "");
    auto not_folder = ai::load_templates(dir / "file/p");
    ASSERT_FALSE(not_folder);
    EXPECT_EQ(not_folder.error().get_if<error::Io>()->path, dir / "file/p");
}

TEST(BuiltInTemplates, FieldsTextsAndPlaceholdersFollowTheScheme) {
    const std::string line2 =
        "Write the complete document in {language}. For Uzbek use the official Latin alphabet with correct o\u02BB "
        "and g\u02BB letters unless Cyrillic is requested; for Karakalpak use the Karakalpak Latin alphabet.";
    int with_blanks = 0;
    for (size_t i = 0; i < ai::DEFAULT_TEMPLATES.size(); ++i) {
        const auto& row = ai::DEFAULT_TEMPLATES[i];
        SCOPED_TRACE(row.file_name);
        auto t = ai::parse_template_text(row.text);
        ASSERT_TRUE(t) << t.error();
        EXPECT_EQ(std::string(row.file_name), (i == 0 ? "_" : "") + t->id + ".toml");
        EXPECT_TRUE(t->system.ends_with("\n") && t->user.ends_with("\n"));
        if (i == 0) {
            EXPECT_TRUE(t->fields.empty());
            EXPECT_TRUE(t->system.starts_with(
                "You are a careful document assistant inside Kavrin Desktop (kavrin.example).\n"));
            EXPECT_EQ(t->user, "<document>\n{document}\n</document>\n\nQuestion: {question}\n");
            continue;
        }
        EXPECT_FALSE(t->max_document_chars);
        ASSERT_GE(t->fields.size(), 6u);
        EXPECT_EQ(t->fields.front(), (ai::TemplateField{"language", "Til / Language", false, "O'zbek (lotin)",
                                                        {"O'zbek (lotin)", "O'zbek (kirill)", "Qoraqalpoq", "Русский",
                                                         "English"}}));
        EXPECT_EQ(t->fields.back(),
                  (ai::TemplateField{"extra", "Qo'shimcha talablar / Extra requirements", true, "", {}}));
        const auto lines = t->system.substr(t->system.find('\n') + 1);
        EXPECT_TRUE(lines.starts_with(line2 + "\n\n"));
        EXPECT_NE(t->system.find("as Markdown"), std::string::npos);
        with_blanks += t->system.find("\"____\"") != std::string::npos;
        for (const auto& f : t->fields) {
            const std::string ph = "{" + f.key + "}";
            const std::string& where = f.key == "language" ? t->system : t->user;
            const std::string& other = f.key == "language" ? t->user : t->system;
            EXPECT_EQ(where.find(ph), where.rfind(ph)) << ph;
            EXPECT_NE(where.find(ph), std::string::npos) << ph;
            EXPECT_EQ(other.find(ph), std::string::npos) << ph;
        }
    }
    EXPECT_EQ(with_blanks, 6);
}
