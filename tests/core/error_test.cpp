/*
 * Pins the text a user or log gets from CoreError: display(), debug(), the form of a path that is
 * not valid UTF-8, the way KV_TRY carries an error upward, and the single line service_words makes
 * of a server's reply. The tests share no state; those with many inputs loop over a table, one row
 * to a rule.
 */
#include "core/error.h"

#include <gtest/gtest.h>

#include <string_view>

using kavrin_core::CoreError;

TEST(CoreError, DisplayTexts) {
    struct Case { CoreError error; std::string want; };
    // Most kinds put a fixed prefix before their words, but unauthenticated and other show the
    // words alone, so an empty message displays as an empty string. io takes either an error code,
    // which adds "(os error N)", or ready words.
    std::vector<Case> cases{
        {CoreError::pdf("bad"), "pdf error: bad"},
        {CoreError::ocr("x"), "ocr error: x"},
        {CoreError::model_not_installed("uzb"), "model uzb is not installed"},
        {CoreError::conversion("c"), "conversion error: c"},
        {CoreError::tool_unavailable("soffice", ""), "external tool soffice is not available: "},
        {CoreError::network("down"), "network error: down"},
        {CoreError::ai_provider("p"), "ai provider error: p"},
        {CoreError::unauthenticated(""), ""},
        {CoreError::other(""), ""},
        {CoreError::config("k"), "configuration error: k"},
        {CoreError::cancelled(), "operation cancelled"},
        {CoreError::io("/tmp/a", std::error_code(2, std::system_category())),
         "io error at /tmp/a: No such file or directory (os error 2)"},
        {CoreError::io("/tmp/b", "stream did not contain valid UTF-8"),
         "io error at /tmp/b: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.want);
}

// One U+FFFD per ill-formed part: a truncated sequence is one part, a byte that cannot
// begin or continue a character is one on its own.
TEST(CoreError, IoPathWithInvalidUtf8IsReplaced) {
    struct Case { const char* name; std::string path; std::string shown; };
    const std::string R = "\xEF\xBF\xBD";
    // Literals are split, as in "\xff" "b", because a hex escape would swallow the next hex digit.
    // In the surrogate row ED may only be followed by 80 to 9F, so ED, A0 and 80 each stand alone
    // and give three marks, while F0 9F 98 is a good start cut short and gives one.
    const Case cases[] = {
        {"stray byte", "/tmp/a\xff" "b\xc3\xa9", "/tmp/a" + R + "b\xc3\xa9"},
        {"truncated three-byte sequence", "/a\xE2\x82" "b", "/a" + R + "b"},
        {"truncated at the end", "/a\xF0\x9F\x98", "/a" + R},
        {"surrogate", "/\xED\xA0\x80", "/" + R + R + R},
        {"overlong", "/\xC0\xAF\xE0\x80\xAF", "/" + R + R + R + R + R},
        {"past U+10FFFF", "/\xF4\x90\x80\x80", "/" + R + R + R + R},
        {"well formed", "/\xD0\xBA\xE2\x82\xAC\xF0\x9F\x98\x80", "/\xD0\xBA\xE2\x82\xAC\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CoreError::io(std::filesystem::path(c.path), "x").display(), "io error at " + c.shown + ": x");
    }
}

TEST(CoreError, DebugNamesTheVariant) {
    EXPECT_EQ(CoreError::tool_unavailable("t", "d").debug(), R"(ToolUnavailable { tool: "t", detail: "d" })");
    EXPECT_EQ(CoreError::cancelled().debug(), "Cancelled");
}

namespace {
kavrin_core::Result<int> half(int v) {
    if (v % 2) return kavrin_core::fail(CoreError::other("odd"));
    return v / 2;
}
// For 8 the steps are 4, then 2. For 6 the first half gives 3 and the second fails, so "odd"
// leaves through the KV_TRY inside the return statement.
kavrin_core::Result<int> quarter(int v) {
    int h = KV_TRY(half(v));
    return KV_TRY(half(h));
}
}  // namespace

TEST(CoreError, TryPropagates) {
    EXPECT_EQ(quarter(8).value(), 2);
    ASSERT_FALSE(quarter(6).has_value());
    EXPECT_EQ(quarter(6).error().display(), "odd");
}

// A service's words on one line; an error page of markup gives its text, never its tags.
TEST(ServiceWords, APageOfMarkupGivesItsText) {
    struct Case {
        std::string_view name, said, want;
    };
    // Runs of blanks and line breaks become one space, a title repeated by the body appears once,
    // and a title alone is still used. The '<b>' inside the script must not be read as a tag.
    for (const Case& c : std::initializer_list<Case>{
             {"plain words", "quota\r\n  exceeded", "quota exceeded"},
             {"an nginx 502",
              "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad Gateway</h1></center>\r\n"
              "<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n",
              "502 Bad Gateway nginx"},
             {"a page with script, style and entities",
              "<!DOCTYPE html><html><head><style>p{color:red}</style><script>var a = '<b>';</script></head>"
              "<body><p>Xizmat &amp; shlyuz <!-- note --> ishlamayapti</p></body></html>",
              "Xizmat & shlyuz ishlamayapti"},
             {"only a title", "<!doctype html><html><head><title>Service Unavailable</title></head><body></body></html>",
              "Service Unavailable"},
             {"a less-than in words", "a < b is not markup", "a < b is not markup"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kavrin_core::error::service_words(c.said), c.want);
    }
}
