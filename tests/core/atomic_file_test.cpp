#include "core/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "tests/support/as_nobody.h"
#include "tests/support/planted_link.h"
#include "tests/support/temp_dir.h"

using namespace kavrin_core;
using kavrin_test::read_file;
using kavrin_test::TempDir;
namespace fs = std::filesystem;

namespace {
size_t entries(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}
}  // namespace

TEST(AtomicFile, CreatesAndReplacesWholeKeepingPermissions) {
    TempDir tmp;
    const fs::path file = tmp / "settings.toml";
    ASSERT_TRUE(atomic_file::write(file, "first\n").has_value());
    EXPECT_EQ(read_file(file), "first\n");

    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(atomic_file::write(file, "second").has_value());
    EXPECT_EQ(read_file(file), "second");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(atomic_file::write(file, "").has_value());
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(entries(tmp.path()), 1u) << "no temporary file is left behind";
}

TEST(AtomicFile, WritesThroughASymbolicLink) {
    TempDir tmp;
    fs::create_directory(tmp / "real");
    kavrin_test::write_file(tmp / "real" / "settings.toml", "old");
    fs::create_symlink("real/settings.toml", tmp / "settings.toml");
    ASSERT_TRUE(atomic_file::write(tmp / "settings.toml", "new").has_value());
    EXPECT_TRUE(fs::is_symlink(tmp / "settings.toml"));
    EXPECT_EQ(read_file(tmp / "real" / "settings.toml"), "new");
}

TEST(AtomicFile, FailureLeavesTheOldFileAndNoTemporary) {
    TempDir tmp;
    auto missing = atomic_file::write(tmp / "no-such-folder" / "a.toml", "x");
    ASSERT_FALSE(missing.has_value());
    ASSERT_TRUE(missing.error().is<error::Io>());
    EXPECT_EQ(missing.error().get_if<error::Io>()->path, tmp / "no-such-folder" / "a.toml");

    // The rename cannot replace a non-empty folder: the folder and its content stay.
    fs::create_directories(tmp / "busy" / "inner");
    auto busy = atomic_file::write(tmp / "busy", "x");
    ASSERT_FALSE(busy.has_value());
    EXPECT_TRUE(busy.error().is<error::Io>());
    EXPECT_TRUE(fs::is_directory(tmp / "busy" / "inner"));
    EXPECT_EQ(entries(tmp.path()), 1u);
}

// Replacing a file by rename needs only the folder's permission; a file the user made
// read-only must still be refused, as writing it in place would be.
TEST(AtomicFile, ReadOnlyFileIsRefused) {
    TempDir tmp;
    const fs::path file = tmp / "settings.toml";
    kavrin_test::write_file(file, "protected");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const int status = kavrin_test::as_nobody(tmp.path(), [&] {
        auto r = atomic_file::write(file, "overwritten");
        if (r) return 1;
        auto* io = r.error().get_if<error::Io>();
        return io && io->path == file && io->source.code == std::errc::permission_denied ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(file), "protected");
    EXPECT_EQ(entries(tmp.path()), 1u);
}

TEST(AtomicFile, MoveReplacesTheTargetWithinAndAcrossFileSystems) {
    TempDir dir;
    fs::path made = dir.write("made.pdf", "new");
    fs::path target = dir.write("target.pdf", "old");
    ASSERT_TRUE(atomic_file::move(made, target));
    EXPECT_EQ(read_file(target), "new");
    EXPECT_FALSE(fs::exists(made));

    fs::path source = dir.write("again.pdf", "kept");
    auto refused = atomic_file::move(source, dir / "missing" / "x.pdf");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().get_if<error::Io>()->path, dir / "missing" / "x.pdf");
    EXPECT_EQ(read_file(source), "kept");

    // /dev/shm is a file system of its own on most machines: the copy path.
    struct stat a {}, b {};
    if (::stat("/dev/shm", &b) != 0 || ::stat(dir.path().c_str(), &a) != 0 || a.st_dev == b.st_dev) return;
    fs::path far = fs::path("/dev/shm") / fmt::format("kavrin-move-{}", ::getpid());
    fs::create_directory(far);
    fs::path there = far / "made.pdf";
    kavrin_test::write_file(there, "far");
    ASSERT_TRUE(atomic_file::move(there, target));
    EXPECT_EQ(read_file(target), "far");
    EXPECT_EQ(entries(dir.path()), 2u);  // target.pdf and again.pdf: no part file left
    fs::remove_all(far);
}

