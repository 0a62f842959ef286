/*
 * Tests the file helpers on real files in a temporary folder that the fixture creates before each
 * test and removes afterwards. The tests set up files through write(), call a helper on full
 * paths, and then look at its result, at the contents through read() and at the number of entries
 * left in the folder. That count shows whether a failed copy left something behind. One test also
 * changes HOME for the whole process and has to put it back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/FileAccess.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class FileAccess : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's folder.
        dir_ = fs::temp_directory_path() / ("qv-fileaccess-" + std::to_string(getpid()));
        // Clears what an aborted run with the same process id may have left, so that entries()
        // starts from 0.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    // Replaces existing content. The temporary stream closes at the end of the statement, so the
    // data is in the file before the next call looks at it.
    void write(const char* name, const std::string& text) const { std::ofstream(dir_ / name, std::ios::binary) << text; }
    // A missing file also reads as an empty string, so this cannot prove that a file exists.
    std::string read(const char* name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Counts subfolders too, but not what is inside them.
    int entries() const { return static_cast<int>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }
    fs::path dir_;
};

TEST_F(FileAccess, ExistenceAndSize) {
    write("a.dcm", "12345");
    write("empty", "");
    fs::create_directory(dir_ / "sub.d");
    // A link to a folder has to count as a folder.
    fs::create_directory_symlink(dir_ / "sub.d", dir_ / "link");
    EXPECT_TRUE(FILEEXISTSEX(path("a.dcm")));
    EXPECT_TRUE(FILEEXISTSEX(path("empty")));
    EXPECT_FALSE(FILEEXISTSEX(path("sub.d")));
    EXPECT_FALSE(FILEEXISTSEX(path("missing")));
    EXPECT_FALSE(FILEEXISTSEX(""));
    EXPECT_TRUE(DIREXISTS(path("sub.d")));
    EXPECT_TRUE(DIREXISTS(path("link")));
    EXPECT_FALSE(DIREXISTS(path("a.dcm")));
    EXPECT_FALSE(DIREXISTS(""));
    EXPECT_EQ(FSIZE(path("a.dcm")), 5);
    EXPECT_EQ(FSIZE(path("empty")), 0);
    // Size 0 stands for missing files and folders as well as for empty files, so only FILEEXISTSEX
    // tells them apart.
    EXPECT_EQ(FSIZE(path("missing")), 0);
    EXPECT_EQ(FSIZE(path("sub.d")), 0);
}

// A name whose folder is missing moves to the desktop, or to the home folder without one.
TEST_F(FileAccess, NamesInMissingFoldersMoveToTheDesktop) {
    const char* saved = std::getenv("HOME");
    const bool hadHome = saved != nullptr;
    // Copied, because setenv may invalidate the pointer that getenv returned.
    const std::string savedHome = hadHome ? saved : "";
    const std::string home = path("home");
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    struct Case {
        std::string name, expected;
    };
    const std::string there = path("a.nii");
    // The first pass runs without a Desktop folder and expects the home folder itself; the second
    // creates one and expects the names there.
    for (int desktop = 0; desktop < 2; ++desktop) {
        if (desktop) fs::create_directory(home + "/Desktop");
        const std::string moved = home + (desktop ? "/Desktop/" : "/");
        // A name in an existing folder stays as it is. A bare name such as b.nii has no folder and
        // is moved as well.
        for (const Case& c : {Case{there, there}, Case{path("gone/a.nii"), moved + "a.nii"}, Case{"b.nii", moved + "b.nii"}}) {
            // ENSUREDIREXISTS changes its argument in place, so it gets a copy and the case keeps
            // the original for the message.
            std::string name = c.name;
            ENSUREDIREXISTS(name);
            // EXPECT rather than ASSERT: a failure must not leave the test before HOME is
            // restored.
            EXPECT_EQ(name, c.expected) << c.name;
        }
    }
    if (hadHome) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}

// A 32-bit size would read a file of 4 GiB + 1 byte as 1 byte long.
TEST_F(FileAccess, SizeBeyondFourGibibytes) {
    const int64_t big = (int64_t{1} << 32) + 1;
    // resize_file needs an existing file.
    write("big.raw", "");
    fs::resize_file(dir_ / "big.raw", static_cast<std::uintmax_t>(big));  // sparse
    EXPECT_EQ(FSIZE(path("big.raw")), big);
}

TEST_F(FileAccess, CopyOverwriteReplacesOnlyWithData) {
    write("src", "new data");
    write("dst", "old");
    EXPECT_TRUE(COPYFILEEXOVERWRITE(path("src"), path("dst")));
    EXPECT_EQ(read("dst"), "new data");
    write("empty", "");
    // An empty source counts as a failure, like a missing one, and must leave the target's earlier
    // content alone.
    EXPECT_FALSE(COPYFILEEXOVERWRITE(path("empty"), path("dst")));
    EXPECT_FALSE(COPYFILEEXOVERWRITE(path("missing"), path("dst")));
    EXPECT_EQ(read("dst"), "new data");
    EXPECT_FALSE(COPYFILEEXOVERWRITE(path("src"), path("no/such/folder/dst")));
    EXPECT_EQ(entries(), 3);  // src, dst, empty: no partial copies left behind
}

TEST_F(FileAccess, CopyNeverReplacesAnExistingTarget) {
    write("src", "data");
    write("dst", "keep");
    EXPECT_FALSE(COPYFILEEX(path("src"), path("dst")));
    EXPECT_EQ(read("dst"), "keep");
    EXPECT_TRUE(COPYFILEEX(path("src"), path("fresh")));
    EXPECT_EQ(read("fresh"), "data");
    // src, dst and fresh: the refused copy added nothing.
    EXPECT_EQ(entries(), 3);
}

}  // namespace
}  // namespace qv
