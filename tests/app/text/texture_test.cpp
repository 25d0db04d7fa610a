/*
 * Holds two sinks, a fake and one that talks to OpenGL, to the same contract on texture ownership.
 * A Texture is an owning handle: the live count rises with each accepted upload and falls only at
 * the frame_rendered() after the handle is gone. The OpenGL pass needs a hidden window whose
 * context is made current before the sink is created.
 */
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/text/texture.h"

namespace {

using namespace kavrin_desktop::text;

// Uploads, drops (freed only once a frame has been rendered) and refusals,
// against any sink.
void exercise(const std::shared_ptr<TextureSink>& sink) {
    // Counts are compared with this base, so a sink that already holds textures can be passed in.
    const std::size_t base = sink->live();
    std::vector<std::uint8_t> pixels(64 * 32 * 4, 200);
    std::vector<Texture> held;
    for (int i = 0; i < 5; ++i) {
        auto t = sink->upload("page", 64, 32, pixels);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->width(), 64);
        held.push_back(std::move(*t));
    }
    EXPECT_EQ(sink->live(), base + 5);
    held.erase(held.begin(), held.begin() + 2);
    EXPECT_EQ(sink->live(), base + 5);  // the frame that drew them may not have rendered yet
    sink->frame_rendered();
    EXPECT_EQ(sink->live(), base + 3);
    held.clear();
    sink->frame_rendered();
    EXPECT_EQ(sink->live(), base);

    // The buffer has the right length, one row of side * 4 bytes, so only the width is left as a
    // ground for refusal.
    const int side = sink->max_side() + 1;
    auto big = sink->upload("huge", side, 1, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * 4));
    ASSERT_FALSE(big.has_value());
    EXPECT_NE(big.error().display().find("too large"), std::string::npos) << big.error().display();
    // 4 by 4 pixels need 64 bytes and get 8.
    EXPECT_FALSE(sink->upload("short", 4, 4, std::vector<std::uint8_t>(8)).has_value());
    EXPECT_FALSE(sink->upload("empty", 0, 4, {}).has_value());
    EXPECT_EQ(sink->live(), base);
}

TEST(TextureSink, FakeKeepsNamesSizesAndLiveCount) {
    auto sink = std::make_shared<FakeTextureSink>(100);
    exercise(sink);
    auto t = sink->upload("avatar", 10, 20, std::vector<std::uint8_t>(800));
    ASSERT_TRUE(t);
    const auto* rec = sink->find(t->id());
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->name, "avatar");
    EXPECT_EQ(rec->height, 20);
    // The handle moved from must neither count nor release a second time.
    Texture moved = std::move(*t);
    EXPECT_EQ(sink->live(), 1u);
}

TEST(TextureSink, OpenGlUnderAnXServer) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(glfwInit());
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* win = glfwCreateWindow(64, 64, "textures", nullptr, nullptr);
    if (!win) {
        glfwTerminate();
        GTEST_SKIP() << "no OpenGL context";
    }
    glfwMakeContextCurrent(win);
    {
        // This scope ends the sink while its context is still current, before the window goes.
        auto sink = std::make_shared<GlTextureSink>();
        EXPECT_GE(sink->max_side(), 1024);
        EXPECT_LE(sink->max_side(), 8192);
        exercise(sink);
    }
    glfwDestroyWindow(win);
    glfwTerminate();
}

}  // namespace
