/*
 * Checks how ensure_pdfium finds or fetches the PDFium library, with a fake host standing in for
 * the download server. Release::serve publishes an archive and fills in the address and digest
 * that manager() hands on, so it is called before the manager is made. The tests then compare the
 * returned path or error, the names left in the data folder and the number of requests the host
 * saw. A refused or cancelled download has to leave that folder empty.
 */
#include "core/models/pdfium.h"

#include <gtest/gtest.h>

#include "core/models/download.h"
#include "core/models/store.h"
#include "core/provenance/digest.h"
#include "tests/fakes/model_host.h"
#include "tests/support/dirs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tgz.h"

namespace kavrin_core::models {
namespace {

namespace fs = std::filesystem;
using kavrin_test::FakeModelHost;
using kavrin_test::TempDir;
using kavrin_test::tgz;

// Hashes the archive exactly as it will be served. hex_digest takes the hash by move, so the
// object is finished after this call.
std::string sha_of(std::string_view bytes) {
    provenance::Sha256 sha;
    sha.update(bytes);
    return provenance::hex_digest(std::move(sha));
}

// Reads the library shipped beside the test binaries, once per run. FetchesVerifiesAndUnpacks
// first asserts that it is not empty, since comparing two empty files would prove nothing.
const std::string& engine() {
    static const std::string bytes =
        kavrin_test::read_file(kavrin_test::bin_dir() / "resources" / "pdfium" / pdfium_library_name());
    return bytes;
}

// The host, the folder and the settings for one scenario; each test or case makes its own, so
// request counts start at zero.
struct Release {
    FakeModelHost host;
    TempDir dir;
    config::ModelSettings settings;
    fs::path data() const { return dir / "data" / "pdfium"; }
    // Builds a new manager from the current settings on each call, so two calls in a test share
    // only what is on disk.
    ModelManager manager() const { return ModelManager(dir / "tessdata", settings); }
    // Serves `archive` as this platform's release archive, pinned unless told otherwise.
    void serve(const std::string& archive, std::optional<std::string> pin = std::nullopt) {
        host.put("/rel/pdfium-linux-x64.tgz", {archive, "\"a\""});
        // The doubled slash at the end is deliberate: the tests count requests for
        // /rel/pdfium-linux-x64.tgz, so surplus slashes must be trimmed before the file name is
        // added.
        settings.pdfium_release_url = host.url("/rel//");
        // No pin means the archive's true digest, while an empty string is passed on as an empty
        // pin. The two must stay distinct for the case that expects a refusal.
        settings.pdfium_sha256 = pin ? *pin : sha_of(archive);
    }
    std::vector<std::string> left() const {
        std::vector<std::string> out;
        std::error_code ec;
        // Lists folders as well as files, so a leftover staging file or unpacked directory would
        // be seen. A data folder that does not exist gives an empty list.
        for (auto it = fs::directory_iterator(data(), ec); !ec && it != fs::directory_iterator(); ++it) {
            out.push_back(it->path().filename().string());
        }
        return out;
    }
};

TEST(PdfiumDownload, Names) {
    EXPECT_EQ(pdfium_library_name(), "libpdfium.so");
    EXPECT_EQ(pdfium_archive_entry(), fs::path("lib/libpdfium.so"));
#if defined(__x86_64__)
    EXPECT_EQ(pdfium_platform(), "linux-x64");
#endif
}

TEST(PdfiumDownload, BundledOrDownloadedCopyNeedsNoRequest) {
    Release r;
    r.serve(tgz({{"lib/libpdfium.so", "x"}}));
    // The bundled copy wins over the downloaded one, and the downloaded one is used when no bundle
    // is set. Both hold placeholder text and are still accepted, so an existing copy is not
    // compared with the engine or the pin.
    const fs::path bundled = r.dir.write("resources/pdfium/libpdfium.so", "bundled");
    r.dir.write("data/pdfium/libpdfium.so", "downloaded");
    auto with_bundle = r.manager().with_bundled_pdfium(bundled.parent_path()).ensure_pdfium(r.data(), job::JobContext::silent());
    EXPECT_EQ(with_bundle, bundled);
    EXPECT_EQ(r.manager().ensure_pdfium(r.data(), job::JobContext::silent()), r.data() / "libpdfium.so");
    EXPECT_EQ(r.host.request_count(), 0u);
}

TEST(PdfiumDownload, FetchesVerifiesAndUnpacks) {
    ASSERT_FALSE(engine().empty());
    // Tar archives often write member names with a leading ./, so both spellings must find the
    // same entry.
    for (const char* entry : {"lib/libpdfium.so", "./lib/libpdfium.so"}) {
        SCOPED_TRACE(entry);
        Release r;
        // The library sits between two other members, so unpacking has to pass over the header and
        // must not extract the licence.
        r.serve(tgz({{"include/fpdfview.h", "header"}, {entry, engine()}, {"LICENSE", "text"}}));
        auto got = r.manager().ensure_pdfium(r.data(), job::JobContext::silent());
        ASSERT_TRUE(got) << got.error().display();
        EXPECT_EQ(*got, r.data() / "libpdfium.so");
        EXPECT_EQ(kavrin_test::read_file(*got), engine());
        // Just the library remains: the staged archive is gone too.
        EXPECT_EQ(r.left(), std::vector<std::string>{"libpdfium.so"});
        EXPECT_EQ(r.host.gets("/rel/pdfium-linux-x64.tgz"), 1u);
    }
}

TEST(PdfiumDownload, RefusesWhatIsNotTheEngine) {
    struct Case {
        const char* name;
        std::string archive;
        std::optional<std::string> pin;  // none: the archive's own digest
        std::string message;             // "{archive}" stands for the staged archive's path
        bool requested = true;
    };
    // Except for the wrong digest and the empty pin, each archive matches its pin, so the failure
    // comes from unpacking. The entry path must match in full: x/lib/libpdfium.so is too deep and
    // libpdfium.so too shallow. An empty pin is refused before any request is sent.
    const std::vector<Case> cases = {
        {"wrong digest", tgz({{"lib/libpdfium.so", "evil"}}), std::string(64, 'a'),
         "configuration error: checksum mismatch for {url}"},
        {"empty pin", tgz({{"lib/libpdfium.so", "x"}}), std::string(),
         "configuration error: no SHA-256 is pinned for pdfium-linux-x64.tgz", false},
        {"deeper folder", tgz({{"x/lib/libpdfium.so", "x"}}), std::nullopt,
         "configuration error: lib/libpdfium.so not found in {archive}"},
        {"library at the top", tgz({{"libpdfium.so", "x"}}), std::nullopt,
         "configuration error: lib/libpdfium.so not found in {archive}"},
        {"not gzip", "plain text, neither gzip nor tar", std::nullopt, "io error at {archive}: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Release r;
        r.serve(c.archive, c.pin);
        auto got = r.manager().ensure_pdfium(r.data(), job::JobContext::silent());
        ASSERT_FALSE(got);
        std::string want = c.message;
        if (auto at = want.find("{url}"); at != std::string::npos) want.replace(at, 5, r.host.url("/rel/pdfium-linux-x64.tgz"));
        // The download is staged in the data folder under the archive's name plus .part, and
        // unpacking errors name that path.
        if (auto at = want.find("{archive}"); at != std::string::npos) {
            want.replace(at, 9, (r.data() / "pdfium-linux-x64.tgz.part").string());
        }
        // Only the start is compared, because the text after an io error's path depends on the
        // library that failed.
        EXPECT_TRUE(got.error().display().starts_with(want)) << got.error().display();
        EXPECT_TRUE(r.left().empty()) << r.left().front();
        EXPECT_EQ(r.host.gets("/rel/pdfium-linux-x64.tgz"), c.requested ? 1u : 0u);
    }
}

TEST(PdfiumDownload, CancelledOrFailedDownloadLeavesNothing) {
    Release r;
    r.serve(tgz({{"lib/libpdfium.so", engine()}}));
    // Replaces the good answer at the same path, while the address and pin set by serve stay as
    // they were.
    r.host.put("/rel/pdfium-linux-x64.tgz", {"", std::nullopt, true, FakeModelHost::Answer::NotFound});
    EXPECT_TRUE(r.manager().ensure_pdfium(r.data(), job::JobContext::silent()).error().is<error::Network>());
    EXPECT_TRUE(r.left().empty());
    job::JobContext cancelled = job::JobContext::silent();
    // Cancelled before the call starts. The host would still answer not found, so getting
    // Cancelled rather than Network shows that cancellation is noticed ahead of that answer.
    cancelled.cancel.cancel();
    EXPECT_TRUE(r.manager().ensure_pdfium(r.data(), cancelled).error().is<error::Cancelled>());
    EXPECT_TRUE(r.left().empty());
}

}  // namespace
}  // namespace kavrin_core::models
