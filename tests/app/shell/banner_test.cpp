// The PDF engine banner's download, headless, against a fake release server.
#include <gtest/gtest.h>

#include <thread>

#include "app/icons.h"
#include "app/kit.h"
#include "app/widgets/widgets.h"
#include "core/provenance/digest.h"
#include "headless.h"
#include "tests/fakes/model_host.h"
#include "tests/support/tgz.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::FakeModelHost;
using kavrin_test::Headless;

std::string download_label() {
    return kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kDownloadSimple, "Download");
}

// A fake release of the engine, and settings that point at it.
struct Release {
    FakeModelHost host;
    explicit Release(Headless& h) {
        // Bytes that do not compress, so the archive arrives in many pieces.
        std::string engine(300000, '\0');
        uint32_t x = 1;
        for (char& c : engine) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
        const std::string archive = kavrin_test::tgz({{"lib/libpdfium.so", engine}});
        host.put("/rel/pdfium-linux-x64.tgz", {archive, "\"1\""});
        host.set_pace(16 * 1024, 0ms);
        kavrin_core::provenance::Sha256 sha;
        sha.update(archive);
        h.ctx().settings.models.pdfium_release_url = host.url("/rel");
        h.ctx().settings.models.pdfium_sha256 = kavrin_core::provenance::hex_digest(std::move(sha));
    }
};

// Frames until the banner's job has ended and its result was taken.
void until_finished(Headless& h) {
    for (int i = 0; i < 500 && h.ctx().toasts.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        h.frame();
    }
}

// Clicks the banner's download button; with `hold` the download stops after its first piece.
bool click_download(Headless& h, Release& release, bool hold) {
    h.frame();
    auto button = h.find_item("##pdf_banner", download_label().c_str());
    if (!button) return false;
    if (hold) release.host.hold();
    h.click(*button);
    h.frame();  // the banner takes its new height
    return true;
}

TEST(Banner, DownloadShowsProgressThenAToastAndGoes) {
    Headless h(/*onboarded=*/true, /*pdf_engine=*/false);
    Release release(h);
    ASSERT_TRUE(click_download(h, release, /*hold=*/true));
    // From the frame after the click the banner shows progress instead of the buttons.
    EXPECT_GT(h.app->banner_height(), 20.0f);
    EXPECT_FALSE(h.find_item("##pdf_banner", download_label().c_str()));
    EXPECT_FALSE(h.find_item("##pdf_banner", "Later"));
    release.host.release();
    until_finished(h);
    ASSERT_EQ(h.ctx().toasts.size(), 1u);
    EXPECT_EQ(h.ctx().toasts.items[0].text, "The PDF component is ready.");
    EXPECT_TRUE(kavrin_desktop::kit::Kit::pdfium_dir(h.ctx().paths));
    h.frame();
    EXPECT_FLOAT_EQ(h.app->banner_height(), 0.0f);
    EXPECT_EQ(release.host.gets("/rel/pdfium-linux-x64.tgz"), 1u);
}

TEST(Banner, CancelGivesAnInfoToastAndTheButtonBack) {
    Headless h(/*onboarded=*/true, /*pdf_engine=*/false);
    Release release(h);
    ASSERT_TRUE(click_download(h, release, /*hold=*/true));
    auto cancel = h.find_item("##pdf_banner",
                              kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kX, "Cancel").c_str());
    ASSERT_TRUE(cancel);
    h.click(*cancel);
    release.host.release();
    until_finished(h);
    ASSERT_EQ(h.ctx().toasts.size(), 1u);
    EXPECT_EQ(h.ctx().toasts.items[0].level, kavrin_desktop::widgets::toast::kInfo);
    EXPECT_EQ(h.ctx().toasts.items[0].text, "The task was cancelled.");
    EXPECT_FALSE(kavrin_desktop::kit::Kit::pdfium_dir(h.ctx().paths));
    EXPECT_TRUE(h.find_item("##pdf_banner", download_label().c_str()));
    EXPECT_TRUE(fs::is_empty(h.ctx().paths.pdfium()));
}

TEST(Banner, FailedDownloadIsAnErrorToast) {
    Headless h(/*onboarded=*/true, /*pdf_engine=*/false);
    Release release(h);
    h.ctx().settings.models.pdfium_sha256.clear();
    ASSERT_TRUE(click_download(h, release, /*hold=*/false));
    until_finished(h);
    ASSERT_EQ(h.ctx().toasts.size(), 1u);
    EXPECT_EQ(h.ctx().toasts.items[0].level, kavrin_desktop::widgets::toast::kError);
    EXPECT_NE(h.ctx().toasts.items[0].text.find("no SHA-256 is pinned for pdfium-linux-x64.tgz"), std::string::npos);
    EXPECT_EQ(release.host.request_count(), 0u);
    EXPECT_TRUE(h.find_item("##pdf_banner", download_label().c_str()));
}

}  // namespace
