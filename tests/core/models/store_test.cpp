/*
 * Checks how a ModelManager maps codes and variants to model files below one root, and how it
 * lists, finds and removes them. Much of it concerns resolve_tessdata, which hands out a variant
 * folder directly when that folder holds all the codes, and otherwise gathers the files in a
 * folder of their own under active. Such a folder lives as long as some TessdataDir copy refers to
 * it. The tests build small trees of dummy files, so only names, places and bytes matter and no
 * model is loaded.
 */
#include "core/models/store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "tests/support/temp_dir.h"

namespace kavrin_core::models {
namespace {

namespace fs = std::filesystem;
using kavrin_test::TempDir;

// A model root inside a fresh temporary folder. The tessdata folder appears only with the first
// put, and `dir` must stay declared before `manager`, whose path is built from it during
// initialisation.
struct Tree {
    TempDir dir;
    ModelManager manager{dir / "tessdata", config::ModelSettings{}};
    fs::path root() const { return dir / "tessdata"; }
    fs::path put(const std::string& rel, std::string_view bytes = "model") const {
        return dir.write(fs::path("tessdata") / rel, bytes);
    }
};

std::string error_text(const CoreError& e) { return e.display(); }

TEST(ModelStore, ModelFileChecksEverySegment) {
    Tree t;
    EXPECT_EQ(t.manager.model_file("best", "script/Latin"), t.root() / "best" / "script" / "Latin.traineddata");
    struct Case {
        const char* variant;
        const char* code;
        const char* message;
    };
    // A doubled slash and an empty code both produce an empty segment: script//Latin splits into
    // script, nothing and Latin. The variant goes through the same check as the code.
    const Case cases[] = {{"best", "script//Latin", "configuration error: invalid model name segment ''"},
                          {"best", "", "configuration error: invalid model name segment ''"},
                          {"my best", "eng", "configuration error: invalid model name segment 'my best'"},
                          {"best", "../eng", "configuration error: invalid model name segment '..'"},
                          {"best", "eng.best", "configuration error: invalid model name segment 'eng.best'"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto r = t.manager.model_file(c.variant, c.code);
        ASSERT_FALSE(r);
        EXPECT_EQ(error_text(r.error()), c.message);
    }
    EXPECT_EQ(update_key("script/Latin", "best"), "best:script/Latin");
}

TEST(ModelStore, InstalledListsVariantFoldersSorted) {
    Tree t;
    EXPECT_TRUE(t.manager.installed()->empty());  // no root at all
    t.put("best/uzb.traineddata");
    t.put("fast/eng.traineddata", "fast eng");
    t.put("custom/eng.traineddata");
    t.put("best/script/Latin.traineddata");
    // A dot is accepted in a file found on disk, although model_file refuses one in a requested
    // code such as eng.best.
    t.put("mine/x.y.traineddata");
    // The remaining files must all stay out of the list: a run folder, an extension in capitals, a
    // partial download and the catalogue.
    t.put("active/1-0/rus.traineddata");
    t.put("best/eng.TRAINEDDATA");
    t.put("best/deu.traineddata.part");
    t.put("catalog.toml", "");
    auto list = t.manager.installed();
    ASSERT_TRUE(list);
    std::vector<std::pair<std::string, std::string>> got;
    for (const InstalledModel& m : *list) got.emplace_back(m.variant, m.code);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"best", "script/Latin"}, {"best", "uzb"}, {"custom", "eng"}, {"fast", "eng"}, {"mine", "x.y"}}));
    // In the sorted list index 2 is custom/eng and index 3 is fast/eng, whose 8 bytes are the text
    // "fast eng".
    EXPECT_TRUE((*list)[2].custom);
    EXPECT_FALSE((*list)[3].custom);
    EXPECT_EQ((*list)[3].size, 8u);
    EXPECT_EQ((*list)[3].path, t.root() / "fast" / "eng.traineddata");
}

