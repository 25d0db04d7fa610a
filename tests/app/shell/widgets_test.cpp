#include <gtest/gtest.h>

#include "app/icons.h"
#include "app/widgets/home_cards.h"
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

namespace {

using kavrin_desktop::widgets::home_cards::SurfaceStyle;

// A frame of one window holding a card; returns the card's response.
kavrin_desktop::widgets::Response card_frame(const SurfaceStyle& style) {
    kavrin_desktop::widgets::Response r;
    in_window([&] {
        ImGui::Dummy(ImVec2(10, 40));
        r = kavrin_desktop::widgets::home_cards::surface("##card", style, 300.0f, [] {
            ImGui::TextUnformatted("Drop files here");
            ImGui::TextUnformatted("or choose them");
        });
    });
    return r;
}

TEST(Surface, HoverFollowsThePointerAndAClickAnywhereCounts) {
    kavrin_test::Headless h;
    h.frame();
    SurfaceStyle style{ImVec4(0, 0, 1, 0.05f), ImVec4(0, 0, 1, 0.09f), {1.5f, ImVec4(0, 0, 1, 0.4f)},
                       {1.5f, ImVec4(0, 0, 1, 1)}, 24, 24, 28, 28};
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(500, 380);
    EXPECT_FALSE(card_frame(style).hovered);
    io.MousePos = ImVec2(290, 130);  // inside the card, right of its text
    EXPECT_TRUE(card_frame(style).hovered) << "the card's area is known from the last frame";
    io.MouseDown[0] = true;
    EXPECT_FALSE(card_frame(style).clicked);
    io.MouseDown[0] = false;
    EXPECT_TRUE(card_frame(style).clicked);
    EXPECT_FALSE(card_frame(style).clicked);
}

}  // namespace
