// Every glyph the program draws is in the font that draws it: the icons the code names and
// every catalog text in the interface atlas, and the editor's object markers in the
// interface faces of the text engine.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <fmt/format.h>

#include "app/editor/layout.h"
#include "app/text/families.h"
#include "app/text/freetype_metrics.h"
#include "app/theme.h"
#include "core/utf8.h"
#include "headless.h"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::u32string code_points(std::string_view text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto d = kavrin_core::utf8::decode(text, pos);
        out += d.ch;
        pos += d.len;
    }
    return out;
}

// Private-use code points written in the program's sources, as "\uE166" or as the bytes
// "\xEE\x85\xA6": the icon font's glyphs.
std::set<char32_t> icons_in_sources() {
    const std::regex escape(R"(\\u([Ee][0-9A-Fa-f]{3}))");
    const std::regex bytes(R"(\\x([Ee][Ee])\\x([0-9A-Fa-f]{2})\\x([0-9A-Fa-f]{2}))");
    std::set<char32_t> out;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(KAVRIN_TEST_SOURCE_DIR) / "app")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string text = read(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), escape), end; it != end; ++it)
            out.insert(static_cast<char32_t>(std::stoul((*it)[1].str(), nullptr, 16)));
        for (std::sregex_iterator it(text.begin(), text.end(), bytes), end; it != end; ++it) {
            std::string utf8;
            for (int i = 1; i <= 3; ++i) utf8 += static_cast<char>(std::stoul((*it)[i].str(), nullptr, 16));
            out.insert(code_points(utf8).front());
        }
    }
    return out;
}

std::string missing_from(ImFont* font, const std::set<char32_t>& wanted) {
    std::string out;
    for (char32_t cp : wanted)
        if (!font->FindGlyphNoFallback(static_cast<ImWchar>(cp)))
            out += fmt::format(" U+{:04X}", static_cast<unsigned>(cp));
    return out;
}

TEST(Glyphs, EveryIconAndCatalogTextIsBakedInEveryInterfaceFace) {
    kavrin_test::Headless h;
    const std::set<char32_t> icons = icons_in_sources();
    ASSERT_GT(icons.size(), 100u) << "the sources were read";
    std::set<char32_t> texts;
    for (const char* lang : {"en", "ru", "uz", "kaa"}) {
        const fs::path catalog = fs::path(KAVRIN_TEST_SOURCE_DIR) / "app/i18n" / (std::string(lang) + ".toml");
        for (char32_t cp : code_points(read(catalog)))
            if (cp >= 0x80) texts.insert(cp);
    }
    ASSERT_GT(texts.size(), 60u) << "the catalogs were read";
    using kavrin_desktop::theme::Family;
    for (const Family family : {Family::Proportional, Family::Strong}) {
        for (const float size : kavrin_desktop::theme::kBakedSizes) {
            SCOPED_TRACE(fmt::format("{} at {}", family == Family::Strong ? "strong" : "proportional", size));
            ImFont* font = kavrin_desktop::theme::font(family, size);
            EXPECT_EQ(missing_from(font, icons), "") << "icons drawn as \"?\"";
            EXPECT_EQ(missing_from(font, texts), "") << "catalog letters drawn as \"?\"";
        }
    }
}

// What stands for an image, an object or a comment in the text, and tabs in an object's
// grey text, are drawn by the interface faces, not as empty boxes.
TEST(Glyphs, ObjectMarkersAndObjectTextHaveGlyphs) {
    using kavrin_core::document::Native;
    using kavrin_core::document::Run;
    namespace layout = kavrin_desktop::editor::layout;
    auto metrics = kavrin_desktop::text::freetype_metrics(kavrin_desktop::text::interface_definitions());
    const auto font = metrics->font(kavrin_desktop::text::kProportional, 15.0f);
    Run comment;
    comment.comment = 0;
    Run object;
    object.native = Native{"<w:sym/>", "", {}};
    for (const auto& [name, run] : {std::pair<const char*, Run>{"image", Run::image_run(0)},
                                    {"object", object},
                                    {"comment", comment}}) {
        SCOPED_TRACE(name);
        for (char32_t cp : code_points(layout::display_atom(run)))
            EXPECT_FALSE(metrics->rasterise(font, cp).missing) << fmt::format("U+{:04X}", static_cast<unsigned>(cp));
    }
    // A page field's mark is never drawn itself: its page's number is, in digits or letters.
    for (char32_t cp : code_points("0123456789ivxlcdmIVXLCDMabcz"))
        EXPECT_FALSE(metrics->rasterise(font, cp).missing) << fmt::format("U+{:04X}", static_cast<unsigned>(cp));
    const auto job =
        layout::object_text_job({kavrin_desktop::text::kProportional, 12.0f}, "Table 1:\tCaption\t2", 400.0f);
    for (char32_t cp : code_points(job.text))
        EXPECT_FALSE(metrics->rasterise(font, cp).missing) << fmt::format("U+{:04X}", static_cast<unsigned>(cp));
}

}  // namespace
