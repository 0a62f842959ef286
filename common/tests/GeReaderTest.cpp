/*
 * Builds GE image files from a few fields and checks what READ_GE_DATA makes of them. GeFile lays
 * out one of three arrangements, chosen by its label position, modality and header length, and the
 * tests change a field or two to move between them. Most reads go straight to the reader, so
 * refusals and their messages are its own. The last test also goes through READ_DICOM_DATA and
 * then feeds the reader damaged copies.
 */
#include <gtest/gtest.h>

#include "common/DicomReader.h"
#include "common/GeReader.h"
#include "support/ByteImage.h"
#include "support/HeaderFixtures.h"

namespace qv {
namespace {

using test::ByteImage;
using test::Expected;

// One GE file: the image-file header at `label`, 8 x 8 16-bit pixels at `pixels` (counted
// from the label, as stored) and the slice values at `sliceAt` (an image header's offsets).
struct GeFile {
    // 0 for a plain file; the tests also use 3228 and 3240 for files with a prefix, and 3178 (CT)
    // and 3180 (MR) for tape files.
    int64_t label = 0;
    int32_t pixels = 4096;
    int32_t compression = 0;
    // A length of 0 stands for a file without an exam header.
    int32_t examAt = 200, examLength = 1000;
    // With the label at 0, a length of 0 selects the Signa layout, which keeps the slice values at
    // fixed offsets from 2320.
    int32_t imageHeaderAt = 1200, imageHeaderLength = 1000;
    std::string modality;  // DAT-tape files only
    // The slice spacing is thickness plus gap, here 5.5. A gap of -1 is not added and leaves 5.0.
    float thickness = 5.0f, gap = 0.5f;

