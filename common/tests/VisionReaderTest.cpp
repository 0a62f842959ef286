/*
 * Builds Siemens Vision files in memory and checks what READ_SIEMENS_DATA makes of them. vision()
 * fills a 6144-byte big-endian header and leaves the pixels zero; read() runs the reader on a
 * saved copy. The first test covers geometry and image counts, the second refusals, the route
 * through READ_DICOM_DATA and damaged copies.
 */
#include <gtest/gtest.h>

#include "common/DicomReader.h"
#include "common/VisionReader.h"
#include "support/ByteImage.h"
#include "support/HeaderFixtures.h"

namespace qv {
namespace {

using test::ByteImage;
using test::Expected;

// A Vision header of matrix 64 followed by `images` images of 64 x 64.
ByteImage vision(int images, double gap = 0.5, int32_t matrix = 64) {
    // Each image takes 2 * 64 * 64 = 8192 bytes whatever matrix says, which lets a case state a
    // matrix the file cannot hold.
    ByteImage b(6144 + static_cast<std::size_t>(images) * 2 * 64 * 64, false);
    b.i32(0, 1999).i32(4, 5).i32(8, 17).i32(68, 9).i32(72, 5).i32(76, 17);
    // The texts carry a control byte, a NUL, a caret and a 0x7F, all absent from the expected
    // description. The explicit length of 14 is needed because the text would otherwise end at the
    // NUL.
    b.text(96, "SIEMENS").text(105, std::string_view("Gen\x01 Hosp\0ital", 14)).text(768, "Doe^Jo\x7fhn").text(795, "ID 42");
    b.f64(1544, 4.0).f64(1560, 500).f64(1568, 15).f64(2112, 90).f64(2560, 1.5).i32(2864, matrix).i32(3212, 3);
    // Divided by the matrix of 64, 256 gives the 4 mm of x and 230.4 the 3.6 mm of y. The gap is a
    // fraction of the 4 mm thickness, so 0.5 adds 2 mm and the slice spacing becomes 6.
    b.f64(3744, 230.4).f64(3752, 256).i32(4004, 16).f64(4136, gap);
    return b;
}

test::ReadOutcome read(const std::string& path) {
    return test::readWith([](DICOMdata& d, bool& h, bool& i, std::string& s,
                             std::string& f) { READ_SIEMENS_DATA(d, h, i, s, f); },
                          path);
}

TEST(VisionReader, MosaicSideAndSlicesFromTable) {
    struct Case {
        std::string label;
        ByteImage file;
        Expected expected;
        int mosaic;
    };
    // The mosaic side is the whole part of the square root of the image count: three images give
    // 1, four give 2 and nine give 3, so x and y grow to 128 and 192.
    const std::vector<Case> cases = {
        {"one image", vision(1),
         {.dim = {{64, 64, 1, 1}}, .mm = {{4, 3.6, 6}}, .imageStart = 6144, .bits = 16, .littleEndian = 0,
          .output = ""},
         1},
        // The header is read; there are no pixels to show.
        {"header only", vision(0), {.imageFormatOk = false, .dim = {{64, 64, 1, 1}}}, 1},
        {"three images", vision(3), {.dim = {{64, 64, 1, 1}}, .output = ""}, 1},
        {"four images", vision(4), {.dim = {{128, 128, 1, 1}}, .mm = {{4, 3.6, 6}}, .output = ""}, 2},
        {"nine images", vision(9), {.dim = {{192, 192, 1, 1}}, .output = ""}, 3},
        {"gap -1 keeps the thickness", vision(1, -1), {.mm = {{4, 3.6, 4}}, .output = ""}, 1},
        {"gap -19222 keeps the thickness", vision(1, -19222), {.mm = {{4, 3.6, 4}}, .output = ""}, 1},
        {"matrix 0", vision(1, 0.5, 0),
         {.hdrOk = false, .output = "This Siemens Magnetom Vision image states no matrix size.\n"}, 1},
        {"matrix -8", vision(1, 0.5, -8),
         {.hdrOk = false, .output = "This Siemens Magnetom Vision image states no matrix size.\n"}, 1},
        {"matrix larger than the file", vision(1, 0.5, 4096), {.imageFormatOk = false}, 1},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        const test::ReadOutcome r = read(dir.write("v.ima", c.file.bytes));
        test::expectOutcome(r, c.expected, c.label);
        EXPECT_EQ(r.d.SIEMENSMOSAICX, c.mosaic) << c.label;
        EXPECT_EQ(r.d.SIEMENSMOSAICY, c.mosaic) << c.label;
    }
    test::ScratchDir dir;
    const test::ReadOutcome r = read(dir.write("v.ima", vision(4).bytes));
    // expectOutcome does not compare these two fields, so they are checked here.
    EXPECT_EQ(r.d.ACQUNUM, 3);
    EXPECT_EQ(r.d.SIEMENSSLICES, 16);
    EXPECT_EQ(r.description,
              "Siemens Magnetom Vision Format\rName: DoeJohn\rID: ID 42\rInstitution: Gen Hospital\r"
              "Study DD/MM/YYYY: 17/5/1999\rImage Hour/Min/Sec: 9:05:17\rMagnetic Field Strength: 1.500\r"
              "Image index: 3\rTime Repitition/Echo [TR/TE]: 500.000/15.000\rFlip Angle: 90.000\r"
              "Slice Thickness/Gap: 4.000/2.000\rXYZ dim:128/128/1\rXY matrix:2/2\rXYZ mm:4.000/3.600/6.000");
}

TEST(VisionReader, RefusalsAndTheDetection) {
    test::ScratchDir dir;
    std::string shortFile = vision(0).bytes;
    // One byte below the header size is refused, while the header-only case above, at exactly 6144
    // bytes, still counts as a header.
    shortFile.pop_back();
    test::expectOutcome(read(dir.write("s.ima", shortFile)),
                        {.hdrOk = false, .output = "This file is to small to be a Siemens Magnetom Vision image.\n"},
                        "6143 bytes");
    ByteImage other = vision(1);
    // The trailing blank makes the replacement seven characters long, so it overwrites all of
    // SIEMENS.
    other.text(96, "SIMENS ");
    test::expectOutcome(
        read(dir.write("o.ima", other.bytes)),
        {.hdrOk = false, .output = "Is this a Siemens Magnetom Vision image [Manufacturer tag should be 'SIEMENS'].\n"},
        "maker");

    std::string name = dir.write("v.ima", vision(4).bytes);
    DICOMdata d;
    bool hdr = false, img = false;
    std::string text;
    READ_DICOM_DATA(false, true, false, false, true, true, false, d, hdr, img, text, name);
    EXPECT_TRUE(hdr && img);
    // A side of 2 shows that the general entry point fills the record of a four-image file as the
    // direct call does.
    EXPECT_EQ(d.SIEMENSMOSAICX, 2);

    test::sweepDamagedCopies(dir, "v.ima", vision(1).bytes, [](DICOMdata& d, bool& h, bool& i, std::string& s,
                                                              std::string& n) { READ_SIEMENS_DATA(d, h, i, s, n); });
}

}  // namespace
}  // namespace qv
