/*
 * Tests the widgets without a screen, by drawing them into headless ImGui frames and reading back
 * item sizes, vertices, hovered IDs and the answers the widgets return. Most drawing goes through
 * in_window, which makes one whole frame with a single fixed window. The tests share ImGui's
 * global state, so a Headless has to exist before the first frame. Input is set on ImGuiIO ahead
 * of a frame, and a click takes a frame with the button down and another with it up.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "app/icons.h"
#include "app/widgets/home_cards.h"
#include "app/widgets/job_view.h"
#include "app/widgets/page.h"
#include "app/widgets/stepper.h"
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
    // A total of 0 means the size is unknown, so no numbers are shown. 1 of 3 is 33.3, shown as
    // 33; 12 of 10 would be 120, so the percentage stops at 100 while the count is shown as it is.
    for (const Case& c : std::initializer_list<Case>{{5, 0, "Working…"},
                                                     {1, 3, "1 of 3 (33%)"},
                                                     {12, 10, "12 of 10 (100%)"},
                                                     {0, 7, "0 of 7 (0%)"}}) {
        EXPECT_EQ(job_view::progress_label(en, c.done, c.total), c.want);
    }
    // The last field chooses the wording: false gives the count, true the download text, where the
    // message is the model's name.
    Progress plain{"reading page 3", 3, 4, false};
    EXPECT_EQ(job_view::progress_text(en, plain), "3 of 4 (75%)") << "the message of plain progress is not shown";
    Progress download{"Uzbek", 10, 0, true};
    EXPECT_EQ(job_view::progress_text(en, download), "Downloading the Uzbek model…");
    // The size in brackets is the total, not the 10 done: 1536 / 1024 = 1.5 KB, while 1023 is one
    // short of a KB and stays in bytes. With a total of 0 the brackets are left out.
    download.total = 1536;
    EXPECT_EQ(job_view::progress_text(en, download), "Downloading the Uzbek model… (1.5 KB)");
    download.total = 1023;
    EXPECT_EQ(job_view::progress_text(en, download), "Downloading the Uzbek model… (1023 B)");

    EXPECT_EQ(job_view::progress_fraction(std::nullopt), 0.0f);
    EXPECT_EQ(job_view::progress_fraction(Progress{"", 0, 10, false}), 0.0f);
    EXPECT_EQ(job_view::progress_fraction(Progress{"", 5, 10, false}), 0.5f);
}

TEST(Page, ColumnIsCentredAndAtMost920) {
    // The space left over is split evenly: (1200 - 920) / 2 = 140. Below 920 the column takes the
    // whole width, so nothing is left to split.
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
    // Item queries such as GetItemRectSize belong inside `body`, while the window is open. After
    // Render the draw data stays readable until the next NewFrame, which is what drawn_in relies
    // on.
    ImGui::NewFrame();
    // The fixed place and size matter to the pointer scans further down, which search this 600 x
    // 400 area.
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
        // An empty label adds no text width, so what is measured is the button's least size.
        kavrin_desktop::widgets::primary_button("", true);
        const ImVec2 size = ImGui::GetItemRectSize();
        EXPECT_GE(size.x, 120.0f);
        EXPECT_GE(size.y, 36.0f);
        // Each size is read straight after its widget, because ImGui remembers just the last item.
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
    // Holds the button's top left corner; the 10 pixels added to it below put the pointer inside
    // the button.
    ImVec2 centre;
    in_window([&] {
        kavrin_desktop::widgets::primary_button("Go", false);
        centre = ImGui::GetItemRectMin();
    });
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(centre.x + 10, centre.y + 10);
    // The first frame, with the button up, lets the hover settle; the next two press and release.
    // `|=` keeps a click from whichever frame reports it.
    for (bool down : {false, true, false}) {
        io.MouseDown[0] = down;
        in_window([&] { clicked |= kavrin_desktop::widgets::primary_button("Go", false).clicked; });
    }
    EXPECT_FALSE(clicked);
}

// Whether the frame box `box` holds a drawn vertex that stands out from `under`
// (what the box's window is filled with): the field or box can be seen.
bool stands_out(const ImDrawList& list, const ImRect& box, ImVec4 under) {
    for (const ImDrawVert& v : list.VtxBuffer) {
        if (!box.Contains(v.pos)) continue;
        const ImVec4 c = ImGui::ColorConvertU32ToFloat4(v.col);
        // Smoothed edges carry see-through vertices on their outer side; their colour is not
        // visible, so they must not count.
        if (c.w < 0.5f) continue;
        // The differences of the three channels are added up: 7 steps of 255 in each make 21 and
        // stand out, 6 in each make 18 and do not.
        const float diff = std::fabs(c.x - under.x) + std::fabs(c.y - under.y) + std::fabs(c.z - under.z);
        if (diff * 255.0f >= 20.0f) return true;
    }
    return false;
}

// Every step's circle sits on the row of the first: the numbers, white on the
// filled circles of steps already reached, share one height.
TEST(Stepper, EveryCircleSitsOnTheFirstOnesRow) {
    kavrin_test::Headless h;
    kavrin_desktop::theme::apply(false);
    // The key is the same for each step, so the labels cannot cause a difference in height. The 2
    // passed below is the index of the last step, so all three circles are filled and carry a
    // white number.
    const std::string_view steps[] = {"wizard.back", "wizard.back", "wizard.back"};
    std::vector<ImVec2> white;
    in_window([&] {
        kavrin_desktop::widgets::stepper::stepper(h.ctx().i18n, steps, 2);
        for (const ImDrawVert& v : ImGui::GetWindowDrawList()->VtxBuffer)
            if (v.col == IM_COL32_WHITE) white.push_back(v.pos);
    });
    ASSERT_FALSE(white.empty());
    // Sorted from left to right, the corners of one digit lie close together, and a gap of more
    // than 20 pixels starts the next circle.
    std::sort(white.begin(), white.end(), [](ImVec2 a, ImVec2 b) { return a.x < b.x; });
    // The digits, one cluster of glyph corners per circle.
    std::vector<std::pair<float, float>> clusters;  // min y, max y
    // Far to the left of any vertex, so the first one always opens a cluster and `clusters.back()`
    // is never called on an empty list.
    float last_x = -1e9f;
    for (const ImVec2 p : white) {
        if (p.x - last_x > 20.0f) clusters.emplace_back(p.y, p.y);
        clusters.back().first = std::min(clusters.back().first, p.y);
        clusters.back().second = std::max(clusters.back().second, p.y);
        last_x = p.x;
    }
    ASSERT_EQ(clusters.size(), 3u);
    for (const auto& c : clusters) {
        // Middles are compared, not edges, and 1.5 pixels are allowed, since the digits differ in
        // shape.
        EXPECT_NEAR((c.first + c.second) / 2, (clusters[0].first + clusters[0].second) / 2, 1.5f);
    }
}

// A check box or radio item can be wider than its box because its label counts too; the box itself
// is a square of the frame height at the item's left end.
ImRect square_at(ImVec2 min, float side) { return ImRect(min, ImVec2(min.x + side, min.y + side)); }

TEST(Theme, FieldsCheckBoxesAndRadiosStandOutFromWhatTheySitOn) {
    kavrin_test::Headless h;
    namespace theme = kavrin_desktop::theme;
    for (const bool dark : {false, true}) {
        theme::apply(dark);
        // The dark look's fields sit on its cards; the light look's also on its grey page.
        std::vector<ImVec4> grounds{theme::window_fill()};
        if (!dark) grounds.push_back(theme::page_background(dark));
        for (const ImVec4 under : grounds) {
            SCOPED_TRACE(::testing::Message() << (dark ? "dark" : "light") << " over " << under.x * 255);
            std::vector<std::pair<const char*, ImRect>> boxes;
            const ImDrawList* list = nullptr;
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 400));
            // Begin fills the window with this colour, so it is pushed before that; `under` is
            // then truly what the fields sit on.
            ImGui::PushStyleColor(ImGuiCol_WindowBg, under);
            ImGui::Begin("##card", nullptr, ImGuiWindowFlags_NoDecoration);
            // The field is empty, the box unchecked and the radio off (`radio` is 1, the button
            // stands for 0), so no text, tick or dot can make a box count as visible.
            char text[8] = "";
            bool checked = false;
            int radio = 1;
            const float square = ImGui::GetFrameHeight();
            ImGui::InputText("##field", text, sizeof(text));
            boxes.emplace_back("field", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
            ImGui::Checkbox("##check", &checked);
            boxes.emplace_back("check box", square_at(ImGui::GetItemRectMin(), square));
            ImGui::RadioButton("##radio", &radio, 0);
            boxes.emplace_back("radio", square_at(ImGui::GetItemRectMin(), square));
            // The window owns its draw list, so the pointer still holds after End and Render; it
            // has to be read before the next frame refills it.
            list = ImGui::GetWindowDrawList();
            ImGui::End();
            ImGui::PopStyleColor();
            ImGui::Render();
            for (const auto& [name, box] : boxes) EXPECT_TRUE(stands_out(*list, box, under)) << name;
        }
    }
}

}  // namespace

namespace {

using kavrin_desktop::widgets::home_cards::SurfaceStyle;

// A frame of one window holding a card; returns the card's response.
kavrin_desktop::widgets::Response card_frame(const SurfaceStyle& style) {
    kavrin_desktop::widgets::Response r;
    in_window([&] {
        // Moves the card down, so that it does not start at the top of the window.
        ImGui::Dummy(ImVec2(10, 40));
        // The ID stays the same from frame to frame, which lets the card find the area it had in
        // the last one.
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
    // Outside the 300 wide card. This frame also gives the card its area, without which the next
    // one could not report a hover.
    io.MousePos = ImVec2(500, 380);
    EXPECT_FALSE(card_frame(style).hovered);
    io.MousePos = ImVec2(290, 130);  // inside the card, right of its text
    EXPECT_TRUE(card_frame(style).hovered) << "the card's area is known from the last frame";
    // The press alone is no click; the release reports it, and the frame after that no longer
    // does.
    io.MouseDown[0] = true;
    EXPECT_FALSE(card_frame(style).clicked);
    io.MouseDown[0] = false;
    EXPECT_TRUE(card_frame(style).clicked);
    EXPECT_FALSE(card_frame(style).clicked);
}

}  // namespace

namespace {

using Files = std::vector<std::filesystem::path>;
using Handle = kavrin_desktop::jobs::JobHandle<Files>;
using kavrin_desktop::jobs::JobError;
using job_view::OutputsAction;

// Builds a handle as a job that has ended leaves it: `done` set and the result, files or an error,
// in place. The receiver has no channel, as nothing more is to come.
Handle finished_handle(kavrin_desktop::jobs::JobResult<Files> result) {
    Handle handle{kavrin_desktop::jobs::detail::Receiver<Handle::Event>(), kavrin_core::job::CancelToken()};
    handle.done = true;
    handle.result.emplace(std::move(result));
    return handle;
}

// Moves the pointer over the test window until the item `label` is hovered, then
// clicks it; returns the panel's answers of the three click frames.
std::vector<OutputsAction> click_in_panel(kavrin_test::Headless& h, Handle& handle, const std::string& label) {
    auto draw = [&] {
        OutputsAction action = OutputsAction::None;
        in_window([&] { action = job_view::outputs_panel(h.ctx(), handle); });
        return action;
    };
    // The window has to be drawn once before it can be looked up by name.
    draw();
    ImGuiWindow* w = ImGui::FindWindowByName("##test");
    // Hashed from the window's own ID, so this finds items the panel draws outside any pushed ID.
    // The label must match in full, with its icon and the part after `##`.
    const ImGuiID id = w->GetID(label.c_str());
    ImGuiIO& io = ImGui::GetIO();
    // The steps are small against a button 32 pixels high, so the scan cannot jump over one.
    for (float y = 22; y < 400; y += 6) {
        for (float x = 22; x < 600; x += 12) {
            io.MousePos = ImVec2(x, y);
            draw();
            // HoveredId belongs to the frame just drawn; NewFrame moves the older value to
            // HoveredIdPreviousFrame.
            if (GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id) {
                std::vector<OutputsAction> out;
                // Press, release and one frame more: a button answers on release, so a click shows
                // as the middle of the three entries, and the last proves that it is not repeated.
                io.MouseDown[0] = true;
                out.push_back(draw());
                io.MouseDown[0] = false;
                out.push_back(draw());
                out.push_back(draw());
                return out;
            }
        }
    }
    // Empty means the item was never hovered, which the tests read as the button not being there.
    return {};
}

TEST(OutputsPanel, RetryAndStartOverAreAnswersNotActions) {
    kavrin_test::Headless h;
    h.frame();
    const std::string retry = kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kArrowCounterClockwise,
                                                                   "Try again");
    Handle failed = finished_handle(std::unexpected(JobError(JobError::Failed{"disk full"})));
    EXPECT_EQ(click_in_panel(h, failed, retry),
              (std::vector<OutputsAction>{OutputsAction::None, OutputsAction::Retry, OutputsAction::None}));
    EXPECT_TRUE(failed.result.has_value()) << "the panel never takes the result";

    Handle cancelled = finished_handle(std::unexpected(JobError(JobError::Cancelled{})));
    EXPECT_TRUE(click_in_panel(h, cancelled, retry).empty()) << "no retry for a cancelled job";
    EXPECT_EQ(click_in_panel(h, cancelled, "Start over##primary"),
              (std::vector<OutputsAction>{OutputsAction::None, OutputsAction::StartOver, OutputsAction::None}));

    // A job still running: its channel has a live sender and nothing in it.
    auto channel = std::make_shared<kavrin_desktop::jobs::detail::Channel<Handle::Event>>();
    kavrin_desktop::jobs::detail::Sender<Handle::Event> sender(channel);
    Handle running{kavrin_desktop::jobs::detail::Receiver<Handle::Event>(channel), kavrin_core::job::CancelToken()};
    const std::string cancel = kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kX, "Cancel");
    auto answers = click_in_panel(h, running, cancel);
    EXPECT_EQ(answers.size(), 3u);
    // Cancel is carried out by the panel itself, on the handle's token; retry and start-over are
    // handed back for the caller to act on.
    EXPECT_TRUE(running.cancel_token.is_cancelled());
    EXPECT_TRUE(click_in_panel(h, running, "Start over##primary").empty()) << "no start-over while it runs";
}

TEST(OutputsPanel, FileButtonsStayInsideTheFrame) {
    kavrin_test::Headless h;
    h.frame();
    Handle done = finished_handle(Files{"/out/report.pdf"});
    float inner_right = 0;
    auto draw = [&] {
        in_window([&] {
            // Taken before the panel draws: the right end of the window's content, less the 18
            // pixel margin of the frame.
            inner_right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x - 18.0f;
            job_view::outputs_panel(h.ctx(), done);
        });
    };
    draw();
    // The rows are numbered in the ID stack.
    const int row = 0;
    // Repeats what ImGui does for a pushed integer: its bytes are hashed with the window's ID as
    // the seed, and the label is then hashed with that result. If the panel nests its rows
    // differently, the ID matches nothing and the check for a found button fails.
    const ImGuiID seed = ImHashData(&row, sizeof row, ImGui::FindWindowByName("##test")->ID);
    const std::string label = kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kFolderOpen, "Show in folder");
    const ImGuiID id = ImHashStr(label.c_str(), 0, seed);
    // The right end of the show-in-folder button: the last point of its row where it is hovered.
    float right = -1;
    ImGuiIO& io = ImGui::GetIO();
    // The outer loop stops after the first row with a hit, but the inner one runs on to the end,
    // so `right` keeps the last hovered x. It moves one pixel at a time because the edge is being
    // measured, and it looks at HoveredId alone: the previous frame's value would put the edge one
    // pixel too far.
    for (float y = 22; y < 400 && right < 0; y += 4) {
        for (float x = 22; x < 600; x += 1) {
            io.MousePos = ImVec2(x, y);
            draw();
            if (GImGui->HoveredId == id) right = x;
        }
    }
    ASSERT_GT(right, 0) << "the button was not found";
    EXPECT_LE(right, inner_right) << "the frame's inner margin is kept";
}

}  // namespace

namespace {

// Whether any vertex of the last frame has the colour `c` (the text of a line is drawn in it).
bool drawn_in(const ImVec4& c) {
    // Vertices store packed colours, so the wanted one is packed the same way and compared
    // exactly; the same red with another alpha does not match.
    const ImU32 want = ImGui::ColorConvertFloat4ToU32(c);
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (v.col == want) return true;
    return false;
}

}  // namespace

// A job the user cancelled says so in the ordinary weak text, not in the error colour, in the
// line of a job and in the outputs panel; a failure stays red.
TEST(JobView, ACancelIsNotToldInTheErrorColour) {
    kavrin_test::Headless h;
    h.frame();
    // The failed case is also the counterpart of the cancelled one: it shows that the red is found
    // when it is drawn, so its absence means something.
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "failed");
        const JobError error = cancelled ? JobError(JobError::Cancelled{}) : JobError(JobError::Failed{"disk full"});
        in_window([&] { job_view::detail::error_line(h.ctx(), error); });
        EXPECT_EQ(drawn_in(kavrin_desktop::theme::kErrorRed), !cancelled);
        // The same error again, now through the whole panel. in_window has replaced the draw data
        // by then, so the check below sees this frame and not the line drawn before.
        Handle done = finished_handle(std::unexpected(error));
        in_window([&] { (void)job_view::outputs_panel(h.ctx(), done); });
        EXPECT_EQ(drawn_in(kavrin_desktop::theme::kErrorRed), !cancelled);
    }
}
