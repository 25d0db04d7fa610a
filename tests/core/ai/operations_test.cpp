// The four AI operations against the fake provider, with the built-in templates.
#include "core/ai/operations.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/ai/defaults.h"
#include "core/ai/library.h"
#include "core/ai/provider.h"
#include "tests/core/ai/support.h"
#include "tests/fakes/ai_server.h"
#include "tests/support/temp_dir.h"

using namespace kavrin_core;
using kavrin_test::AiServer;
using kavrin_test::RecordingStore;
using Pairs = std::vector<std::pair<std::string, std::string>>;

namespace {

ai::PromptTemplate builtin(std::string_view id) {
    for (const auto& row : ai::DEFAULT_TEMPLATES) {
        auto t = ai::parse_template_text(row.text);
        if (t && t->id == id) return *t;
    }
    ADD_FAILURE() << "no built-in " << id;
    return {};
}

std::string sent_user_content(const AiServer& fake) {
    const auto body = nlohmann::json::parse(fake.requests().back().body);
    return body["messages"].back()["content"].get<std::string>();
}

}  // namespace

TEST(BuiltInRendering, OfficialLetterNamesTheFirstMissingFieldAndTheChosenLanguage) {
    const ai::PromptTemplate letter = builtin("official_letter");
    auto missing = letter.render({});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(),
              "configuration error: template official_letter: no value for placeholder {sender}");

    Pairs values;
    for (const auto& f : letter.fields) values.emplace_back(f.key, "v-" + f.key);
    values[0].second = "O'zbek (lotin)";
    auto messages = letter.render(values);
    ASSERT_TRUE(messages) << messages.error().display();
    ASSERT_EQ(messages->size(), 2u);
    const std::string& system = (*messages)[0].content;
    const std::string line2 = system.substr(system.find('\n') + 1, system.find('\n', system.find('\n') + 1) - system.find('\n') - 1);
    EXPECT_TRUE(line2.starts_with("Write the complete document in O'zbek (lotin). For Uzbek")) << line2;
    EXPECT_TRUE((*messages)[1].content.starts_with("Sender organization and details: v-sender\n"));
    EXPECT_TRUE((*messages)[1].content.ends_with("Additional requirements: v-extra"));
}

TEST(AiOperations, DocumentQuestionsSendTheCutDocumentAndTheQuestionUnchanged) {
    AiServer fake;
    fake.expect_key("sk-q");
    fake.set_text("\n  The answer.\n");
    RecordingStore store;
    store.values["anthropic"] = "sk-q";
    kavrin_test::TempDir dir;
    const auto settings = kavrin_test::ai_settings("anthropic", fake.url());

    std::string long_doc;
    for (int i = 0; i < 100000; ++i) long_doc += "я";
    auto answer = ai::ask_about_document(settings, store, dir / "prompts", long_doc, "  Nima?  ");
    ASSERT_TRUE(answer) << answer.error().display();
    EXPECT_EQ(*answer, "The answer.");
    const auto body = nlohmann::json::parse(fake.requests().back().body);
    EXPECT_TRUE(body["system"].get<std::string>().starts_with("You are a careful document assistant"));
    ASSERT_EQ(body["messages"].size(), 1u);
    const std::string user = sent_user_content(fake);
    EXPECT_EQ(user, "<document>\n" + long_doc.substr(0, 120000) + "\n</document>\n\nQuestion:   Nima?");
    EXPECT_EQ(ai::template_files(dir / "prompts")->size(), 11u) << "the folder was seeded";

    ASSERT_TRUE(ai::ask_about_document(settings, store, dir / "prompts", "short", "q"));
    EXPECT_EQ(sent_user_content(fake), "<document>\nshort\n</document>\n\nQuestion: q");

    fake.set_text("   ");
    auto empty = ai::ask_about_document(settings, store, dir / "prompts", "d", "q");
    ASSERT_TRUE(empty) << "an empty answer is no failure";
    EXPECT_EQ(*empty, "");
}

TEST(AiOperations, FailuresComeInTheirOrderAndSendNothing) {
    AiServer fake;
    RecordingStore store;
    kavrin_test::TempDir dir;
    const ai::PromptTemplate letter = builtin("official_letter");

    // A missing placeholder fails before a request; bad settings are reported before it.
    auto provider = ai::Provider::with_key(kavrin_test::ai_settings("local", fake.url()), std::nullopt);
    ASSERT_TRUE(provider);
    auto unrendered = ai::generate_with(*provider, letter, {});
    ASSERT_FALSE(unrendered);
    EXPECT_TRUE(unrendered.error().is<error::Config>());
    auto bad_kind = ai::generate_document(kavrin_test::ai_settings("Local", fake.url()), store, letter, {});
    ASSERT_FALSE(bad_kind);
    EXPECT_EQ(bad_kind.error().display(), "configuration error: unknown ai provider: Local");
    auto no_key = ai::generate_document(kavrin_test::ai_settings("anthropic", fake.url()), store, letter, {});
    ASSERT_FALSE(no_key);
    EXPECT_EQ(no_key.error().display(), "ai provider error: API key for anthropic is not set");

    // A prompts folder that cannot be made is reported before the provider settings.
    dir.write("file", "");
    auto no_folder = ai::ask_about_document(kavrin_test::ai_settings("bad", fake.url()), store, dir / "file/prompts",
                                            "d", "q");
    ASSERT_FALSE(no_folder);
    EXPECT_TRUE(no_folder.error().is<error::Io>()) << no_folder.error().display();
    EXPECT_TRUE(store.asked == std::vector<std::string>{"anthropic"}) << "only the no-key case read the store";
    EXPECT_EQ(fake.request_count(), 0u);

    // With every value given, generate_document reaches the provider.
    Pairs values;
    for (const auto& f : letter.fields) values.emplace_back(f.key, f.key);
    fake.set_text("Letter");
    auto generated = ai::generate_document(kavrin_test::ai_settings("openai_compatible", fake.url()), store, letter, values);
    ASSERT_TRUE(generated) << generated.error().display();
    EXPECT_EQ(*generated, "Letter");
}
