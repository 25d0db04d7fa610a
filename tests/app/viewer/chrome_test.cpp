/*
 * Checks what the viewer draws around its pages by reading the vertices it produces, with no
 * screen involved. Painted owns a separate draw list and sorts its vertices by colour or texture,
 * and Box collects their extent, so a test can paint one thing and ask where it landed. The Chrome
 * fixture keeps an ImGui frame open around each test, which the drawing helpers and the theme
 * colours rely on. The last two tests draw into real windows, since cards and bars follow the
 * window's layout.
 */
#include "app/viewer/chrome.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/i18n.h"
#include "app/theme.h"
#include "app/widgets/job_view.h"
#include "tests/app/text/headless_gui.h"

namespace kavrin_desktop::viewer::chrome {
namespace {

using layout::Rotation;

struct Box {
    // Starts inside out, so the first point sets all four sides. A box that got no point keeps x0
    // > x1, which tests can tell from a real one.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    void add(ImVec2 p) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
};

// Paints into a list of its own and sorts what it got.
struct Painted {
    ImDrawList list{ImGui::GetDrawListSharedData()};
    Painted() {
        // A list made by hand lacks what a window's list gets from ImGui: a first draw command, a
        // clip rectangle and a texture. They have to be in place before anything is drawn into it.
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    }
    // Where the shadow's black vertices reach.
    Box shadow() const {
        Box b;
        // Black with some alpha; fully transparent vertices are left out so they cannot widen the
        // box.
        for (const ImDrawVert& v : list.VtxBuffer)
            if ((v.col & 0x00FFFFFF) == 0 && (v.col >> 24) > 0) b.add(v.pos);
        return b;
    }
    // The summed alpha of the black triangles over point `p` (anti-aliasing off).
    int black_alpha_at(ImVec2 p) const {
        // The cross product's sign tells on which side of the line from a to b the point c lies.
        auto side = [](ImVec2 a, ImVec2 b, ImVec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
        int sum = 0;
        for (int i = 0; i + 2 < list.IdxBuffer.Size; i += 3) {
            const ImDrawVert& a = list.VtxBuffer[list.IdxBuffer[i]];
            const ImDrawVert& b = list.VtxBuffer[list.IdxBuffer[i + 1]];
            const ImDrawVert& c = list.VtxBuffer[list.IdxBuffer[i + 2]];
            if ((a.col & 0x00FFFFFF) != 0) continue;
            float d1 = side(a.pos, b.pos, p), d2 = side(b.pos, c.pos, p), d3 = side(c.pos, a.pos, p);
            // Mixed signs mean the point is outside. Zero counts as inside, so a point on an edge
            // shared by two triangles would be added twice.
            bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
            if (!(neg && pos)) sum += static_cast<int>(a.col >> 24);
        }
        return sum;
    }
    Box of_colour(ImU32 colour) const {
        Box b;
        for (const ImDrawVert& v : list.VtxBuffer)
            if (v.col == colour) b.add(v.pos);
        return b;
    }
    std::vector<ImDrawVert> textured(ImTextureID id) const {
        std::vector<ImDrawVert> out;
        // Commands store only how many indices they use, as read here, so the running sum finds
        // where each one's indices begin.
        unsigned offset = 0;
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.TextureId == id)
                for (unsigned i = 0; i < cmd.ElemCount; ++i) out.push_back(list.VtxBuffer[list.IdxBuffer[offset + i]]);
            offset += cmd.ElemCount;
        }
        return out;
    }
};

class Chrome : public ::testing::Test {
protected:
    kavrin_test::HeadlessGui gui;
    void SetUp() override {
        // The shadow test ends in the dark theme; this puts the light one back before the next
        // test.
        theme::apply(false);
        ImGui::NewFrame();
    }
    void TearDown() override { ImGui::EndFrame(); }
};

TEST_F(Chrome, ShadowIsOffsetAndBlurredByKindAndDarkerInTheDark) {
    struct Case { bool thumbnail, dark; float offset, blur; int alpha; };
    for (Case c : {Case{false, false, 3, 14, 38}, Case{true, false, 1, 4, 38}, Case{false, true, 3, 14, 110}}) {
        SCOPED_TRACE(c.thumbnail * 2 + c.dark);
        theme::apply(c.dark);
        Painted p;
        // Turns anti-aliasing off: no soft fringe is added, and the vertices lie on the shapes'
        // true edges.
        p.list.Flags = ImDrawListFlags_None;
        page_shadow(&p.list, {100, 100}, {300, 400}, c.thumbnail);
        // Slightly off the centre, to keep clear of edges where two triangles meet. The stacked
        // layers' alphas must add up to the whole shadow's strength there.
        EXPECT_EQ(p.black_alpha_at({200.37f, 250.21f}), c.alpha);
        Box b = p.shadow();
        // Centred on the page moved down by the offset, fading over the blur width.
        EXPECT_NEAR((b.y0 + b.y1) / 2, 250 + c.offset, 0.01);
        EXPECT_NEAR((b.x0 + b.x1) / 2, 200, 0.01);
        // The widest layer stops one sixth short of the full blur: for a blur of 14 the width is
        // 200 + 14 × 5/6, about 211.67, around a page 200 wide.
        EXPECT_NEAR(b.x1 - b.x0, 200 + c.blur * (1 - 1.0f / 6), 0.01);
    }
}

TEST_F(Chrome, PageWithoutTextureIsPaperAndASpinner) {
    Painted p;
    paint_page(&p.list, std::nullopt, {100, 100}, {300, 400}, Rotation::R0, false);
    Box paper = p.of_colour(IM_COL32(255, 255, 255, 255));
    EXPECT_EQ(paper.x0, 100);
    EXPECT_EQ(paper.y1, 400);
    // The spinner is found by the theme's text colour and must stay within 12.5 of the page's
    // centre at (200, 250).
    Box spinner = p.of_colour(ImGui::GetColorU32(theme::text_normal()));
    EXPECT_GE(spinner.x0, 200 - 12.5f);
    EXPECT_LE(spinner.x1, 200 + 12.5f);
    EXPECT_GE(spinner.y0, 250 - 12.5f);
    EXPECT_LE(spinner.y1, 250 + 12.5f);
    for (const ImDrawCmd& cmd : p.list.CmdBuffer) EXPECT_EQ(cmd.TextureId, ImGui::GetIO().Fonts->TexID);
}

TEST_F(Chrome, TurnedTexturesCoverThePageExactly) {
    // Where the texture's top-left (uv 0,0) and bottom-right (uv 1,1) corners land on a
    // landscape page from (0,0) to (200,100).
    struct Case { Rotation rotation; ImVec2 top_left, bottom_right; };
    for (Case c : {Case{Rotation::R0, {0, 0}, {200, 100}}, Case{Rotation::R90, {200, 0}, {0, 100}},
                   Case{Rotation::R180, {200, 100}, {0, 0}}, Case{Rotation::R270, {0, 100}, {200, 0}}}) {
        SCOPED_TRACE(static_cast<int>(c.rotation));
        Painted p;
        // A made-up id: it is compared with the commands' ids and never used to reach a real
        // texture.
        auto id = reinterpret_cast<ImTextureID>(std::uintptr_t{42});
        paint_page(&p.list, id, {0, 0}, {200, 100}, c.rotation, false);
        auto verts = p.textured(id);
        // Two triangles of three indices each; corners used by both appear twice.
        ASSERT_EQ(verts.size(), 6u);
        Box covered;
        for (const ImDrawVert& v : verts) {
            covered.add(v.pos);
            // Following two opposite uv corners tells the turns apart. At R90 the texture's
            // top-left must land on the page's top-right, (200, 0), which is a clockwise quarter
            // turn.
            if (v.uv.x == 0 && v.uv.y == 0) {
                EXPECT_NEAR(v.pos.x, c.top_left.x, 1e-3);
                EXPECT_NEAR(v.pos.y, c.top_left.y, 1e-3);
            }
            if (v.uv.x == 1 && v.uv.y == 1) {
                EXPECT_NEAR(v.pos.x, c.bottom_right.x, 1e-3);
                EXPECT_NEAR(v.pos.y, c.bottom_right.y, 1e-3);
            }
            EXPECT_EQ(v.col, IM_COL32_WHITE);
        }
        EXPECT_NEAR(covered.x0, 0, 1e-3);
        EXPECT_NEAR(covered.x1, 200, 1e-3);
        EXPECT_NEAR(covered.y1, 100, 1e-3);
    }
}

TEST_F(Chrome, StatusTextAndCardSpacing) {
    i18n::I18n i18n("en");
    StatusInfo status;
    status.page = 0;
    status.pages = 12;
    status.zoom = 1.5f;
    // The page index counts from 0 and is shown from 1; the zoom factor becomes a percentage.
    EXPECT_EQ(status_right(i18n, status), "Page 1 of 12  \u00B7  150%");
    // 120 is 12% of 1000; the same share of 100 would be 12, but the space does not drop below 24
    // here.
    EXPECT_EQ(empty_top_space(100), 24);
    EXPECT_EQ(empty_top_space(1000), 120);

    ImGui::Begin("status");
    ImVec2 before = ImGui::GetCursorScreenPos();
    EXPECT_EQ(recent_list("Recent", {}), std::nullopt);
    EXPECT_EQ(ImGui::GetCursorScreenPos().y, before.y);  // nothing drawn
    status_bar(i18n, status);
    std::vector<std::filesystem::path> recent{"/tmp/a.pdf", "notes.txt"};
    // With no click in this frame, neither the button nor a recent file gives a result.
    EXPECT_EQ(empty_card(i18n, {"x", "Title", "Hint", "Open", "Recent"}, recent, [] {}), std::nullopt);
    ImGui::End();
}

// While a file opens, its progress bar (here the indeterminate one) ends inside the card.
TEST_F(Chrome, TheOpeningBarStaysInsideTheCard) {
    i18n::I18n i18n("en");
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 800));
    ImGui::Begin("empty", nullptr, ImGuiWindowFlags_NoDecoration);
    (void)empty_card(i18n, {"x", "Title", "Hint", "Open", "Recent"}, {},
                     [&] { widgets::job_view::detail::progress_view(i18n, std::nullopt, false, [] {}); });
    const ImDrawList& list = *ImGui::GetWindowDrawList();
    // Finds a part of the card by its theme colour among the window's own vertices.
    auto extent = [&](ImVec4 colour) {
        Box b;
        for (const ImDrawVert& v : list.VtxBuffer)
            if (v.col == ImGui::GetColorU32(colour)) b.add(v.pos);
        return b;
    };
    const Box card = extent(theme::window_fill());
    const Box track = extent(theme::hovered_fill());
    ImGui::End();
    // These two asserts are needed: an empty box runs from 1e9 to -1e9 and would pass both of the
    // inside checks that follow.
    ASSERT_LT(card.x0, card.x1) << "the card was drawn";
    ASSERT_LT(track.x0, track.x1) << "the bar was drawn";
    EXPECT_GT(track.x0, card.x0);
    EXPECT_LT(track.x1, card.x1) << "the bar runs past the card's right edge";
    // The two spans are equal exactly when the margins are. A card from 100 to 500 with a track
    // from 120 to 480 gives 380 both times.
    EXPECT_NEAR(track.x1 - card.x0, card.x1 - track.x0, 1.0f) << "the same margin on both sides";
}

}  // namespace
}  // namespace kavrin_desktop::viewer::chrome