    ByteImage image() const {
        const bool tape = !modality.empty();
        // Pixels of a tape file begin 4 bytes later than its header says: 3178 + 4096 + 4 = 7278.
        const std::size_t start = static_cast<std::size_t>(label + pixels + (tape ? 4 : 0));
        // 128 bytes are 8 x 8 pixels of 16 bits, so the file ends with its last pixel and any
        // later start runs past the end.
        ByteImage b(static_cast<std::size_t>(start + 128), false);
        b.text(static_cast<std::size_t>(label), "IMGF");
        const auto l = static_cast<std::size_t>(label);
        // These offsets count from the label: pixel start, width, height, bits and compression.
        // The 77 written at + 64 is the value the reader returns as GENESISPACKHDR.
        b.i32(l + 4, pixels).i32(l + 8, 8).i32(l + 12, 8).i32(l + 16, 16).i32(l + 20, compression);
        b.i32(l + 64, 77).i32(l + 132, examAt).i32(l + 136, examLength);
        b.i32(l + 148, imageHeaderAt).i32(l + 152, imageHeaderLength);
        if (label == 0) {
            b.text(static_cast<std::size_t>(examAt + 97), "DOE^JANE").text(static_cast<std::size_t>(examAt + 84), "P123");
        }
        // The pixel height always sits 4 bytes after the width. The gap has its own absolute
        // offset because the tape and Signa layouts keep it at 118, away from the other slice
        // values.
        auto slice = [&](std::size_t number, std::size_t thick, std::size_t width, std::size_t gapAt) {
            b.u16(number, 7).f32(thick, thickness).f32(width, 0.5f).f32(width + 4, 0.75f).f32(gapAt, gap);
        };
        // Tape is tested first because its label is not at 0 either, and the last branch would
        // otherwise take it for a prefixed file.
        if (tape) {
            b.text(419, modality).text(114, "S001").text(211, "TAPE^PATIENT").text(198, "T9");
            slice(2168, 2184, 2208, 118);
            // The first three values come back in the description as TR, TInvert and TE.
            b.i32(2352, 500000).i32(2356, 0).i32(2360, 20000).u16(2366, 1).u16(2368, 1);
            b.text(2466, "fse").text(2520, "HEAD");
        } else if (label == 0 && imageHeaderLength == 0) {
            slice(2320, 2336, 2360, 118);
        } else {
            // With a prefix the image header is at 2186 from the start of the file, so the slice
            // values lie before the label and do not move with it.
            const auto h = static_cast<std::size_t>(label == 0 ? imageHeaderAt : 2186);
            slice(h + 10, h + 26, h + 50, h + 118);
        }
        return b;
    }
    std::string bytes() const { return image().bytes; }
};

// Skips the detection, so a file the detection would never pass on still reaches the reader.
test::ReadOutcome read(const std::string& path) {
    return test::readWith([](DICOMdata& d, bool& h, bool& i, std::string& s,
                             std::string& f) { READ_GE_DATA(d, h, i, s, f); },
                          path);
}

TEST(GeReader, LayoutsFromTableFillTheRecord) {
    GeFile noExam;
    noExam.examLength = 0;
    GeFile prefixed;
    prefixed.label = 3228;
    GeFile prefixed3240;
    prefixed3240.label = 3240;
    GeFile ct;
    ct.label = 3178;
    ct.modality = "CT";
    GeFile mr;
    mr.label = 3180;
    mr.modality = "MRI";
    GeFile signa;
    signa.imageHeaderLength = 0;
    // The pixels move to 8432, well behind the slice values of this layout, which end before 2400.
    signa.pixels = 8432;
    GeFile noGap;
    noGap.gap = -1.0f;
    GeFile packed;
    // A single value of 4 is reported as both compressed and packed.
    packed.compression = 4;
    struct Case {
        std::string label;
        GeFile file;
        Expected expected;
        // The row without an exam header expects 8: with the image header taken to start at 0, the
        // number at offset 10 is the low half of the width stored at 8.
        int32_t imageNumber = 7;
    };
    // The zero bytes in the first description are padding kept from fixed-width fields: 8 + 17 =
    // 25 characters for the name and 4 + 9 = 13 for the id.
    const std::vector<Case> cases = {
        {"label at 0 with exam and image headers", GeFile{},
         {.dim = {{8, 8, 1, 1}}, .mm = {{0.5, 0.75, 5.5}}, .imageStart = 4096, .bits = 16, .littleEndian = 0,
          .output = "",
          .description = std::string("GE Genesis Signa format\rPatient Name: DOE^JANE") + std::string(17, '\0') +
                         "\rPatient ID: P123" + std::string(9, '\0') +
                         "\rImage Number: 7\rSlice Thickness/Gap: 5.000/0.500\rXYZ dim: 8/8/1\rXYZ mm: "
                         "0.500/0.750/5.500"}},
        // Without an exam header the image header is looked for at 0, inside the image-file header.
        {"no exam header", noExam, {.mm = {{0, 0, 0}}, .output = ""}, 8},
        {"label at 3228", prefixed, {.mm = {{0.5, 0.75, 5.5}}, .imageStart = 4096 + 3228, .output = ""}},
        {"label at 3240", prefixed3240, {.mm = {{0.5, 0.75, 5.5}}, .imageStart = 4096 + 3240, .output = ""}},
        {"DAT tape CT", ct, {.mm = {{0.5, 0.75, 5.5}}, .imageStart = 4096 + 3178 + 4, .output = ""}},
        {"DAT tape MR", mr, {.mm = {{0.5, 0.75, 5.5}}, .imageStart = 4096 + 3180 + 4, .output = ""}},
        {"Signa layout", signa, {.mm = {{0.5, 0.75, 5.5}}, .imageStart = 8432, .output = ""}},
        {"gap of -1", noGap, {.mm = {{0.5, 0.75, 5.0}}, .output = ""}},
        {"compressed and packed", packed, {.mm = {{0.5, 0.75, 5.5}}, .output = ""}},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        const test::ReadOutcome r = read(dir.write("g.img", c.file.bytes()));
        test::expectOutcome(r, c.expected, c.label);
        if (c.expected.output) {
            EXPECT_EQ(r.d.IMAGENUM, c.imageNumber) << c.label;
        }
    }

    test::ScratchDir dir;
    // A stored pixel offset near the 32-bit limit points past the end instead of wrapping.
    ByteImage far = GeFile{}.image();
    // Adding the 128 pixel bytes to this offset goes beyond the largest signed 32-bit value.
    far.i32(4, 0x7FFFFFF0);
    test::expectOutcome(read(dir.write("far.img", far.bytes)), {.imageFormatOk = false}, "pixels past the end");

    const test::ReadOutcome tape = read(dir.write("mr.img", mr.bytes()));
    EXPECT_EQ(tape.description.substr(0, 44), "GE Genesis Signa DAT tape format\rSuite: S001");
    EXPECT_NE(tape.description.find("\rTR[usec]: 500000\rTInvert[usec]: 0\rTE[usec]: 20000\rNumber of echoes: 1\r"
                                    "Echo: 1\rNEX: 0.5\rCoil: HEAD"),
              std::string::npos)
        << tape.description;
    EXPECT_NE(tape.description.find("\rSlice Thickness/Gap: 5.000/0.500\r"), std::string::npos);
    const test::ReadOutcome both = read(dir.write("p.img", packed.bytes()));
    EXPECT_TRUE(both.d.GENESISCPT);
    EXPECT_EQ(both.d.GENESISPACKHDR, 77);
    EXPECT_NE(both.description.find("\rCompressed data\rPacked data\rImage Number: 7\r"), std::string::npos);
    // The same file without compression leaves the flag false.
    EXPECT_FALSE(read(dir.write("g.img", GeFile{}.bytes())).d.GENESISCPT);
}

TEST(GeReader, RefusalsSayWhy) {
    test::ScratchDir dir;
    GeFile pet;
    pet.label = 3178;
    pet.modality = "PET";
    // Starts from the PET file but claims CT, so it passes the modality check, which comes before
    // the label check, and is refused for the overwritten label alone.
    GeFile noLabel = pet;
    noLabel.modality = "CT";
    std::string unlabelled = noLabel.bytes();
    unlabelled.replace(3178, 4, "XXXX");
    struct Case {
        std::string label;
        std::string bytes;
        std::string output;
        // Stays true for files that could be opened but were refused; a missing file clears it as
        // well and prints nothing.
        bool imageFormatOk = true;
    };
    // 3240 bytes is the smallest size that is examined. The modality is a field of three
    // characters printed as stored, hence the three zero bytes in the second message.
    const std::vector<Case> cases = {
        {"3239 bytes", std::string(3239, '\0'), "This file is too small to be a Genesis DAT format image.\n"},
        {"3240 bytes are examined", std::string(3240, '\0'),
         "Is this a Genesis DAT image? The modality is " + std::string(3, '\0') + ". Expected 'MR' or 'CT'.\n"},
        {"PET tape", pet.bytes(), "Is this a Genesis DAT image? The modality is PET. Expected 'MR' or 'CT'.\n"},
        {"tape without its label", unlabelled,
         "This image does not have the required label 'IMGF'. This is not a Genesis DAT image.\n"},
    };
    for (const Case& c : cases) {
        const test::ReadOutcome r = read(dir.write("g.img", c.bytes));
        test::expectOutcome(r, {.hdrOk = false, .imageFormatOk = c.imageFormatOk, .output = c.output}, c.label);
    }
    test::expectOutcome(read(dir.path() + "/none.img"), {.hdrOk = false, .imageFormatOk = false, .output = ""},
                        "missing");
}

TEST(GeReader, ReachedThroughTheDetectionAndSafeWhenDamaged) {
    test::ScratchDir dir;
    GeFile big;
    // Makes the file 6128 bytes long. The default of 4096 would give 4224, under the 5820 that the
    // detection requires before it looks for a GE label.
    big.pixels = 6000;
    std::string name = dir.write("g.img", big.bytes());
    DICOMdata d;
    bool hdr = false, img = false;
    std::string text;
    test::captureStdout([&] { READ_DICOM_DATA(false, true, false, false, true, true, false, d, hdr, img, text, name); });
    EXPECT_TRUE(hdr && img);
    EXPECT_EQ(d.IMAGESTART, 6000);
    EXPECT_DOUBLE_EQ(d.XYZMM[3], 5.5);

    GeFile ct;
    ct.label = 3178;
    ct.modality = "CT";
    // One plain and one tape file, so damage reaches both the header lookup by stored offsets and
    // the modality and label checks.
    for (const GeFile& f : {GeFile{}, ct}) {
        test::sweepDamagedCopies(dir, "g.img", f.bytes(), [](DICOMdata& d, bool& h, bool& i, std::string& s,
                                                              std::string& n) { READ_GE_DATA(d, h, i, s, n); });
    }
}

}  // namespace
}  // namespace qv
