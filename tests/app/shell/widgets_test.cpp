#include <gtest/gtest.h>

#include "app/icons.h"
#include "app/widgets/job_view.h"
#include "app/widgets/page.h"
#include "app/widgets/widgets.h"
#include "headless.h"

namespace {

namespace job_view = kavrin_desktop::widgets::job_view;
using kavrin_core::job::Progress;

TEST(JobView, ProgressTexts) {
    kavrin_desktop::i18n::I18n en("en");
    struct Case {
        std::uint64_t done, total;
        const char* want;
    };
    for (const Case& c : std::initializer_list<Case>{{5, 0, "Working…"},
                                                     {1, 3, "1 of 3 (33%)"},
                                                     {12, 10, "12 of 10 (100%)"},
                                                     {0, 7, "0 of 7 (0%)"}}) {
        EXPECT_EQ(job_view::progress_label(en, c.done, c.total), c.want);
    }
    Progress plain{"reading page 3", 3, 4, false};
    EXPECT_EQ(job_view::progress_text(en, plain), "3 of 4 (75%)") << "the message of plain progress is not shown";
    Progress download{"Uzbek", 10, 0, true};
    EXPECT_EQ(job_view::progress_text(en, download), "Downloading the Uzbek model…");
    download.total = 1536;
    EXPECT_EQ(job_view::progress_text(en, download), "Downloading the Uzbek model… (1.5 KB)");
    download.total = 1023;
    EXPECT_EQ(job_view::progress_text(en, download), "Downloading the Uzbek model… (1023 B)");

    EXPECT_EQ(job_view::progress_fraction(std::nullopt), 0.0f);
    EXPECT_EQ(job_view::progress_fraction(Progress{"", 0, 10, false}), 0.0f);
    EXPECT_EQ(job_view::progress_fraction(Progress{"", 5, 10, false}), 0.5f);
}

TEST(Page, ColumnIsCentredAndAtMost920) {
    auto wide = kavrin_desktop::widgets::page_column(1200);
    EXPECT_EQ(wide.width, 920.0f);
    EXPECT_EQ(wide.offset, 140.0f);
    auto narrow = kavrin_desktop::widgets::page_column(700);
    EXPECT_EQ(narrow.width, 700.0f);
    EXPECT_EQ(narrow.offset, 0.0f);
}

// Draws `body` inside one window of a headless frame.
template <class Body>
void in_window(Body body) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("##test");
    body();
    ImGui::End();
    ImGui::Render();
}

TEST(Widgets, SizesAndEmptyTabBar) {
    kavrin_test::Headless h;
    h.frame();  // applies the theme
    in_window([] {
        EXPECT_FALSE(kavrin_desktop::widgets::tab_bar({}, 0).has_value());
        kavrin_desktop::widgets::primary_button("", true);
        const ImVec2 size = ImGui::GetItemRectSize();
        EXPECT_GE(size.x, 120.0f);
        EXPECT_GE(size.y, 36.0f);
        kavrin_desktop::widgets::tool_button(kavrin_desktop::icons::kGear, "tip", false);
        EXPECT_EQ(ImGui::GetItemRectSize().x, 34.0f);
        EXPECT_EQ(ImGui::GetItemRectSize().y, 34.0f);
        kavrin_desktop::widgets::toolbar_separator();
        EXPECT_EQ(ImGui::GetItemRectSize().x, 9.0f);
        EXPECT_EQ(ImGui::GetFrameHeight(), 32.0f) << "interactive widgets are 32 high";
    });
}

TEST(Widgets, DisabledPrimaryButtonNeverClicks) {
    kavrin_test::Headless h;
    bool clicked = false;
    ImVec2 centre;
    in_window([&] {
        kavrin_desktop::widgets::primary_button("Go", false);
        centre = ImGui::GetItemRectMin();
    });
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(centre.x + 10, centre.y + 10);
    for (bool down : {false, true, false}) {
        io.MouseDown[0] = down;
        in_window([&] { clicked |= kavrin_desktop::widgets::primary_button("Go", false).clicked; });
    }
    EXPECT_FALSE(clicked);
}

}  // namespace
