/*
 * Assembles Vista headers from nested text helpers and checks the record that READ_VISTA_DATA
 * fills from them. object() wraps attribute lines, header() wraps objects and adds the form feed
 * that ends the header, and the tests append the voxel bytes. Besides the table, separate checks
 * cover the RGB layout, the data offset, the minimum file size and damaged copies.
 */
#include <gtest/gtest.h>

#include "common/VistaReader.h"
#include "support/HeaderFixtures.h"

namespace qv {
namespace {

using test::Expected;

const test::ReaderCall kRead = [](DICOMdata& d, bool& h, bool& i, std::string& s, std::string& f) {
    READ_VISTA_DATA(d, h, i, s, f);
};

std::string object(const std::string& items) { return "\timage: image {\n" + items + "\t}\n"; }

// The length of the returned string is where the voxels begin, as it includes the line break after
// the form feed; a data offset of 0 points there.
std::string header(const std::string& objects) { return "V-data 2 {\n" + objects + "}\n\f\n"; }

struct Case {
    std::string label;
    std::string header;
    int64_t dataBytes;
    Expected expected;
};

TEST(VistaReader, HeadersFromTableFillTheRecord) {
    const std::string geometry = "\t\tdata: 0\n\t\tnbands: 2\n\t\tnrows: 3\n\t\tncolumns: 4\n";
    auto repn = [&](const std::string& word, int bits, bool isFloat) {
        // Eight bytes for each of the 24 voxels are enough for the widest type, double, so one
        // data size serves every representation.
        return Case{"representation " + word, header(object(geometry + "\t\trepn: " + word + "\n")), 24 * 8,
                    {.dim = {{4, 3, 2, 1}}, .bits = bits, .isFloat = isFloat, .output = ""}};
    };
    const std::string basic = header(object(geometry + "\t\trepn: ubyte\n"));
    const auto basicLength = static_cast<int32_t>(basic.size());
    // Three bands make one RGB slice, so 30 and 31 bands both give 10. In the case with three
    // objects, the first states one column, which does not end the reading, and its 2 rows stay in
    // force; the second brings 4 columns and ends it, so the third is ignored. The data cut short
    // would need 2 * 3 * 40 = 240 bytes at the default 8 bits.
    const std::vector<Case> cases = {
        {"one object", basic, 200,
         {.dim = {{4, 3, 2, 1}}, .mm = {{1, 1, 1}}, .imageStart = basicLength, .bits = 8, .littleEndian = 1,
          .isFloat = false, .output = "",
          .description = "VISTA Format\rXYZ dim: 4/3/2\rVolumes: 1\rImage offset: " + std::to_string(basicLength) +
                         "\rXYZ mm: 1.000/1.000/1.000"}},
        repn("double", 64, true), repn("float", 32, true), repn("long", 32, false), repn("short", 16, false),
        repn("sbyte", 8, false), repn("bit", 1, false), repn("ubyte", 8, false),
        {"RGB with 30 bands", header(object("\t\tnbands: 30\n\t\tncolumns: 2\n\t\tcolor_interp: RGB\n")), 200,
         {.dim = {{2, 1, 10, 1}}, .output = ""}},
        {"RGB with 31 bands", header(object("\t\tnbands: 31\n\t\tncolumns: 2\n\t\tcolor_interp: RGB\n")), 200,
         {.dim = {{2, 1, 10, 1}}}},
        {"the first object with columns ends the reading",
         header(object("\t\tncolumns: 1\n\t\tnrows: 2\n") + object("\t\tdata: 8\n\t\tncolumns: 4\n") +
                object("\t\tdata: 99\n\t\tncolumns: 7\n")),
         200, {.dim = {{4, 2, 1, 1}}, .output = ""}},
        {"no header end", "V-data 2 {\n" + object(geometry) + "}\n\n", 200,
         {.hdrOk = false, .output = "Unable to find the end of the Vista header.\n"}},
        {"data cut short", header(object("\t\tnbands: 2\n\t\tnrows: 3\n\t\tncolumns: 40\n")), 239,
         {.imageFormatOk = false}},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        const std::string path = dir.write("v.v", c.header + std::string(c.dataBytes, '\0'));
        test::expectOutcome(test::readWith(kRead, path), c.expected, c.label);
    }
    // The RGB objects are stored one colour plane after the other.
    test::ScratchDir dir;
    const auto r = test::readWith(
        kRead, dir.write("v.v", header(object("\t\tnbands: 30\n\t\tcolor_interp: RGB\n")) + std::string(200, '\0')));
    EXPECT_EQ(r.d.SAMPLESPERPIXEL, 3);
    EXPECT_EQ(r.d.PLANARCONFIG, 1);
    // The data offset counts from the end of the header.
    EXPECT_EQ(test::readWith(kRead, dir.write("v.v", header(object("\t\tdata: 8\n\t\tncolumns: 4\n")) +
                                                         std::string(200, '\0')))
                  .d.IMAGESTART,
              static_cast<int32_t>(header(object("\t\tdata: 8\n\t\tncolumns: 4\n")).size()) + 8);
}

TEST(VistaReader, FilesBelow160BytesAreNotRead) {
    test::ScratchDir dir;
    // This header takes 48 bytes and its voxels 4 more, so both files hold all their data and only
    // the total size separates them. The header must stay below 159 bytes, or the unsigned
    // subtraction wraps.
    const std::string h = header(object("\t\tncolumns: 4\n"));
    const auto small = test::readWith(kRead, dir.write("a.v", h + std::string(159 - h.size(), '\0')));
    test::expectOutcome(small, {.hdrOk = false, .output = "", .description = ""}, "159 bytes");
    const auto enough = test::readWith(kRead, dir.write("b.v", h + std::string(160 - h.size(), '\0')));
    test::expectOutcome(enough, {.dim = {{4, 1, 1, 1}}, .output = ""}, "160 bytes");
}

TEST(VistaReader, DamagedFilesNeverReadOutOfBounds) {
    test::ScratchDir dir;
    // The 24 shorts need 48 bytes and the file has 100, so a copy that loses some of its tail can
    // still be accepted.
    test::sweepDamagedCopies(
        dir, "v.v",
        header(object("\t\tdata: 0\n\t\tnbands: 2\n\t\tnrows: 3\n\t\tncolumns: 4\n\t\trepn: short\n")) +
            std::string(100, '\x03'),
        kRead);
}

}  // namespace
}  // namespace qv
