// Fixed widths hold their texts whole in Uzbek, Karakalpak, Russian and English:
// each text is measured in the font it is drawn in against the box it gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/editor/ribbon.h"
#include "app/editor/ribbon_draw.h"
#include "app/screens/text_translate/screen.h"
#include "app/theme.h"
#include "app/widgets/ocr_start.h"
#include "tests/app/home/panel.h"
#include "tests/app/shell/headless.h"

namespace {

namespace ribbon = kavrin_desktop::editor::ribbon;
namespace draw = kavrin_desktop::editor::draw;
namespace theme = kavrin_desktop::theme;
using kavrin_desktop::i18n::I18n;
using kavrin_desktop::i18n::Locale;
using kavrin_test::Headless;
using kavrin_test::Panel;

// Each test gets a new fixture, and `h` is built before the test's body and outlives the panels
// made there.
class Clipping : public ::testing::Test {
protected:
    Headless h;
    // Runs `check` inside a frame for each language, `i18n` set to it.
    template <class Check>
    void in_every_language(Check check) {
        // The language reaches `check` only through its argument. The context in `h` keeps its
        // own, so a check that took texts from there would measure one language over and over.
        for (const Locale locale : kavrin_desktop::i18n::kLocales) {
            SCOPED_TRACE(std::string(kavrin_desktop::i18n::code(locale)));
            const I18n i18n{std::string(kavrin_desktop::i18n::code(locale))};
            // Text can be measured only inside a frame, where a current font and style are set.
            Panel panel(900, 400);
            panel.frame([&] { check(i18n); });
        }
    }
};

TEST_F(Clipping, TranslationModeSwitch) {
    in_every_language([](const I18n& i18n) {
        const float button = kavrin_desktop::screens::text_translate::TextTranslateScreen::mode_button_width(i18n);
        // The label is measured in this font. The button's width is asked for before the scope
        // opens, so it cannot depend on the font pushed here.
        theme::FontScope strong(theme::strong_font(15.0f));
        for (const char* key : {"text_translate.mode_translate", "text_translate.mode_transliterate"}) {
            const float text = ImGui::CalcTextSize(std::string(i18n.t(key)).c_str()).x;
            // The button loses its padding on both sides, so the text must fit in what remains.
            EXPECT_LE(text + 2 * ImGui::GetStyle().FramePadding.x, button) << i18n.t(key);
        }
    });
}

// menu_label returns a text unchanged when it fits and shortens it otherwise, so getting the same
// string back means that nothing was cut.
TEST_F(Clipping, FontAndStylePickers) {
    in_every_language([](const I18n& i18n) {
        const std::string font_default(i18n.t("editor.font_default"));
        for (const bool compact : {false, true})
            EXPECT_EQ(ribbon::menu_label(font_default, ribbon::family_picker_width(i18n, compact), false), font_default);
        const float style = ribbon::style_picker_width(i18n);
        for (const std::string& name : {std::string(i18n.t("editor.normal")), std::string(i18n.t("editor.style_title")),
                                        std::string(i18n.t("editor.style_quote")),
                                        i18n.tf("editor.heading", {{"level", "6"}})})
            EXPECT_EQ(ribbon::menu_label(name, style, false), name);
    });
    // A family name no width was measured for ends in dots, inside the button.
    Panel panel(900, 400);
    // Of the 150 given, 30 is kept free of text, so the shortened name must measure 120 or less
    // with its dots included.
    panel.frame([] {
        const std::string cut = ribbon::menu_label("Noto Sans Display Condensed ExtraLight", 150.0f, false);
        EXPECT_TRUE(cut.ends_with("…")) << cut;
        EXPECT_LE(draw::size(cut, draw::format(kavrin_desktop::text::kProportional, 13.0f, 0)).x, 150.0f - 30.0f);
    });
}

TEST_F(Clipping, EverySymbolFitsItsCell) {
    Panel panel(900, 400);
    panel.frame([] {
        std::vector<const char*> all(ribbon::SYMBOLS_LETTERS.begin(), ribbon::SYMBOLS_LETTERS.end());
        all.insert(all.end(), ribbon::SYMBOLS_DIGRAPHS.begin(), ribbon::SYMBOLS_DIGRAPHS.end());
        all.insert(all.end(), ribbon::SYMBOLS_COMMON.begin(), ribbon::SYMBOLS_COMMON.end());
        for (const char* symbol : all) {
            // The size is chosen for each symbol, so the width has to be measured at that size and
            // not at a common one.
            const float size = ribbon::symbol_size(symbol);
            const float width = draw::size(symbol, draw::format(kavrin_desktop::text::kProportional, size, 0)).x;
            // The inset is taken off on the left and on the right.
            EXPECT_LE(width, ribbon::kSymbolCell - 2 * ribbon::kSymbolInset) << symbol;
        }
    });
}

// The language chips of the OCR start card wrap inside a narrow card instead of running past it.
TEST_F(Clipping, OcrLanguageChipsStayInTheCard) {
    for (const Locale locale : kavrin_desktop::i18n::kLocales) {
        for (const float width : {340.0f, 400.0f, 460.0f, 520.0f, 600.0f}) {
            SCOPED_TRACE(std::string(kavrin_desktop::i18n::code(locale)) + " in " + std::to_string(width));
            h.ctx().i18n.locale = locale;
            // A new step for each width and language, so that nothing from the round before shapes
            // the layout.
            kavrin_desktop::widgets::ocr_start::LanguageStep step;
            step.preset({{"uzb"}, "best", 300});
            Panel panel(width, 700);
            // ImGui works out a window's content size at the start of a frame from what the frame
            // before laid out, so one frame would not be enough to read it below.
            for (int i = 0; i < 3; ++i) panel.frame([&] { step.ui(h.ctx(), std::nullopt); });
            ImGuiWindow* window = ImGui::FindWindowByName("##panel");
            ASSERT_TRUE(window);
            EXPECT_LE(window->ContentSize.x, width + 1.0f);  // the content size is rounded up
        }
    }
}

}  // namespace