TEST(ModelStore, ScansSkipFolderLinks) {
    Tree t;
    t.put("best/eng.traineddata");
    fs::create_directory_symlink(t.root() / "best", t.root() / "best" / "loop");  // a cycle
    // Following this link would list the same model again under the variant linked, so the single
    // expected entry covers both links.
    fs::create_directory_symlink(t.root() / "best", t.root() / "linked");
    auto list = t.manager.installed();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].variant, "best");
}

TEST(ModelStore, LocateFallsBackAndExactDoesNot) {
    Tree t;
    // Neither copy is in the requested variant best; the fallback has to prefer pack over custom.
    t.put("custom/eng.traineddata");
    t.put("pack/eng.traineddata");
    auto found = t.manager.locate("eng", "best");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->variant, "pack");
    EXPECT_FALSE(t.manager.exact("eng", "best"));
    EXPECT_FALSE(t.manager.is_installed("eng", "best"));
    EXPECT_TRUE(t.manager.is_installed("eng", "pack"));
    const std::vector<std::string> codes{"eng", "uzb", "uzb"};
    // eng counts as present because the copy in pack will do, while uzb, asked for twice, is
    // reported twice.
    EXPECT_EQ(t.manager.missing(codes, "best"), (std::vector<std::string>{"uzb", "uzb"}));

    Tree u;
    u.put("best/eng.traineddata");
    auto any = u.manager.locate("eng", "fast");
    ASSERT_TRUE(any);
    EXPECT_EQ(any->variant, "best");
    EXPECT_FALSE(u.manager.exact("eng", "fast"));
    EXPECT_TRUE(u.manager.exact("eng", "best"));
    // Joined to the variant folder this would lead back to an existing file, so the failure shows
    // that the '..' segment itself is refused.
    EXPECT_FALSE(u.manager.locate("../best/eng", "best"));
}

TEST(ModelStore, RemoveDeletesModelAndSidecarInsideTheRootOnly) {
    Tree t;
    const fs::path model = t.put("best/eng.traineddata");
    t.put("best/eng.traineddata.meta.json", "{}");
    const fs::path outside = t.dir.write("elsewhere/eng.traineddata", "x");
    // The second path starts with the root and leaves it through '..', so comparing the beginning
    // of the path would not be enough to refuse it.
    for (const fs::path& sneaky : {outside, t.root() / ".." / "elsewhere" / "eng.traineddata"}) {
        auto refused = t.manager.remove(InstalledModel{"eng", "best", sneaky, 1, false});
        ASSERT_FALSE(refused);
        EXPECT_NE(error_text(refused.error()).find("is outside the model directory"), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(outside));
    // Only the model is passed in; the .meta.json file beside it has to go as well.
    ASSERT_TRUE(t.manager.remove(*t.manager.exact("eng", "best")));
    EXPECT_FALSE(fs::exists(model));
    EXPECT_FALSE(fs::exists(t.root() / "best" / "eng.traineddata.meta.json"));
}

TEST(ModelStore, ResolveUsesTheOneFolderWithoutWriting) {
    Tree t;
    t.put("best/uzb.traineddata");
    t.put("best/eng.traineddata");
    const std::vector<std::string> codes{"uzb", "eng"};
    // Both codes lie in best, so that folder itself is returned. owns() is false, which means that
    // dropping the result leaves the models in place.
    auto dir = t.manager.resolve_tessdata(codes, "best");
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->path(), t.root() / "best");
    EXPECT_FALSE(dir->owns());
    EXPECT_FALSE(fs::exists(t.root() / "active"));
    // With no codes to look for, the variant's folder is named even though fast does not exist
    // here.
    EXPECT_EQ(t.manager.resolve_tessdata({}, "fast")->path(), t.root() / "fast");

    const std::vector<std::string> unknown{"eng", "kaz"};
    auto missing = t.manager.resolve_tessdata(unknown, "best");
    ASSERT_FALSE(missing);
    EXPECT_EQ(error_text(missing.error()), "model kaz is not installed");
}

