// Placeholders, rendering into messages and cutting a document to a character limit.
#include <gtest/gtest.h>

#include "core/ai/render.h"
#include "core/ai/template.h"

using namespace kavrin_core;
using ai::Message;
using ai::Role;

// Covers the way from template text to chat messages: fill_placeholders puts values into one text,
// render merges field defaults with the caller's values and builds the system and user messages
// from the results, and truncate_chars shortens a document by code points. A placeholder without a
// value and a prompt past the size cap are both configuration errors that name the template.
TEST(Placeholders, FillInOnePassWithoutEscapes) {
    // The value of x looks like a placeholder itself; it must come out as "{name}", since inserted
    // text is not scanned again.
    const ai::ValueMap values{{"name", "V"}, {"x", "{name}"}, {"a_1", "ok"}};
    struct Case {
        std::string_view text, want;
    };
    // Braces that do not enclose a well-formed name stay as text: empty, with a blank or a dash
    // inside, or never closed. In "{{name}}" the first brace is text and the inner pair is filled,
    // which gives "{V}".
    const Case cases[] = {
        {"plain text", "plain text"},     {"{}", "{}"},
        {"{ name}", "{ name}"},           {"end {name", "end {name"},
        {"{{name}}", "{V}"},             {"{a-b}", "{a-b}"},
        {"v={x}", "v={name}"},            {"{a_1}{name}", "okV"},
        {"} {name} {", "} V {"},          {"{", "{"},
        {"Привет {name}!", "Привет V!"},
    };
    for (const Case& c : cases) {
        auto out = ai::fill_placeholders("t", c.text, values);
        ASSERT_TRUE(out) << c.text;
        EXPECT_EQ(*out, c.want) << c.text;
    }
    // Capitals and a leading digit do form a name, so these are errors, not literal text. Lookup
    // is case-sensitive: "name" has a value, "Name" has none.
    for (std::string_view missing : {"{Name}", "a {9lives} b"}) {
        auto out = ai::fill_placeholders("official_letter", missing, values);
        ASSERT_FALSE(out) << missing;
        EXPECT_TRUE(out.error().display().starts_with("configuration error: template official_letter: no value for "
                                                      "placeholder {"))
            << out.error().display();
    }
}

TEST(Render, DefaultsThenValuesThenTrimmedMessages) {
    ai::PromptTemplate t{"t", "T", "  {lang}\n", "\n{a} {b} {document}\n", {}, std::nullopt};
    t.fields = {{"lang", "L", false, "uz", {}}, {"a", "A", false, "", {}}, {"b", "B", false, std::nullopt, {}}};
    // The key b comes twice and the later value wins; document is usable without being declared as
    // a field.
    const std::pair<std::string, std::string> values[] = {{"b", "1"}, {"document", "D"}, {"b", "2"}};
    auto messages = t.render(values);
    ASSERT_TRUE(messages) << messages.error().display();
    // The user text becomes "\n 2 D\n", as a defaults to an empty string, and trimming leaves "2
    // D".
    EXPECT_EQ(*messages, (std::vector<Message>{{Role::System, "uz"}, {Role::User, "2 D"}}));

    // A blank value given by the caller still overrides the default "uz". The system text then
    // trims to nothing and its message is dropped, while an empty user message stays.
    const std::pair<std::string, std::string> blank_lang[] = {{"lang", " \n"}, {"b", ""}, {"document", ""}};
    auto no_system = t.render(blank_lang);
    ASSERT_TRUE(no_system);
    EXPECT_EQ(*no_system, (std::vector<Message>{{Role::User, ""}}));

    // The default of a is an empty string, which counts as a value; b has no default, so it is the
    // first one missing.
    auto missing = t.render({});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "configuration error: template t: no value for placeholder {b}");
}

TEST(Render, APromptPastTheCapIsRefusedNotGrown) {
    // A template repeating a large value: 64 x 1 MiB would be 64 MiB of prompt.
    std::string user;
    for (int i = 0; i < 64; ++i) user += "{document} ";
    const ai::PromptTemplate t{"big", "T", "{document}", user, {}, std::nullopt};
    const std::string document(1u << 20, 'd');
    const std::pair<std::string, std::string> values[] = {{"document", document}};
    auto refused = t.render(values);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "configuration error: template big: the prompt is larger than 16 MiB");
    const auto* config = refused.error().get_if<kavrin_core::error::Config>();
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->too_large) << "told apart from a broken template";

    // Up to the cap, both texts together, it renders.
    const ai::PromptTemplate fits{"fits", "T", "{document}", "{document}{document}", {}, std::nullopt};
    auto ok = fits.render(values);
    ASSERT_TRUE(ok) << ok.error().display();
    EXPECT_EQ(ok->back().content.size(), 2 * document.size());

    // The system text takes its share of the cap: each text alone under it, together past it.
    const std::string half(8u << 20, 'h');
    const std::pair<std::string, std::string> halves[] = {{"document", half}, {"more", "m"}};
    const ai::PromptTemplate at_cap{"at", "T", "{document}", "{document}", {}, std::nullopt};
    // 8 MiB in each text makes exactly 16 MiB, so the cap itself is still allowed.
    EXPECT_TRUE(at_cap.render(halves));
    const ai::PromptTemplate past_cap{"past", "T", "{document}", "{document}{more}", {}, std::nullopt};
    auto past = past_cap.render(halves);
    ASSERT_FALSE(past) << "16 MiB and one byte went out as one request";
    EXPECT_EQ(past.error().display(), "configuration error: template past: the prompt is larger than 16 MiB");

    struct Case { std::string_view text; size_t limit; bool ok; };
    const ai::ValueMap small{{"v", "12345"}};
    // The limit applies to the bytes of the result: "a{v}b" grows to "a12345b", 7 bytes. In "{v}{"
    // the literal brace after the value is the sixth byte and breaks a limit of 5.
    for (const Case& c : {Case{"a{v}b", 7, true}, Case{"a{v}b", 6, false}, Case{"{v}{", 5, false}, Case{"{v}", 5, true}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ai::fill_placeholders("s", c.text, small, c.limit).has_value(), c.ok);
    }
}

TEST(TruncateChars, CountsCodePointsAndBorrows) {
    EXPECT_EQ(ai::truncate_chars("abc", std::nullopt), "abc");
    EXPECT_EQ(ai::truncate_chars("abc", 0), "");
    EXPECT_EQ(ai::truncate_chars("abc", 3), "abc");
    // Four code points are kept, which take 1 + 2 + 1 + 4 = 8 bytes; no character is split.
    EXPECT_EQ(ai::truncate_chars("aжb😀c", 4), "aжb😀");

    std::string cyrillic;
    for (int i = 0; i < 60001; ++i) cyrillic += "ж";
    const std::string_view cut = ai::truncate_chars(cyrillic, 60000);
    // The result is a view into the input, not a copy, so the input has to outlive it.
    EXPECT_EQ(cut.data(), cyrillic.data());
    EXPECT_EQ(cut.size(), 120000u);
    // Exactly 60000 characters with a limit of 60000: nothing is cut, and the count stops at the
    // end of the view although the string behind it goes on.
    EXPECT_EQ(ai::truncate_chars(std::string_view(cyrillic).substr(0, 120000), 60000).size(), 120000u);
}
