/*
 * Checks copying and replacing files on a real file system, in a fresh folder per test. The copy
 * tests cover contents, mode, time, symbolic links and failures that must not touch the
 * destination. The replace tests move a result over an original, once within a folder and once
 * between two file systems, where a plain rename cannot work. Folder entries are counted to show
 * that nothing extra stays behind.
 */
#include "tools/FileCopy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "support/FreshFolder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::FreshFolder;
using test::readWholeFile;
using test::writeWholeFile;

// Counts direct entries only, without descending into subfolders.
size_t entryCount(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(CopyFilePreserving, CopiesContentsModeAndTimeOverAnOlderFile) {
    FreshFolder dir;
    std::string payload(100000, '\0');
    // The cast wraps at 256, so the bytes vary and include zeros: i = 37 gives 259, stored as 3.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
    writeWholeFile(dir / "MTTirelo", payload);
    fs::permissions(dir / "MTTirelo", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    auto when = fs::file_time_type::clock::now() - std::chrono::hours(50);
    // Two days back, so a copy that merely got the current time cannot pass.
    fs::last_write_time(dir / "MTTirelo", when);
    fs::create_directory(dir / "Temp");
    writeWholeFile(dir / "Temp" / "MTTirelo", "old copy");

    std::string error;
    ASSERT_TRUE(copyFilePreserving(dir / "MTTirelo", dir / "Temp" / "MTTirelo", &error)) << error;
    EXPECT_EQ(readWholeFile(dir / "Temp" / "MTTirelo"), payload);
    EXPECT_EQ(fs::status(dir / "Temp" / "MTTirelo").permissions(), fs::status(dir / "MTTirelo").permissions());
    EXPECT_EQ(fs::last_write_time(dir / "Temp" / "MTTirelo"), when);
    EXPECT_EQ(entryCount(dir / "Temp"), 1u) << "no temporary file is left behind";
    EXPECT_EQ(readWholeFile(dir / "MTTirelo"), payload);
}

TEST(CopyFilePreserving, KeepsALinkALink) {
    FreshFolder dir;
    writeWholeFile(dir / "elastix.real", "binary");
    fs::create_symlink(dir / "elastix.real", dir / "elastix");
    ASSERT_TRUE(copyFilePreserving(dir / "elastix", dir / "copy"));
    EXPECT_TRUE(fs::is_symlink(dir / "copy"));
    // The link's target is compared as stored, so the copy must hold the same path and not the
    // contents behind it.
    EXPECT_EQ(fs::read_symlink(dir / "copy"), dir / "elastix.real");
}

TEST(CopyFilePreserving, FailuresLeaveTheDestinationAlone) {
    FreshFolder dir;
    writeWholeFile(dir / "dest", "kept");
    writeWholeFile(dir / "src", "new");
    fs::create_directory(dir / "folder");
    struct Case {
        fs::path from, to;
    };
    // In order: no source, a folder as source, no folder to write into, and a folder standing
    // where the file should go.
    const Case cases[] = {
        {dir / "missing", dir / "dest"},
        {dir / "folder", dir / "dest"},
        {dir / "src", dir / "no-such-folder" / "dest"},
        {dir / "src", dir / "folder"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(copyFilePreserving(c.from, c.to, &error)) << c.from << " -> " << c.to;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(readWholeFile(dir / "dest"), "kept");
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    // The three are dest, src and folder; a leftover temporary file or a newly made no-such-folder
    // would raise the count.
    EXPECT_EQ(entryCount(dir.path()), 3u);
}

TEST(ReplaceFile, MovesTheResultOverTheOriginal) {
    FreshFolder dir;
    writeWholeFile(dir / "image.dcm", "compressed");
    writeWholeFile(dir / "result.dcm", "uncompressed");
    std::string error;
    ASSERT_TRUE(replaceFile(dir / "result.dcm", dir / "image.dcm", &error)) << error;
    EXPECT_EQ(readWholeFile(dir / "image.dcm"), "uncompressed");
    EXPECT_FALSE(fs::exists(dir / "result.dcm"));

    // The first call used up the source, so a repeat must fail and keep the result already in
    // place.
    EXPECT_FALSE(replaceFile(dir / "result.dcm", dir / "image.dcm", &error));
    EXPECT_EQ(readWholeFile(dir / "image.dcm"), "uncompressed");
}

TEST(ReplaceFile, CopiesAcrossFileSystemsBeforeRemovingTheSource) {
    FreshFolder dir;
    fs::path other = "/dev/shm";
    struct stat a {}, b {};
    // Equal device numbers mean one file system, where the copying path would not be exercised.
    if (::stat(dir.path().c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    // The process id keeps test processes running at the same time from sharing this file in the
    // common folder.
    fs::path source = other / ("qv-replace-" + std::to_string(::getpid()));
    writeWholeFile(source, "uncompressed");
    writeWholeFile(dir / "image.dcm", "compressed");
    std::string error;
    bool ok = replaceFile(source, dir / "image.dcm", &error);
    std::error_code ec;
    // Noted before the clean-up, which would hide a source left behind. The assertions wait until
    // after it because a failed ASSERT leaves the test at once.
    bool sourceLeft = fs::exists(source);
    fs::remove(source, ec);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(readWholeFile(dir / "image.dcm"), "uncompressed");
    EXPECT_FALSE(sourceLeft);
}

}  // namespace
}  // namespace qv
