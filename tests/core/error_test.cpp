#include "core/error.h"

#include <gtest/gtest.h>

using kavrin_core::CoreError;

TEST(CoreError, DisplayTexts) {
    struct Case { CoreError error; std::string want; };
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

TEST(CoreError, IoPathWithInvalidUtf8IsReplaced) {
    auto e = CoreError::io(std::filesystem::path("/tmp/a\xff" "b\xc3\xa9"), "x");
    EXPECT_EQ(e.display(), "io error at /tmp/a\xEF\xBF\xBD" "b\xc3\xa9: x");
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
