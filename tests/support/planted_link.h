// A symbolic link planted where a writer puts its temporary file, as anyone who can write
// into a shared folder could: to another file of the user's, to a folder, or to nothing.
// A writer must remove the link itself and write a file of its own, never through it.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/files.h"

namespace kavrin_test {

enum class Planted { LinkToFile, LinkToFolder, Dangling };

struct PlantedCase {
    Planted kind;
    std::string_view name;
};

inline constexpr std::array<PlantedCase, 3> kPlantedLinks{{
    {Planted::LinkToFile, "a link to another file"},
    {Planted::LinkToFolder, "a link to a folder"},
    {Planted::Dangling, "a dangling link"},
}};

// The victim beside the save's folder (`root`/victim) and the link at `part` pointing at it.
class PlantedLink {
public:
    PlantedLink(const std::filesystem::path& root, const std::filesystem::path& part, Planted kind)
        : part_(part), victim_(root / "victim") {
        namespace fs = std::filesystem;
        fs::create_directories(victim_);
        fs::create_directories(part.parent_path());
        write_file(victim_ / "secret.txt", "the user's secret");
        fs::permissions(victim_ / "secret.txt", fs::perms::owner_read | fs::perms::owner_write);
        switch (kind) {
            case Planted::LinkToFile: fs::create_symlink(victim_ / "secret.txt", part); break;
            case Planted::LinkToFolder: fs::create_symlink(victim_, part); break;
            case Planted::Dangling: fs::create_symlink(victim_ / "made-by-the-save", part); break;
        }
    }

    // The victim as it was: its file's bytes and mode 0600, nothing new in its folder, and
    // no link left at the temporary name.
    void expect_untouched() const {
        namespace fs = std::filesystem;
        EXPECT_EQ(read_file(victim_ / "secret.txt"), "the user's secret");
        struct stat st {};
        ASSERT_EQ(::stat((victim_ / "secret.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(victim_)) ++entries;
        EXPECT_EQ(entries, 1u) << "the save made a file in the folder the link named";
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(part_)));
    }

private:
    std::filesystem::path part_;
    std::filesystem::path victim_;
};

// The saved file is a file of its own, not a link.
inline void expect_real_file(const std::filesystem::path& target) {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target))) << target;
}

}  // namespace kavrin_test
