/*
 * Checks BoundedFile, which reads a file or a memory buffer through a window of limited size. The
 * fixture writes 1000 known bytes to a folder of its own, and the tests read, seek, skip and peek
 * in them with a 64-byte window. What they hold fast is that a request passing the end is refused
 * and that a refused read does not move the position. Failed opens are followed by a good one on
 * the same object.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "common/BoundedFile.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class BoundedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder, which TearDown removes whole.
        dir_ = fs::temp_directory_path() / ("boundedfile_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // The pattern repeats only after 256 bytes, because 7 is odd, so data taken one 64-byte
        // window too early or too late does not match.
        for (int i = 0; i < 1000; ++i) bytes_.push_back(static_cast<uint8_t>(i * 7 + 3));
        path_ = (dir_ / "data.bin").string();
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::string path_;
    std::vector<uint8_t> bytes_;
};

// Reads of every size around the window edges, from a file and from memory, give the
// file's bytes; a read that would pass the end fails and leaves the position alone.
TEST_F(BoundedFileTest, ReadsAcrossWindowsAndRefusesThePastTheEnd) {
    struct Case { uint64_t at; std::size_t n; bool ok; };
    // With a window of 64, {60, 10} crosses its edge and {5, 300} is longer than several windows.
    // {990, 10} ends exactly at 1000, while {990, 11} would end at 1001 and is refused.
    const Case cases[] = {{0, 1, true},    {60, 10, true},   {63, 2, true},   {0, 64, true},
                          {5, 300, true},  {990, 10, true},  {990, 11, false}, {1000, 0, true},
                          {1000, 1, false}, {999, 1, true}, {0, 1000, true}, {1, 1000, false}};
    for (int mode = 0; mode < 2; ++mode) {
        BoundedFile f(64);
        if (mode == 0) {
            ASSERT_EQ(f.open(path_), BoundedFile::OpenStatus::Ok);
        } else {
            f.openBuffer(bytes_);
        }
        ASSERT_EQ(f.size(), 1000u);
        for (const Case& c : cases) {
            ASSERT_TRUE(f.seek(c.at));
            std::vector<uint8_t> got(c.n);
            EXPECT_EQ(f.read(got.data(), c.n), c.ok) << c.at << "+" << c.n;
            if (c.ok) {
                EXPECT_EQ(f.position(), c.at + c.n);
                EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes_.begin() + c.at)) << c.at << "+" << c.n;
            } else {
                EXPECT_EQ(f.position(), c.at);
            }
        }
        // A refused read is an answer about the range and must not count as a failure of the
        // device.
        EXPECT_FALSE(f.ioFailed());
    }
}

TEST_F(BoundedFileTest, SeekSkipPeekAndContainsStayInside) {
    BoundedFile f(64);
    ASSERT_EQ(f.open(path_), BoundedFile::OpenStatus::Ok);
    EXPECT_FALSE(f.seek(1001));
    EXPECT_TRUE(f.seek(1000));
    EXPECT_EQ(f.remaining(), 0u);
    EXPECT_TRUE(f.seek(100));
    EXPECT_FALSE(f.skip(901));
    EXPECT_TRUE(f.skip(900));
    ASSERT_TRUE(f.seek(936));
    ASSERT_NE(f.peek(64), nullptr);
    EXPECT_EQ(f.peek(64)[63], bytes_[999]);
    EXPECT_EQ(f.peek(65), nullptr);  // past the end
    ASSERT_TRUE(f.seek(0));
    EXPECT_EQ(f.peek(65), nullptr);  // wider than the window
    EXPECT_EQ(f.position(), 0u);
    // huge + 2 wraps round to 1 in 64 bits, so a check that simply added offset and length would
    // accept both ranges.
    const uint64_t huge = std::numeric_limits<uint64_t>::max();
    EXPECT_FALSE(f.contains(huge, 2));
    EXPECT_FALSE(f.contains(2, huge));
    EXPECT_TRUE(f.contains(1000, 0));
}

TEST_F(BoundedFileTest, MissingFileAndFolderAreToldApart) {
    BoundedFile f;
    EXPECT_EQ(f.open((dir_ / "absent").string()), BoundedFile::OpenStatus::Missing);
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(f.open(dir_.string()), BoundedFile::OpenStatus::IoError);
    EXPECT_FALSE(f.errorText().empty());
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(f.open(path_), BoundedFile::OpenStatus::Ok);
    EXPECT_TRUE(f.isOpen());
}

}  // namespace
}  // namespace qv
