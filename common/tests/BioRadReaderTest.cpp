/*
 * Checks READ_BIORAD_DATA, the reader of PIC image files, on files built in memory and written to
 * a scratch folder. pic lays out the header, the voxels and a chain of text notes; read hands the
 * written file to the reader and returns the outcome, which expectOutcome compares with the
 * Expected of the case. The cases cover voxel sizes taken from notes, a wrong identifier, cut
 * files and dimensions too large for the file. One read goes through READ_DICOM_DATA, and a sweep
 * over damaged copies ends the tests.
 */
#include <gtest/gtest.h>

#include "common/BioRadReader.h"
#include "common/DicomReader.h"
#include "support/ByteImage.h"
#include "support/HeaderFixtures.h"

namespace qv {
namespace {

using test::ByteImage;
using test::Expected;

// A PIC file of 4 x 3 x 2 voxels with the notes given, chained.
std::string pic(uint16_t byteFormat, const std::vector<std::string>& notes, uint16_t id = 12345) {
    // Format 1 takes one byte per voxel, any other value two, so the 24 voxels fill 24 or 48 bytes
    // behind the 76-byte header.
    const std::size_t data = 4 * 3 * 2 * (byteFormat == 1 ? 1 : 2);
    ByteImage b(76 + data, true);
    b.u16(0, 4).u16(2, 3).u16(4, 2).i32(10, notes.empty() ? 0 : 1).u16(14, byteFormat).u16(54, id);
    for (std::size_t n = 0; n < notes.size(); ++n) {
        // Notes follow the voxels in steps of 96 bytes: the flag at byte 2 tells whether another
        // note follows, and the text starts at byte 16. With 8-bit voxels the first note is at
        // 100, the second at 196.
        const std::size_t at = 76 + data + 96 * n;
        b.i32(at + 2, n + 1 < notes.size() ? 1 : 0).text(at + 16, notes[n]);
        b.at(at, 96);
    }
    return b.bytes;
}

test::ReadOutcome read(const std::string& path) {
    return test::readWith([](DICOMdata& d, bool& h, bool& i, std::string& s,
                             std::string& f) { READ_BIORAD_DATA(d, h, i, s, f); },
                          path);
}

TEST(BioRadReader, NotesGiveTheVoxelSizes) {
    const std::vector<std::string> axes = {"AXIS_2 001 0.000000e+00 2.500000e-01 microns",
                                           "axis_3 001 0.000000e+00 5.0e-01 microns",
                                           "AXIS_4 001 0.000000e+00 1.5 microns"};
    struct Case {
        std::string label;
        std::string bytes;
        Expected expected;
    };
    // The number after AXIS_ picks the size, 2 for X, 3 for Y and 4 for Z, in either letter case.
    // The size is the fourth blank-separated field, so a doubled blank or "x3" in that place
    // leaves the size at 1.
    const std::vector<Case> cases = {
        {"no notes", pic(1, {}),
         {.dim = {{4, 3, 2, 1}}, .mm = {{1, 1, 1}}, .imageStart = 76, .bits = 8, .littleEndian = 1, .output = "",
          .description = "BioRad image\rXYZ dim:4/3/2\rXYZ size [mm or micron]:1.000/1.000/1.000\r"
                         "Bits per sample/Samples per pixel: 8/1\rData offset:76"}},
        {"8-bit with axis notes", pic(1, axes), {.mm = {{0.25, 0.5, 1.5}}, .bits = 8}},
        {"16-bit with axis notes", pic(0, axes), {.mm = {{0.25, 0.5, 1.5}}, .bits = 16}},
        {"short texts and empty values change nothing",
         pic(1, {"AXIS_2", "AXIS_2 001 0.0  microns", "AXIS_3 1 2 x3 y", "AXIS_4 0 0 7"}), {.mm = {{1, 1, 7}}}},
        {"wrong identifier", pic(1, axes, 12346),
         {.hdrOk = false,
          .description = "BioRad image\rXYZ dim:1/1/1\rXYZ size [mm or micron]:1.000/1.000/1.000\r"
                         "Bits per sample/Samples per pixel: 16/1\rData offset:0"}},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        test::expectOutcome(read(dir.write("b.pic", c.bytes)), c.expected, c.label);
    }
}

TEST(BioRadReader, ShortAndDamagedFilesAndTheDetection) {
    test::ScratchDir dir;
    test::expectOutcome(read(dir.write("s.pic", pic(1, {}).substr(0, 76))),
                        {.hdrOk = false, .output = "", .description = ""}, "76 bytes");
    // A note chain cut inside its second note stops after the first.
    const std::string chain = pic(1, {"AXIS_2 1 0 0.5", "AXIS_3 1 0 0.75"});
    test::expectOutcome(read(dir.write("c.pic", chain.substr(0, chain.size() - 1))), {.mm = {{0.5, 1, 1}}}, "cut");
    // Dimensions whose voxels the file cannot hold.
    std::string big = pic(0, {});
    // 65535 cubed at two bytes per voxel is about 563 terabytes, far beyond 32 bits, while the
    // file has 124 bytes.
    storeLE<uint16_t>(&big[0], 65535);
    storeLE<uint16_t>(&big[2], 65535);
    storeLE<uint16_t>(&big[4], 65535);
    test::expectOutcome(read(dir.write("big.pic", big)), {.imageFormatOk = false}, "huge dimensions");

    std::string name = dir.write("n.PIC", pic(0, {"AXIS_2 001 0.000000e+00 2.500000e-01 microns"}));
    DICOMdata d;
    bool hdr = false, img = false;
    std::string text;
    READ_DICOM_DATA(false, true, false, false, true, true, false, d, hdr, img, text, name);
    EXPECT_TRUE(hdr && img);
    EXPECT_DOUBLE_EQ(d.XYZMM[1], 0.25);

    test::sweepDamagedCopies(dir, "d.pic", pic(1, {"AXIS_2 1 0 0.5", "AXIS_3 1 0 0.75"}),
                             [](DICOMdata& d, bool& h, bool& i, std::string& s, std::string& n) {
                                 READ_BIORAD_DATA(d, h, i, s, n);
                             });
}

}  // namespace
}  // namespace qv
