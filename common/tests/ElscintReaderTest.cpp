/*
 * Checks READ_ELSCINT_DATA on headers that elscint() builds with a chosen image size, compression
 * code and file length. read() runs the reader on a file in a scratch folder, and the tests
 * compare the record, the description text and the compression flag. How the file length and the
 * compression code together decide the voxel start and the flag is the main subject. The last test
 * also goes through READ_DICOM_DATA, which has to recognise the format by itself.
 */
#include <gtest/gtest.h>

#include "common/DicomReader.h"
#include "common/ElscintReader.h"
#include "support/ByteImage.h"
#include "support/HeaderFixtures.h"

namespace qv {
namespace {

using test::ByteImage;
using test::Expected;

// The file length is independent of the geometry, so a test can make a file too short for its
// uncompressed voxels. The header fields written here end at byte 402.
std::string elscint(uint16_t width, uint16_t height, uint8_t compression, std::size_t size) {
    ByteImage b(size, true);
    b.u16(0, 0xFACE).text(4, "DOE JOHN").text(24, "E-42").u16(38, 12).u8(40, 3).text(100, "DR WHO").text(120, "NONE");
    b.u8(163, 1).u16(200, 50).u16(370, width).u16(372, height).u16(374, 128).u8(376, compression);
    b.u16(398, 40).u16(400, 400);
    return b.bytes;
}

test::ReadOutcome read(const std::string& path) {
    return test::readWith([](DICOMdata& d, bool& h, bool& i, std::string& s,
                             std::string& f) { READ_ELSCINT_DATA(d, h, i, s, f); },
                          path);
}

TEST(ElscintReader, HeadersFromTableFillTheRecord) {
    struct Case {
        std::string label;
        std::string bytes;
        Expected expected;
        bool compressed;
    };
    // 160 x 160 voxels of 2 bytes take 51200 bytes, and 52224 leaves exactly 1024 for the header:
    // that length alone marks the image as uncompressed, although its code is 2. At 52000 bytes
    // the code counts again and the start falls back to 396. An unknown code is treated as
    // compressed, so 5000 bytes are accepted there, while code 0 would need 396 + 131072.
    const std::vector<Case> cases = {
        {"256 x 256 uncompressed", elscint(256, 256, 0, 396 + 2 * 256 * 256),
         {.dim = {{256, 256, 1, 1}}, .mm = {{0.5, 0.5, 5}}, .imageStart = 396, .bits = 16, .littleEndian = 1,
          .output = ""},
         false},
        {"160 x 160 of 52224 bytes, whatever the code", elscint(160, 160, 2, 52224),
         {.imageStart = 1024, .output = ""}, false},
        {"160 x 160 of another length", elscint(160, 160, 2, 52000), {.imageStart = 396, .output = ""}, true},
        {"unknown compression", elscint(256, 256, 5, 5000), {.imageStart = 396, .output = ""}, true},
        {"uncompressed but cut short", elscint(256, 256, 0, 5000), {.imageFormatOk = false}, false},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        const test::ReadOutcome r = read(dir.write("e.img", c.bytes));
        test::expectOutcome(r, c.expected, c.label);
        // The flag is not part of the expected record, so it is compared separately.
        EXPECT_EQ(r.d.ELSCINTCOMPRESS, c.compressed) << c.label;
    }
    test::ScratchDir dir;
    const test::ReadOutcome r = read(dir.write("e.img", elscint(256, 256, 0, 396 + 2 * 256 * 256)));
    EXPECT_EQ(r.d.ACQUNUM, 12);
    EXPECT_EQ(r.d.IMAGENUM, 3);
    EXPECT_EQ(r.d.WINDOWCENTER, 40);
    EXPECT_EQ(r.d.WINDOWWIDTH, 400);
    // Text fields keep their full width, zero bytes included: the name runs from byte 4 to 24, so
    // the 8 letters of DOE JOHN are followed by 12 zeros.
    EXPECT_EQ(r.description, "Elscint Format\rPatient Name: DOE JOHN" + std::string(12, '\0') + "\rPatient ID: E-42" +
                                 std::string(9, '\0') + "\rDoctor & Ward: DR WHO" + std::string(14, '\0') +
                                 "\rComments: NONE" + std::string(36, '\0') +
                                 "\rSex: M\rCompression: None\rImage/Study Number: 3/12\rXYZ dim: 256/256/1\r"
                                 "Window Center/Width: 40/400\rXYZ mm: 0.500/0.500/5.000");
    EXPECT_NE(read(dir.write("u.img", elscint(256, 256, 5, 5000))).description.find("\rCompression: Unknown 5\r"),
              std::string::npos);
}

TEST(ElscintReader, RefusalsAndTheDetection) {
    test::ScratchDir dir;
    // Refused for its length alone, since the signature and all the fields are present.
    test::expectOutcome(read(dir.write("s.img", elscint(256, 256, 0, 3239))),
                        {.hdrOk = false, .output = "This file is too small to be a Elscint format image.\n"}, "short");
    // Long enough to pass the length check, so the refusal comes from the signature, whose first
    // byte is overwritten.
    std::string unsigned_ = elscint(256, 256, 0, 4000);
    unsigned_[0] = 'x';
    test::expectOutcome(read(dir.write("x.img", unsigned_)),
                        {.hdrOk = false, .output = "Unable to read this file: it does start with the Elscint signature.\n",
                         .description = ""},
                        "no signature");

    // Code 1 makes this a compressed image, so 6000 bytes suffice for 512 x 512.
    std::string name = dir.write("e.img", elscint(512, 512, 1, 6000));
    DICOMdata d;
    bool hdr = false, img = false;
    std::string text;
    READ_DICOM_DATA(false, true, false, false, true, true, false, d, hdr, img, text, name);
    EXPECT_TRUE(hdr && img);
    EXPECT_EQ(d.XYZDIM[1], 512);
    EXPECT_TRUE(d.ELSCINTCOMPRESS);

    // The sweep starts from the special length of 52224 bytes, where the voxel start depends on
    // the file size.
    test::sweepDamagedCopies(dir, "e.img", elscint(160, 160, 0, 52224), [](DICOMdata& d, bool& h, bool& i,
                                                                          std::string& s, std::string& n) {
        READ_ELSCINT_DATA(d, h, i, s, n);
    });
}

}  // namespace
}  // namespace qv
