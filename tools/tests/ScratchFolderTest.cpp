/*
 * Checks that runs sharing an application folder get separate folders under its Temp, and that
 * each removes its own when it is destroyed. The nested scopes set the order: the inner object
 * goes while the outer one still lives, and the outer one goes last, taking the empty Temp with
 * it.
 */
#include "tools/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/FreshFolder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::FreshFolder;
using test::writeWholeFile;

TEST(ScratchFolder, EachRunHasItsOwnFolderAndRemovesOnlyThat) {
    FreshFolder app;
    fs::path first, second;
    {
        ScratchFolder a(app.path());
        ASSERT_TRUE(a.valid()) << a.error();
        first = a.path();
        {
            ScratchFolder b(app.path());
            ASSERT_TRUE(b.valid()) << b.error();
            second = b.path();
            EXPECT_NE(first, second);
            EXPECT_EQ(first.parent_path(), app / "Temp");
            EXPECT_EQ(second.parent_path(), app / "Temp");
            // The mask drops the set-id and sticky bits, so exactly mode 0700 is required.
            EXPECT_EQ(fs::status(second).permissions() & fs::perms::all, fs::perms::owner_all);
            writeWholeFile(a.path() / "vol.img", "a");
            writeWholeFile(b.path() / "vol.img", "b");
            fs::create_directory(b.path() / "sub");
            // The link leads into the other run's folder: removal must delete the link itself and
            // not follow it.
            fs::create_symlink(a.path() / "vol.img", b.path() / "link");
        }
        EXPECT_FALSE(fs::exists(second));
        EXPECT_TRUE(fs::exists(first / "vol.img")) << "the other run's file survives";
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(app / "Temp")) << "an empty Temp is removed";
}

TEST(ScratchFolder, ForeignFilesInTempStay) {
    FreshFolder app;
    fs::create_directory(app / "Temp");
    writeWholeFile(app / "Temp" / "MTTirelo", "worker");
    { ScratchFolder s(app.path()); ASSERT_TRUE(s.valid()); }
    EXPECT_TRUE(fs::exists(app / "Temp" / "MTTirelo"));
}

TEST(ScratchFolder, UnusableApplicationFolderIsReported) {
    FreshFolder dir;
    writeWholeFile(dir / "file", "x");
    // A regular file stands where the folder should be, so no Temp can be created below it.
    ScratchFolder s(dir / "file");
    EXPECT_FALSE(s.valid());
    EXPECT_FALSE(s.error().empty());
}

}  // namespace
}  // namespace qv
