// Reading one template file: the schema, its errors and line ends.
#include "core/ai/template.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

using namespace kavrin_core;
using ai::parse_template_text;

namespace {

const std::string kHead = "id = \"t\"\ntitle = \"T\"\nsystem = \"s\"\nuser = \"u\"\n";

}  // namespace

TEST(TemplateText, ReadsEveryKeyAndIgnoresUnknownOnes) {
    // Top-level keys have to come before the first [[fields]] header, because TOML gives whatever
    // follows a header to that table.
    auto t = parse_template_text(kHead + "max_document_chars = 0\nextra = 1\n"
                                         "[[fields]]\nkey = \"a\"\nlabel = \"A\"\nmultiline = true\ndefault = \"\"\n"
                                         "options = [\"x\", \"y\"]\nnote = \"ignored\"\n"
                                         "[[fields]]\nkey = \"b\"\nlabel = \"B\"\nmultiline = false\n");
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->id, "t");
    // Zero is a limit of its own, distinct from the absent one checked below.
    EXPECT_EQ(t->max_document_chars, 0u);
    ASSERT_EQ(t->fields.size(), 2u);
    // An empty default is kept as a value; the second field, which has no default key, gets
    // nullopt.
    EXPECT_EQ(t->fields[0], (ai::TemplateField{"a", "A", true, "", {"x", "y"}}));
    EXPECT_EQ(t->fields[1], (ai::TemplateField{"b", "B", false, std::nullopt, {}}));

    auto bare = parse_template_text(kHead);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->fields.empty());
    EXPECT_FALSE(bare->max_document_chars);
}

TEST(TemplateText, CrLfBecomesLf) {
    // TOML drops the line break right after the opening quotes, so the text begins at "a". The
    // user value holds a backslash and an r, which become a CR only when the string is decoded.
    auto t = parse_template_text("id = \"t\"\r\ntitle = \"T\"\r\nsystem = '''\r\na\r\nb\r\n'''\r\nuser = \"u\\r\"\r\n");
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->system, "a\nb\n");
    EXPECT_EQ(t->user, "u\r") << "an escaped CR is text";
}

TEST(TemplateText, InvalidFilesNameTheKeyConcerned) {
    struct Case {
        std::string_view name;
        std::string text;
        std::string want;  // part of the message
    };
    const Case cases[] = {
        {"missing id", "title = \"T\"\nsystem = \"s\"\nuser = \"u\"\n", "missing field `id`"},
        {"missing multiline", kHead + "[[fields]]\nkey = \"a\"\nlabel = \"A\"\n", "missing field `multiline`"},
        {"multiline as text", kHead + "[[fields]]\nkey = \"a\"\nlabel = \"A\"\nmultiline = \"yes\"\n",
         "expected a boolean for key `fields[0].multiline`"},
        {"negative limit", kHead + "max_document_chars = -1\n", "expected a non-negative integer"},
        {"fractional limit", kHead + "max_document_chars = 1.5\n", "invalid type: float"},
        {"field not a table", kHead + "fields = [1]\n", "expected struct TemplateField"},
        {"options not strings", kHead + "[[fields]]\nkey = \"a\"\nlabel = \"A\"\nmultiline = true\noptions = [1]\n",
         "fields[0].options[0]"},
        {"title not text", "id = \"t\"\ntitle = 3\nsystem = \"s\"\nuser = \"u\"\n", "key `title`"},
        {"duplicate key", kHead + "id = \"again\"\n", "TOML parse error at line 5"},
        {"syntax", "id = \n", "TOML parse error at line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = parse_template_text(c.text);
        ASSERT_FALSE(t);
        EXPECT_NE(t.error().find(c.want), std::string::npos) << t.error();
    }
}

TEST(TemplateFile, ReadErrorsAreIoAndParseErrorsNameTheFile) {
    kavrin_test::TempDir dir;
    // Readable text with broken TOML is a configuration error, with the file's path ahead of the
    // parser's words.
    auto bad = ai::parse_template(dir.write("bad.toml", "id = \n"));
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().display().starts_with("configuration error: " + (dir / "bad.toml").string() + ": "));

    // The byte 0xFF cannot occur in UTF-8, so this fails as a read error, before the missing keys
    // could matter.
    auto binary = ai::parse_template(dir.write("bin.toml", "id = \"\xFF\"\n"));
    ASSERT_FALSE(binary);
    EXPECT_TRUE(binary.error().is<error::Io>());
    EXPECT_EQ(binary.error().get_if<error::Io>()->path, dir / "bin.toml");

    auto absent = ai::parse_template(dir / "none.toml");
    ASSERT_FALSE(absent);
    EXPECT_TRUE(absent.error().is<error::Io>());
}