TEST(ModelStore, ResolveGathersEachRunInItsOwnFolder) {
    Tree t;
    t.put("best/uzb.traineddata", "uzb best");
    t.put("custom/script/Latin.traineddata", "latin custom");
    const std::vector<std::string> codes{"uzb", "script/Latin"};
    auto first = t.manager.resolve_tessdata(codes, "best");
    auto second = t.manager.resolve_tessdata(codes, "best");
    ASSERT_TRUE(first && second);
    // Equal requests still get separate folders, so the end of one run cannot take files away from
    // another.
    EXPECT_NE(first->path(), second->path());
    for (const TessdataDir* dir : {&*first, &*second}) {
        EXPECT_EQ(dir->path().parent_path(), t.root() / "active");
        EXPECT_EQ(kavrin_test::read_file(dir->path() / "uzb.traineddata"), "uzb best");
        EXPECT_EQ(kavrin_test::read_file(dir->path() / "script" / "Latin.traineddata"), "latin custom");
    }
    // Runs are never listed as installed models.
    EXPECT_EQ(t.manager.installed()->size(), 2u);
    // The path is saved first because `first` is about to be pointed elsewhere.
    const fs::path gone = first->path();
    TessdataDir copy = *first;
    *first = TessdataDir(t.root());
    EXPECT_TRUE(fs::exists(gone));  // a copy still holds it
    // Replacing the last copy deletes the gathered folder, but neither the other run's folder nor
    // the installed models it was built from.
    copy = TessdataDir(t.root());
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(second->path() / "uzb.traineddata"));
    EXPECT_TRUE(fs::exists(t.root() / "best" / "uzb.traineddata"));
}

TEST(ModelStore, RunsRacingEachOtherKeepTheirOwnFiles) {
    Tree t;
    t.put("best/uzb.traineddata", "uzb");
    t.put("custom/eng.traineddata", "eng custom");
    t.put("pack/eng.traineddata", "eng pack");
    t.put("fast/rus.traineddata", "rus");
    const std::vector<std::string> a{"uzb", "eng"};
    const std::vector<std::string> b{"rus", "eng"};
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    // Odd threads ask for uzb and eng in best, even ones for rus and eng in fast. eng is in
    // neither folder, so each run has to gather its files and take the pack copy of eng.
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 10; ++round) {
                auto dir = t.manager.resolve_tessdata(i % 2 ? a : b, i % 2 ? "best" : "fast");
                if (!dir || kavrin_test::read_file(dir->path() / "eng.traineddata") != "eng pack") ++bad;
                if (i % 2 && kavrin_test::read_file(dir->path() / "uzb.traineddata") != "uzb") ++bad;
                if (!(i % 2) && kavrin_test::read_file(dir->path() / "rus.traineddata") != "rus") ++bad;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad, 0);
    // Each `dir` ends with its round, so after 80 runs active still exists but holds nothing.
    EXPECT_TRUE(fs::is_empty(t.root() / "active"));
}

TEST(ModelStore, FoldersOfAGoneProcessAreClearedAtTheNextAssembly) {
    Tree t;
    t.put("best/uzb.traineddata");
    t.put("custom/eng.traineddata");
    // A child that has exited and been waited for leaves a process number that is no longer in
    // use; before waitpid the number would still be taken.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const fs::path stale = t.put("active/" + std::to_string(child) + "-0/eng.traineddata").parent_path();
    // The parent process is still running, and readme carries no process number at all, so both
    // folders have to survive.
    const fs::path alive = t.put("active/" + std::to_string(getppid()) + "-0/eng.traineddata").parent_path();
    const fs::path other = t.put("active/readme/eng.traineddata").parent_path();
    // The two codes lie in different folders, which forces an assembly; a request served from one
    // folder would write nothing.
    const std::vector<std::string> codes{"uzb", "eng"};
    auto dir = t.manager.resolve_tessdata(codes, "best");
    ASSERT_TRUE(dir);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(alive));
    EXPECT_TRUE(fs::exists(other));
}

}  // namespace
}  // namespace kavrin_core::models