// Outputs made elsewhere (a PDF export, a conversion) and moved into place obey the same
// rules as a written file: a read-only target refused, a link written through, the old
// file's permissions kept.
TEST(AtomicFile, MoveRefusesAReadOnlyTargetAndFollowsALink) {
    TempDir dir;
    fs::path made = dir.write("made.pdf", "new");
    fs::path locked = dir.write("locked.pdf", "protected");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(kavrin_test::as_nobody(dir.path(), [&] { return atomic_file::move(made, locked) ? 1 : 0; }), 0);
    EXPECT_EQ(read_file(locked), "protected");
    EXPECT_EQ(read_file(made), "new");

    fs::create_directory(dir / "real");
    dir.write("real/out.pdf", "old");
    fs::permissions(dir / "real" / "out.pdf", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real/out.pdf", dir / "out.pdf");
    ASSERT_TRUE(atomic_file::move(made, dir / "out.pdf"));
    EXPECT_TRUE(fs::is_symlink(dir / "out.pdf"));
    EXPECT_EQ(read_file(dir / "real" / "out.pdf"), "new");
    EXPECT_EQ(fs::status(dir / "real" / "out.pdf").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
}

namespace {

// Whatever stands at the temporary name is removed itself, never written through; the new
// file keeps the mode of the one it replaces, set on the file rather than through its name.
TEST(AtomicFilePart, APlantedLinkAtThePartNameIsRemovedNotFollowed) {
    for (const auto& planted : kavrin_test::kPlantedLinks) {
        SCOPED_TRACE(planted.name);
        TempDir dir;
        const fs::path target = dir.write("work/doc.docx", "old");
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        kavrin_test::PlantedLink link(dir.path(), dir / "work/doc.docx.part", planted.kind);
        auto part = atomic_file::PartFile::begin(target);
        ASSERT_TRUE(part) << part.error().display();
        ASSERT_TRUE(part->write("new"));
        ASSERT_TRUE(part->commit());
        link.expect_untouched();
        kavrin_test::expect_real_file(target);
        EXPECT_EQ(read_file(target), "new");
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
}

// Entries swapped between the start of a save and its rename: the save is refused with a
// sentence, and neither what was swapped in nor anything it names is touched.
TEST(AtomicFilePart, AnEntrySwappedUnderTheSaveIsRefused) {
    enum class Swap { TargetForLink, PartForLink, Folder };
    for (Swap swap : {Swap::TargetForLink, Swap::PartForLink, Swap::Folder}) {
        SCOPED_TRACE(static_cast<int>(swap));
        TempDir dir;
        const fs::path secret = dir.write("victim/secret.txt", "secret");
        const fs::path target = dir.write("work/doc.txt", "old");
        auto part = atomic_file::PartFile::begin(target);
        ASSERT_TRUE(part);
        ASSERT_TRUE(part->write("new"));
        switch (swap) {
            case Swap::TargetForLink:
                fs::remove(target);
                fs::create_symlink(secret, target);
                break;
            case Swap::PartForLink:
                fs::remove(part->path());
                fs::create_symlink(secret, part->path());
                break;
            case Swap::Folder:
                fs::rename(dir / "work", dir / "moved");
                fs::create_directory(dir / "work");
                break;
        }
        auto committed = part->commit();
        ASSERT_FALSE(committed);
        EXPECT_NE(committed.error().display().find("replaced while it was being saved"), std::string::npos)
            << committed.error().display();
        EXPECT_EQ(read_file(secret), "secret");
    }
}

// A move of a finished file that someone replaced with a link moves nothing.
TEST(AtomicFilePart, MoveRefusesALinkInPlaceOfTheFinishedFile) {
    TempDir dir;
    const fs::path secret = dir.write("victim/secret.txt", "secret");
    fs::create_symlink(secret, dir / "made.pdf");
    EXPECT_FALSE(atomic_file::move(dir / "made.pdf", dir / "out.pdf"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out.pdf")));
    EXPECT_EQ(read_file(secret), "secret");
}


// Someone who can write the folder puts a link to `secret` at `name` as fast as they can,
// moving aside whatever stands there (a folder too); stopped and joined however a test leaves.
class LinkSwapper {
public:
    LinkSwapper(const fs::path& name, const fs::path& secret) {
        thread_ = std::thread([this, name, secret] {
            const fs::path link = name.parent_path() / ".swap";
            for (unsigned n = 0; !stop_.load(std::memory_order_relaxed); ++n) {
                ::rename(name.c_str(), (name.parent_path() / fmt::format(".aside-{}", n % 4)).c_str());
                ::symlink(secret.c_str(), link.c_str());
                ::rename(link.c_str(), name.c_str());
            }
        });
    }
    ~LinkSwapper() { stop(); }
    LinkSwapper(const LinkSwapper&) = delete;
    LinkSwapper& operator=(const LinkSwapper&) = delete;
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void expect_file_and_secret(const fs::path& target, const fs::path& secret, int round) {
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    ASSERT_TRUE(S_ISREG(st.st_mode)) << "the saved file became a link at round " << round;
    ASSERT_EQ(read_file(secret), "secret") << "round " << round;
}

// A link swapped in at the temporary name while the file is saved again and again: the
// saved file is never a link and the file the link names never changes. A save may fail,
// with words that say what happened.
TEST(AtomicFilePart, ALinkSwappedInAtTheTemporaryNameNeverWins) {
    TempDir dir;
    const fs::path secret = dir.write("victim/secret.txt", "secret");
    const fs::path target = dir.write("work/doc.docx", "old");
    LinkSwapper swapper(dir / "work/doc.docx.part", secret);
    int saved = 0;
    for (int i = 0; i < 500; ++i) {
        auto part = atomic_file::PartFile::begin(target);
        Result<void> done = part ? part->write(fmt::format("save {}", i)) : fail(part.error());
        if (done) done = part->commit();
        if (done) {
            ++saved;
        } else {
            const std::string words = done.error().display();
            EXPECT_EQ(words.find("folder is in the way"), std::string::npos) << words;
        }
        expect_file_and_secret(target, secret, i);
        if (HasFatalFailure()) return;
    }
    swapper.stop();
    EXPECT_GT(saved, 0);
    EXPECT_EQ(entries(dir / "victim"), 1u);
}

// The same at the name of a finished file being moved into place: what is moved is the
// file that was finished, never a link put at its name.
TEST(AtomicFilePart, ALinkSwappedInAtTheFinishedFileIsNeverMoved) {
    TempDir dir;
    const fs::path secret = dir.write("victim/secret.txt", "secret");
    const fs::path target = dir.write("work/out.pdf", "old");
    const fs::path made = dir / "work/out.pdf.part";
    LinkSwapper swapper(made, secret);
    for (int i = 0; i < 500; ++i) {
        // Made as a writer makes it: afresh, never through a link at the name.
        if (file_io::write_file(made, fmt::format("made {}", i))) (void)atomic_file::move(made, target);
        expect_file_and_secret(target, secret, i);
        if (HasFatalFailure()) return;
    }
    swapper.stop();
    EXPECT_EQ(entries(dir / "victim"), 1u);
}

// A save given up removes its own file and folder, and nothing that someone else has put
// at the folder's name since.
TEST(AtomicFilePart, AnAbandonedSaveRemovesOnlyWhatItMade) {
    TempDir dir;
    const fs::path target = dir.write("work/doc.docx", "old");
    {
        auto part = atomic_file::PartFile::begin(target);
        ASSERT_TRUE(part);
        ASSERT_TRUE(part->write("half"));
    }
    EXPECT_EQ(entries(dir / "work"), 1u) << "no temporary file or folder left";
    {
        auto part = atomic_file::PartFile::begin(target);
        ASSERT_TRUE(part);
        ASSERT_TRUE(part->write("half"));
        const fs::path folder = part->path().parent_path();
        fs::rename(folder, dir / "work/aside");
        kavrin_test::write_file(folder, "someone else's");
    }
    EXPECT_EQ(read_file(dir / "work/doc.docx.part"), "someone else's");
    EXPECT_EQ(read_file(target), "old");
}

}  // namespace

// A document opened from `doc.txt` and saved with what was opened as the guard: the same
// file saves; one another program wrote since, or another file or a link put in its place,
// is refused with the file the link names untouched; overwriting the entry replaces a link
// itself with a file of its own.
TEST(AtomicFileGuard, OnlyTheFileThatWasOpenedIsReplaced) {
    enum class Change { None, Rewritten, LinkedElsewhere, AnotherFile, OverwriteTheLink };
    struct Case {
        std::string_view name;
        Change change;
        atomic_file::Drift drift;
        bool saves;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"unchanged", Change::None, atomic_file::Drift::Same, true},
             {"rewritten by another program", Change::Rewritten, atomic_file::Drift::Rewritten, false},
             {"replaced by a link", Change::LinkedElsewhere, atomic_file::Drift::Replaced, false},
             {"replaced by another file", Change::AnotherFile, atomic_file::Drift::Replaced, false},
             {"a link overwritten as asked", Change::OverwriteTheLink, atomic_file::Drift::Replaced, true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path secret = dir.write("other/private.txt", "private");
        fs::permissions(secret, fs::perms(0640));
        const fs::path file = dir.write("shared/doc.txt", "opened");
        const auto opened = atomic_file::stamp(file);
        ASSERT_TRUE(opened);
        EXPECT_FALSE(opened->link);
        switch (c.change) {
            case Change::None: break;
            case Change::Rewritten: {
                kavrin_test::write_file(file, "the other program's longer text");
                break;
            }
            case Change::LinkedElsewhere:
            case Change::OverwriteTheLink:
                fs::rename(file, dir / "shared/moved.txt");
                fs::create_symlink("../other/private.txt", file);
                break;
            case Change::AnotherFile:
                fs::rename(file, dir / "shared/moved.txt");
                kavrin_test::write_file(file, "another");
                break;
        }
        EXPECT_EQ(atomic_file::drift(*opened, file), c.drift);
        const atomic_file::Guard guard{*opened, c.change == Change::OverwriteTheLink};
        auto saved = atomic_file::write(file, "typed", &guard);
        EXPECT_EQ(saved.has_value(), c.saves) << (saved ? "" : saved.error().display());
        EXPECT_EQ(read_file(secret), "private");
        EXPECT_EQ(fs::status(secret).permissions() & fs::perms::mask, fs::perms(0640));
        if (c.saves) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
            EXPECT_EQ(read_file(file), "typed");
        }
        EXPECT_EQ(entries(dir / "other"), 1u);
    }
}
