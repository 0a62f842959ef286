/*
 * Writes small VFF files to a scratch folder, runs READ_VFF_DATA on them and compares the outcome
 * with a table. Each case supplies the header text; the loop appends the form feed, a line break
 * and zero-filled voxels. A second test feeds damaged copies of one valid file to the same
 * callable.
 */
#include <gtest/gtest.h>

#include "common/VffReader.h"
#include "support/HeaderFixtures.h"

namespace qv {
namespace {

using test::Expected;

const test::ReaderCall kRead = [](DICOMdata& d, bool& h, bool& i, std::string& s, std::string& f) {
    READ_VFF_DATA(d, h, i, s, f);
};

struct Case {
    std::string label;
    std::string header;  // up to the form feed
    int64_t voxelBytes;  // after the form feed and its line break
    Expected expected;
};

TEST(VffReader, HeadersFromTableFillTheRecord) {
    // Describes 4 x 3 x 2 voxels of 16 bits, so 48 data bytes are needed; the last case supplies
    // 47 and fails the image check alone.
    const std::string full = "ncaa\nrank=3;\ntype=raster;\nbits=16;\nsize=4 3 2;\naspect=1.0 1.0 1.5;\n";
    // In the aspect lists, "1 x 2" leaves the second spacing at 1 and still stores 2 in the third,
    // while "1 1.2.3 2" stops at the bad number and leaves the third at 1.
    const std::vector<Case> cases = {
        {"complete header", full, 48,
         {.dim = {{4, 3, 2, 1}}, .mm = {{1, 1, 1.5}}, .imageStart = static_cast<int32_t>(full.size() + 2), .bits = 16,
          .littleEndian = 0, .output = "",
          .description = "Sun VFF Volume File Format\rncaa\rrank=3;\rtype=raster;\rbits=16;\rsize=4 3 2;\r"
                         "aspect=1.0 1.0 1.5;\r"}},
        {"no bits line is 8 bits; two sizes", "ncaa\nsize=64 64;\n", 64 * 64, {.dim = {{64, 64, 1, 1}}, .bits = 8}},
        {"a word in a list counts as an empty item", "ncaa\naspect=1 x 2;\n", 1, {.mm = {{1, 1, 2}}, .output = ""}},
        {"an unconvertible item ends the list", "ncaa\naspect=1 1.2.3 2;\n", 1,
         {.mm = {{1, 1, 1}}, .output = "Unable to convert the string 1.2.3 to a number\n"}},
        {"first line not ncaa", "vffx\nbits=16;\n", 2,
         {.hdrOk = false, .output = "", .description = "Sun VFF Volume File Format\r"}},
        {"form feed as the 10th byte", "ncaa\nab=1", 1, {.hdrOk = false, .output = "", .description = ""}},
        {"form feed as the 11th byte", "ncaa\nab=1;", 1, {.imageStart = 12, .output = ""}},
        {"form feed beyond byte 2047", "ncaa\n" + std::string(3000, ' ') + "\n", 1,
         {.hdrOk = false, .output = "", .description = ""}},
        {"voxels cut short", full, 47, {.imageFormatOk = false}},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        const std::string path = dir.write("v.vff", c.header + "\f\n" + std::string(c.voxelBytes, '\0'));
        test::expectOutcome(test::readWith(kRead, path), c.expected, c.label);
    }
}

TEST(VffReader, DamagedFilesNeverReadOutOfBounds) {
    test::ScratchDir dir;
    test::sweepDamagedCopies(dir, "v.vff",
                             "ncaa\nbits=16;\nsize=4 3 2;\naspect=1.0 1.0 1.5;\n\f\n" + std::string(48, '\x02'), kRead);
}

}  // namespace
}  // namespace qv
