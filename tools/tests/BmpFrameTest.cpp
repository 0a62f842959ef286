/*
 * Checks the bytes BmpFrameWriter puts in a file: the header fields and pixel rows of a padded
 * frame, then the size of a smaller frame from the same writer. Two writes that must fail have to
 * return a message and leave the folder empty.
 */
#include "tools/BmpFrame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/FreshFolder.h"

namespace qv {
namespace {

using test::FreshFolder;
using test::readWholeFile;
namespace fs = std::filesystem;

// Builds the value from the highest byte down, as BMP stores the lowest first. The cast stops a
// char of 0x80 or more from being sign-extended over the other bytes.
uint32_t le32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

TEST(BmpFrame, HeadersThenRowsBottomUpInBlueGreenRedPaddedToWords) {
    FreshFolder folder;
    BmpFrameWriter writer;
    // Five pixels a row, rows 16 bytes apart: each file row is 15 bytes and 1 of padding.
    std::vector<uint8_t> pixels(32, 0xEE);
    // Bytes 15 and 31 keep 0xEE, so source padding copied into the file would differ from the
    // expected zeros.
    for (int i = 0; i < 15; ++i) {
        pixels[i] = static_cast<uint8_t>(i + 1);
        pixels[16 + i] = static_cast<uint8_t>(i + 0x11);
    }
    const fs::path file = folder.path() / "frame0001.bmp";
    ASSERT_EQ(writer.write(file, pixels.data(), 5, 2, 16, 3780, 2835), "");
    const std::string b = readWholeFile(file);
    // 14 + 40 header bytes and two rows of 16 make 86, the number the size field at offset 2 must
    // repeat.
    ASSERT_EQ(b.size(), 54u + 2 * 16);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(le32(b, 2), 86u);
    EXPECT_EQ(le32(b, 6), 0u);
    EXPECT_EQ(le32(b, 10), 54u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(le32(b, 18), 5u);
    EXPECT_EQ(le32(b, 22), 2u);
    EXPECT_EQ(le32(b, 26), 1u | 24u << 16);  // one plane, 24 bits
    EXPECT_EQ(le32(b, 30), 0u);              // no compression
    EXPECT_EQ(le32(b, 34), 32u);
    EXPECT_EQ(le32(b, 38), 3780u);
    EXPECT_EQ(le32(b, 42), 2835u);
    EXPECT_EQ(le32(b, 46), 0u);
    EXPECT_EQ(le32(b, 50), 0u);
    const std::string rows = b.substr(54);
    std::string expected;
    for (int i = 0; i < 15; ++i) expected += static_cast<char>(i + 0x11);
    expected += '\0';
    for (int i = 0; i < 15; ++i) expected += static_cast<char>(i + 1);
    expected += '\0';
    EXPECT_EQ(rows, expected);  // bottom row first, padding zero

    // The writer's buffer is reused: a smaller frame after a larger one is written whole.
    ASSERT_EQ(writer.write(file, pixels.data(), 1, 1, 3, 1, 1), "");
    // One pixel is 3 bytes, padded to 4.
    EXPECT_EQ(readWholeFile(file).size(), 54u + 4);
}

TEST(BmpFrame, AFrameThatCannotBeWrittenSaysWhyAndLeavesNothing) {
    FreshFolder folder;
    BmpFrameWriter writer;
    const uint8_t pixel[3] = {};
    EXPECT_NE(writer.write(folder.path() / "missing" / "frame0001.bmp", pixel, 1, 1, 3, 1, 1), "");
    EXPECT_NE(writer.write(folder.path() / "frame0001.bmp", pixel, 0, 1, 3, 1, 1), "");
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace
}  // namespace qv
