#include <gtest/gtest.h>

#include <imgui.h>

#include <string>

#include "app/text/context.h"
#include "app/text/freetype_metrics.h"
#include "app/text/paint.h"
#include "app/widgets/whole_label.h"
#include "tests/app/text/headless_gui.h"

namespace {

using namespace kavrin_desktop;

// A Hindi history entry cut to every width keeps or drops each conjunct and each consonant
// with its vowel sign whole: the cut never leaves a bare virama ("क्…") or a consonant
// without the sign drawn before it. Latin is still cut at any letter.
TEST(ElideLabel, ACutNeverFallsInsideAShapedCluster) {
    kavrin_test::HeadlessGui gui;
    text::Context& ctx = text::Context::current();
    ctx.set_metrics_factory([](const text::FontDefinitions& defs) { return text::freetype_metrics(defs); });
    ctx.set_definitions(text::interface_definitions());
    const std::string hindi = "क्षत्रिय हिन्दी कि क्षत्रिय";
    const std::string latin = "Salom dunyo";
    for (int frame = 0; frame < 2; ++frame) {
        ImGui::NewFrame();
        ImGui::Begin("w");
        if (frame == 1) {
            text::LayoutJob job;
            text::TextFormat hf;
            hf.size = ImGui::GetFontSize();
            job.append(hindi, 0.0f, hf);
            const auto whole = ctx.layout(std::move(job));
            int cuts = 0;
            for (float w = 4.0f; w < whole->rect.GetWidth(); w += 1.0f) {
                const std::string shown = widgets::elide_label(hindi, w);
                ASSERT_GE(shown.size(), 3u);
                ASSERT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6") << w;
                const std::string head = shown.substr(0, shown.size() - 3);
                ASSERT_EQ(hindi.compare(0, head.size(), head), 0) << w;
                std::size_t chars = 0;
                for (unsigned char c : head) chars += (c & 0xC0) != 0x80;
                EXPECT_FALSE(whole->inside_cluster(chars)) << w << ": " << shown;
                ++cuts;
            }
            EXPECT_GT(cuts, 20);
            EXPECT_EQ(widgets::elide_label(latin, 1000.0f), latin);
            text::TextFormat f;
            f.size = ImGui::GetFontSize();
            const float room = text::measure(ctx, "Salo", f).x + text::measure(ctx, "\xE2\x80\xA6", f).x + 0.5f;
            const std::string cut = widgets::elide_label(latin, room);
            EXPECT_EQ(cut, "Salo\xE2\x80\xA6");
        }
        ImGui::End();
        ImGui::Render();
    }
}

}  // namespace
