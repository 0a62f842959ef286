/*
 * Exercises the readers for other programs' formats from two sides. One test runs the dump tool as
 * a separate process and looks for field lines, reader messages and the exit status. The other
 * fills a DICOMdata by hand and asks checkImageExtent whether the pixels it describes fit in a
 * real file of known size.
 */
#include <gtest/gtest.h>

#include "common/ForeignFormat.h"
#include "support/HeaderFixtures.h"
#include "support/ReaderFixtures.h"

namespace qv {
namespace {

TEST(ForeignFormat, DumpToolRunsOneReaderOnAFile) {
    test::ScratchDir dir;
    // 4 x 3 x 2 voxels of 16 bits need 48 bytes, which is just what follows the form feed.
    const std::string vff = dir.write("v.vff", "ncaa\nbits=16;\nsize=4 3 2;\naspect=1 1 2.5;\n\f\n" + std::string(48, '\0'));
    readertest::ProgramRun run = readertest::runProgram({DICOMDATA_DUMP, "--format", "vff", vff});
    ASSERT_EQ(run.status, 0);
    for (const char* line : {"XYZDIM[1]=4\n", "XYZDIM[3]=2\n", "XYZMM[3]=2.5\n", "ALLOCBITS_PER_PIXEL=16\n",
                             "LHDROK=1\nLIMAGEFORMATOK=1\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
    EXPECT_NE(run.output.find("LFILENAME=" + vff + "\n"), std::string::npos);

    // The reader's own messages, and the voxel file it names.
    const std::string afni = dir.write("a.HEAD", "name = DATASET_DIMENSIONS\ncount = 3\n 4 3 2\n");
    run = readertest::runProgram({DICOMDATA_DUMP, "--format", "afni", afni});
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Unable to find the image data file " + dir.path() + "/a.brik\n"), std::string::npos);
    // A header can be good while its image is not: without a.brik the second flag is 0, yet the
    // tool still exits with 0.
    EXPECT_NE(run.output.find("LHDROK=1\nLIMAGEFORMATOK=0\n"), std::string::npos);
    EXPECT_NE(run.output.find("LFILENAME=" + dir.path() + "/a.brik\n"), std::string::npos);

    // The file is a readable VFF, so status 2 comes from the format name alone.
    EXPECT_EQ(readertest::runProgram({DICOMDATA_DUMP, "--format", "gif", vff}).status, 2);
}

TEST(ForeignFormat, ImageExtentMustLieInsideTheFile) {
    test::ScratchDir dir;
    // The rows aim at this size: 400 + 100 x 6 volumes ends at 1000 and fits, 701 + 100 x 3
    // samples ends at 1001 and does not. 999 one-bit pixels round up to 125 bytes, and 875 + 125
    // is again 1000. Four dimensions of 65536 multiply to 2^64, which wraps to 0 in 64 bits and
    // would seem to fit if it were not caught.
    const std::string data = dir.writeZeros("d.img", 1000);
    struct Case {
        std::string label;
        std::array<int32_t, 4> dim;
        int32_t bits, samples, start;
        bool fits;
    };
    const std::vector<Case> cases = {
        {"exactly the file", {10, 10, 5, 1}, 16, 1, 0, true},
        {"one byte too many", {10, 10, 5, 1}, 16, 1, 1, false},
        {"volumes count", {10, 10, 1, 6}, 8, 1, 400, true},
        {"samples count", {10, 10, 1, 1}, 8, 3, 701, false},
        {"bits round up to bytes", {999, 1, 1, 1}, 1, 1, 875, true},
        {"no slices", {10, 10, 0, 1}, 16, 1, 0, false},
        {"negative start", {1, 1, 1, 1}, 8, 1, -1, false},
        {"dimensions whose product overflows", {65536, 65536, 65536, 65536}, 16, 1, 0, false},
    };
    for (const Case& c : cases) {
        DICOMdata d;
        // XYZDIM is filled from index 1, so dim[0] goes to XYZDIM[1].
        for (int i = 0; i < 4; ++i) d.XYZDIM[i + 1] = c.dim[i];
        d.ALLOCBITS_PER_PIXEL = c.bits;
        d.SAMPLESPERPIXEL = c.samples;
        d.IMAGESTART = c.start;
        // Starts true, so a refusal has to clear it; a fit must leave it alone and print nothing.
        bool imageOk = true;
        bool fits = false;
        const std::string out = test::captureStdout([&] { fits = checkImageExtent(d, data, imageOk); });
        EXPECT_EQ(fits, c.fits) << c.label;
        EXPECT_EQ(imageOk, c.fits) << c.label;
        EXPECT_EQ(out.empty(), c.fits) << c.label;
    }
}

}  // namespace
}  // namespace qv
