/*
 * Checks how a kit finds and binds the PDF engine, gives access to its models and dictionaries,
 * builds OCR engines and reads text files. The kits work in temporary folders, and downloads come
 * from a fake host. The bound PDF engine is one object for the whole process, so the binding test
 * must start with nothing bound, and the downloaded engine is checked in a child process that
 * learns its data folder from an environment variable. The OCR tests count the host's requests to
 * tell a download from a model already installed.
 */
#include "app/kit.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <thread>

#include "app/context.h"
#include "core/pdf/pdfium.h"
#include "core/secrets/memory_store.h"
#include "core/provenance/digest.h"
#include "tests/fakes/model_host.h"
#include "tests/support/dirs.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tgz.h"

namespace kavrin_desktop::kit {
namespace {

namespace fs = std::filesystem;
using kavrin_core::paths::AppPaths;
using kavrin_test::TempDir;

// The real engine beside the test binaries. Tests copy it or pack it into an archive, because
// binding needs a library that loads.
fs::path engine_library() { return kavrin_test::bin_dir() / "resources" / "pdfium" / kavrin_core::pdf::PDFIUM_LIBRARY; }

Kit kit_in(const TempDir& dir) {
    return Kit{AppPaths::rooted(dir / "data", dir / "config", dir / "cache"), kavrin_core::config::Settings::defaults(), {}};
}

TEST(Kit, PdfiumDirPrefersTheInstallationsCopy) {
    TempDir dir;
    const Kit kit = kit_in(dir);
    EXPECT_EQ(Kit::pdfium_dir(kit.paths), std::nullopt);
    // The name alone is not enough: a directory called like the library must not count as an
    // installed engine.
    fs::create_directories(kit.paths.bundled_pdfium() / kavrin_core::pdf::PDFIUM_LIBRARY);  // a folder of that name
    EXPECT_EQ(Kit::pdfium_dir(kit.paths), std::nullopt);
    // One byte will do here, since the lookup does not load the library it finds.
    dir.write("data/pdfium/libpdfium.so", "x");
    EXPECT_EQ(Kit::pdfium_dir(kit.paths), kit.paths.pdfium());
    // The directory has to go before a file can take its path. After that both folders hold a
    // copy, and the bundled one wins over the one in the data folder.
    fs::remove(kit.paths.bundled_pdfium() / kavrin_core::pdf::PDFIUM_LIBRARY);
    dir.write("data/resources/pdfium/libpdfium.so", "x");
    EXPECT_EQ(Kit::pdfium_dir(kit.paths), kit.paths.bundled_pdfium());
}

TEST(Kit, PdfBindsOnceAndRetriesAfterAFailure) {
    ASSERT_TRUE(fs::exists(engine_library()));
    TempDir dir;
    const Kit kit = kit_in(dir);
    // This must be the first bind in the process. With an engine already bound, the call would
    // succeed even without a file.
    auto missing = kit.pdf();
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().display().find("cannot load pdfium from " + kit.paths.pdfium().string()), std::string::npos);

    // The engine arrives (as a download would put it); the next call binds it.
    fs::create_directories(kit.paths.pdfium());
    fs::copy_file(engine_library(), kit.paths.pdfium() / kavrin_core::pdf::PDFIUM_LIBRARY);
    std::vector<std::thread> jobs;
    std::atomic<int> bound{0};
    for (int i = 0; i < 4; ++i) {
        // Each thread calls through its own copy of the kit, so the binding cannot depend on one
        // Kit object. The joins below come before the counter is read.
        jobs.emplace_back([copy = kit, &bound] {
            if (copy.pdf()) ++bound;
        });
    }
    for (auto& j : jobs) j.join();
    EXPECT_EQ(bound, 4);
    const kavrin_core::pdf::Pdfium* engine = kavrin_core::pdf::PDFIUM.get();
    ASSERT_NE(engine, nullptr);

    // Bound for good: removing the file changes nothing.
    fs::remove(kit.paths.pdfium() / kavrin_core::pdf::PDFIUM_LIBRARY);
    EXPECT_TRUE(kit.pdf());
    EXPECT_EQ(kavrin_core::pdf::PDFIUM.get(), engine);
}

// Run by the test below in a process of its own: binds the engine from the data folder
// named by KAVRIN_KIT_DATA and checks which file was loaded.
TEST(Kit, BindsTheEngineInTheDataFolder) {
    const char* data = std::getenv("KAVRIN_KIT_DATA");
    // In a normal run the earlier test has already bound an engine in this process, and the check
    // below would report that engine's file instead.
    if (!data) GTEST_SKIP() << "only run as the child of DownloadedEngineBindsInAFreshProcess";
    const Kit kit{AppPaths::rooted(data, fs::path(data) / "config", fs::path(data) / "cache"),
                  kavrin_core::config::Settings::defaults(), {}};
    ASSERT_TRUE(kit.pdf());
    Dl_info info{};
    // dladdr maps a function's address back to the file it was loaded from, and returns 0 when no
    // loaded object contains it.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(kavrin_core::pdf::PDFIUM.get()->FPDF_InitLibrary), &info), 0);
    EXPECT_EQ(fs::canonical(info.dli_fname), fs::canonical(kit.paths.pdfium() / kavrin_core::pdf::PDFIUM_LIBRARY));
}

TEST(Kit, DownloadedEngineBindsInAFreshProcess) {
    if (std::getenv("KAVRIN_KIT_DATA")) GTEST_SKIP();
    kavrin_test::FakeModelHost host;
    const std::string archive = kavrin_test::tgz({{"./lib/libpdfium.so", kavrin_test::read_file(engine_library())}});
    host.put("/download/pdfium-linux-x64.tgz", {archive, "\"1\""});
    TempDir dir;
    Kit kit = kit_in(dir);
    kit.settings.models.pdfium_release_url = host.url("/download");
    kavrin_core::provenance::Sha256 sha;
    // The digest covers the archive as served, not the library inside it.
    sha.update(archive);
    kit.settings.models.pdfium_sha256 = kavrin_core::provenance::hex_digest(std::move(sha));
    auto got = kit.models().ensure_pdfium(kit.paths.pdfium(), kavrin_core::job::JobContext::silent());
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(Kit::pdfium_dir(kit.paths), kit.paths.pdfium());

    kavrin_test::ScopedEnv env;
    // Set before the child starts, because it inherits the environment as it is at that moment.
    env.set("KAVRIN_KIT_DATA", kit.paths.data.string());
    std::string out;
    const int status = kavrin_test::run({(kavrin_test::bin_dir() / "app_kit_test").string(),
                                         "--gtest_filter=Kit.BindsTheEngineInTheDataFolder"}, &out);
    EXPECT_EQ(status, 0) << out;
    // The exit status is also 0 when the child's test is skipped or the filter matches nothing, so
    // the output must show that one test really passed.
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

TEST(Kit, ModelsShareTheProgramsDownloadTable) {
    TempDir dir;
    context::AppCtx ctx(AppPaths::rooted(dir / "data", dir / "config", dir / "cache"),
                        kavrin_core::config::Settings::defaults(), jobs::JobRunner([] {}), kavrin_core::secrets::MemoryStore::shared());
    const Kit a = ctx.kit();
    const Kit b = ctx.kit();
    const auto models = a.models();
    EXPECT_TRUE(models.downloads().shares(b.models().downloads()));
    EXPECT_TRUE(models.downloads().shares(ctx.registry));
    EXPECT_EQ(models.root(), ctx.paths.tessdata());
    EXPECT_EQ(models.resources_pdfium(), ctx.paths.bundled_pdfium());
    // Compared before the context's sources are cleared below; the kit has its own settings and
    // would no longer match.
    EXPECT_EQ(models.settings(), ctx.settings.models);
    const auto dictionaries = a.dictionaries();
    EXPECT_TRUE(dictionaries.downloads().shares(ctx.registry));
    EXPECT_EQ(dictionaries.root(), ctx.paths.spelling());
    // A kit keeps the settings it was made with.
    ctx.settings.models.sources.clear();
    EXPECT_EQ(a.settings.models.sources.size(), 2u);
    EXPECT_TRUE(a.translator());
}

// A kit whose "best" models come from the fake host.
Kit kit_with_host(const TempDir& dir, const kavrin_test::FakeModelHost& host) {
    Kit kit = kit_in(dir);
    // Replaces the default sources, so "eng" is requested as /best/eng.traineddata on the fake
    // host and nowhere else.
    kit.settings.models.sources = {{"test", "best", host.url("/best/{code}.traineddata")}};
    return kit;
}

kavrin_core::pdf::RgbaImage white_page() {
    // 32 x 32 pixels of 4 bytes, 4096 in all, each 255: opaque white.
    return {32, 32, kavrin_core::pdf::PixelBytes(32 * 32 * 4, 255)};
}

TEST(Kit, OcrInstallsMissingModelsThenBuildsAnEngine) {
    TempDir dir;
    kavrin_test::FakeModelHost host;
    host.put("/best/eng.traineddata", {kavrin_test::FakeModelHost::debian_model("eng")});
    const Kit kit = kit_with_host(dir, host);
    const OcrChoice choice{{"eng"}, "best", 150};
    for (int run = 0; run < 2; ++run) {
        auto engine = kit.ocr(choice, kavrin_core::job::JobContext::silent());
        ASSERT_TRUE(engine) << engine.error().display();
        // With its only language in one variant folder, the engine reads that folder directly and
        // needs no run folder.
        EXPECT_EQ(engine->options().tessdata, kit.paths.tessdata() / "best");
        EXPECT_EQ(engine->options().languages, choice.languages);
        EXPECT_EQ(engine->options().dpi, 150u);
        EXPECT_EQ(engine->options().psm, 3u);
        EXPECT_TRUE(engine->recognize(white_page())) << "Tesseract starts on the installed model";
    }
    EXPECT_EQ(host.gets("/best/eng.traineddata"), 1u);  // the second run found it installed
}

TEST(Kit, OcrStopsAtCancelAndAtTheFirstFailedModel) {
    TempDir dir;
    kavrin_test::FakeModelHost host;
    host.put("/best/eng.traineddata", {kavrin_test::FakeModelHost::debian_model("eng")});
    host.put("/best/rus.traineddata", {"", std::nullopt, true, kavrin_test::FakeModelHost::Answer::NotFound});
    const Kit kit = kit_with_host(dir, host);
    auto cancelled = kavrin_core::job::JobContext::silent();
    // Cancelled before the call, so the zero request count shows that the token is checked before
    // anything is fetched.
    cancelled.cancel.cancel();
    auto none = kit.ocr({{"eng"}, "best", 300}, cancelled);
    ASSERT_FALSE(none);
    EXPECT_TRUE(none.error().is<kavrin_core::error::Cancelled>());
    EXPECT_EQ(host.request_count(), 0u);

    // The failing model comes first on purpose: with "eng" in front, it would be downloaded before
    // "rus" failed.
    auto failed = kit.ocr({{"rus", "eng"}, "best", 300}, kavrin_core::job::JobContext::silent());
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<kavrin_core::error::Network>()) << failed.error().display();
    EXPECT_EQ(host.gets("/best/eng.traineddata"), 0u);  // models are ensured in order
}

TEST(Kit, OcrEngineKeepsTheRunFolderOfLinksWhileItLives) {
    TempDir dir;
    kavrin_test::FakeModelHost host;
    const Kit kit = kit_with_host(dir, host);
    // Installed in two variant folders, so the run needs a folder of its own.
    dir.write("data/tessdata/best/eng.traineddata", kavrin_test::FakeModelHost::debian_model("eng"));
    // The run below asks for "best", yet the "fast" copy of "rus" is accepted and nothing is
    // downloaded.
    dir.write("data/tessdata/fast/rus.traineddata", kavrin_test::FakeModelHost::debian_model("rus"));
    const fs::path active = kit.paths.tessdata() / "active";
    {
        auto engine = kit.ocr({{"eng", "rus"}, "best", 300}, kavrin_core::job::JobContext::silent());
        ASSERT_TRUE(engine) << engine.error().display();
        EXPECT_EQ(engine->options().tessdata.parent_path(), active);
        EXPECT_TRUE(fs::exists(engine->options().tessdata / "rus.traineddata"));
        // Ownership of the run folder moves with the engine: the moved-from object must not delete
        // it, and it goes when the new owner leaves the block.
        kavrin_core::ocr::OcrEngine moved = std::move(*engine);
        EXPECT_TRUE(moved.recognize(white_page()));
        EXPECT_TRUE(fs::exists(moved.options().tessdata));
    }
    EXPECT_TRUE(!fs::exists(active) || fs::is_empty(active));
    EXPECT_EQ(host.request_count(), 0u);
}

TEST(Kit, ReadTextWantsUtf8) {
    TempDir dir;
    EXPECT_EQ(read_text(dir.write("a.txt", "O\xCA\xBBzbek")), "O\xCA\xBBzbek");
    // FF can never occur in UTF-8. Bad encoding and a missing file both come back as an Io error
    // carrying the path.
    for (const fs::path& bad : {dir.write("b.txt", "\xFF\xFE"), dir / "missing.txt"}) {
        auto r = read_text(bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().get_if<kavrin_core::error::Io>()->path, bad);
    }
}

}  // namespace
}  // namespace kavrin_desktop::kit
