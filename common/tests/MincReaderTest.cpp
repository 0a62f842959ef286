/*
 * Tests the MINC reader on real netCDF files: CDL text is compiled by the external program ncgen,
 * read, and compared with the expected record. The cases vary voxel type, attributes and the order
 * of the image's dimensions, on which sizes, steps and origins depend. One well-formed file is
 * then altered byte by byte to check refusals, and also passed to READ_DICOM_DATA to check that
 * the format is recognised there. The tests need ncgen to be installed.
 */
#include <gtest/gtest.h>

#include "common/DicomReader.h"
#include "common/MincReader.h"
#include "support/HeaderFixtures.h"
#include "support/ReaderFixtures.h"

namespace qv {
namespace {

using test::Expected;

// A MINC file written by ncgen from CDL text.
std::string mincFile(const test::ScratchDir& dir, const std::string& name, const std::string& cdl) {
    const std::string source = dir.write(name + ".cdl", cdl);
    const std::string out = dir.path() + "/" + name;
    // The classic format is requested explicitly, because the reader refuses the variant with
    // 64-bit offsets.
    const readertest::ProgramRun run = readertest::runProgram({"ncgen", "-k", "classic", "-b", "-o", out, source});
    EXPECT_EQ(run.status, 0) << "ncgen " << name;
    return out;
}

// Axis variables in the order given, each with the attributes given, and an image variable.
std::string cdl(const std::string& axes, const std::string& imageType, bool globals) {
    // Only three of the 60 voxels are given; ncgen fills the rest, so the file still has its full
    // length. Leaving out the global attributes makes the header contain an empty attribute list,
    // which the reader has to step over.
    return "netcdf t {\ndimensions:\n zspace = 3 ;\n yspace = 4 ;\n xspace = 5 ;\nvariables:\n" + axes + " " +
           imageType + " image(zspace, yspace, xspace) ;\n  image:signtype = \"signed\" ;\n" +
           (globals ? " :history = \"made for a test\" ;\n" : "") + "data:\n image = 1, 2, 3 ;\n}\n";
}

// The axes differ on purpose: z has a start other than zero, y has none, and x starts at 0. Both
// of the latter are expected to give origin 0.
const std::string kAxes =
    " double zspace ;\n  zspace:step = 2.0 ;\n  zspace:start = -90.0 ;\n"
    " double yspace ;\n  yspace:step = 1.5 ;\n"
    " double xspace ;\n  xspace:step = 1.0 ;\n  xspace:start = 0.0 ;\n";

// Wraps the reader in a lambda so that the shared helper can call it and capture its printed text.
test::ReadOutcome read(const std::string& path) {
    return test::readWith([](DICOMdata& d, bool& h, bool& i, std::string& s,
                             std::string& f) { READ_MINC_DATA(d, h, i, s, f); },
                          path);
}

// An origin is the distance back from the start to zero in steps, plus one for counting from 1: 90
// / 2 + 1 = 46 and 90 / 1 + 1 = 91.
TEST(MincReader, NcgenFilesFillTheRecord) {
    test::ScratchDir dir;
    struct Case {
        std::string label;
        std::string cdl;
        Expected expected;
    };
    // An axis without a step keeps a voxel size of 1. A step stored as a float is not used either:
    // the size stays 1 and a message is printed.
    const std::vector<Case> cases = {
        // The image's dimensions, fastest-varying first, give the slots of sizes, steps and starts.
        {"short voxels with global attributes", cdl(kAxes, "short", true),
         {.dim = {{5, 4, 3, 1}}, .mm = {{1.0, 1.5, 2.0}}, .origin = {{0, 0, 46}}, .bits = 16, .isFloat = false,
          .output = ""}},
        {"float voxels without global attributes", cdl(kAxes, "float", false),
         {.mm = {{1.0, 1.5, 2.0}}, .bits = 32, .isFloat = true, .output = ""}},
        {"an axis without attributes", cdl(" double zspace ;\n double yspace ;\n  yspace:step = 1.0 ;\n"
                                           "  yspace:start = -90.0 ;\n",
                                           "byte", true),
         {.mm = {{1, 1.0, 1}}, .origin = {{0, 91, 0}}, .bits = 8, .output = ""}},
        {"a step that is not a double", cdl(" double zspace ;\n  zspace:step = 2.0f ;\n", "short", true),
         {.mm = {{1, 1, 1}}, .output = "Unknown data type: Vistrel is unable to determine the voxel size.\n"}},
    };
    for (const Case& c : cases) {
        // The same file name is reused, so each ncgen run replaces the previous case's file.
        const test::ReadOutcome r = read(mincFile(dir, "m.mnc", c.cdl));
        test::expectOutcome(r, c.expected, c.label);
        EXPECT_TRUE(r.d.ROTATE180DEG) << c.label;
    }
    // Read once more because the description ends with the data offset, which is taken from the
    // record just read.
    const test::ReadOutcome r = read(mincFile(dir, "m.mnc", cdl(kAxes, "short", true)));
    EXPECT_EQ(r.description,
              "MINC image\rXYZ dim:5/4/3\rXYZ origin:0/0/46\rXYZ size [mm or micron]:1.000/1.500/2.000\r"
              "Bits per sample/Samples per pixel: 16/1\rData offset:" +
                  std::to_string(r.d.IMAGESTART));
    // The 60 short voxels take 120 bytes, so the image starts at 452 and must end exactly at the
    // file's 572 bytes.
    EXPECT_EQ(r.d.IMAGESTART + 3 * 4 * 5 * 2, 572) << "the image is the file's last variable";
}

// Transversal, coronal and sagittal storage orders and a series in time, with unequal sizes,
// steps and starts in every axis: each axis keeps its own size, step and start.
TEST(MincReader, DimensionOrderOfTheImageGivesTheAxes) {
    test::ScratchDir dir;
    const std::string xAxis = " double xspace ;\n  xspace:step = 0.5 ;\n  xspace:start = -10.0 ;\n";
    const std::string yAxis = " double yspace ;\n  yspace:step = 0.75 ;\n  yspace:start = -20.0 ;\n";
    const std::string zAxis = " double zspace ;\n  zspace:step = 2.5 ;\n  zspace:start = -30.0 ;\n";
    // The dimensions are declared in one fixed order, while the axis variables and the image's
    // dimension list change. Only a reader that follows the image's own list gets every case
    // right.
    auto file = [&](const std::string& axes, const std::string& imageDims) {
        return "netcdf t {\ndimensions:\n xspace = 6 ;\n yspace = 5 ;\n zspace = 4 ;\n time = 3 ;\nvariables:\n" +
               axes + " short image(" + imageDims + ") ;\ndata:\n image = 1, 2, 3 ;\n}\n";
    };
    // Origins: 10 / 0.5 + 1 = 21, 20 / 0.75 + 1 = 28 (26.7 rounded), 30 / 2.5 + 1 = 13.
    struct Case {
        std::string label;
        std::string cdl;
        Expected expected;
    };
    // The coronal image is listed as y, z, x. Its fastest axis is x with 6, then z with 4, then y
    // with 5, so the sizes become 6, 4, 5 and the steps and origins follow the same order.
    const std::vector<Case> cases = {
        {"transversal", file(zAxis + yAxis + xAxis, "zspace, yspace, xspace"),
         {.dim = {{6, 5, 4, 1}}, .mm = {{0.5, 0.75, 2.5}}, .origin = {{21, 28, 13}}, .output = ""}},
        {"coronal", file(xAxis + yAxis + zAxis, "yspace, zspace, xspace"),
         {.dim = {{6, 4, 5, 1}}, .mm = {{0.5, 2.5, 0.75}}, .origin = {{21, 13, 28}}, .output = ""}},
        {"sagittal", file(xAxis + zAxis + yAxis, "xspace, zspace, yspace"),
         {.dim = {{5, 4, 6, 1}}, .mm = {{0.75, 2.5, 0.5}}, .origin = {{28, 13, 21}}, .output = ""}},
        {"transversal in time", file(yAxis + xAxis + zAxis, "time, zspace, yspace, xspace"),
         {.dim = {{6, 5, 4, 3}}, .mm = {{0.5, 0.75, 2.5}}, .origin = {{21, 28, 13}}, .output = ""}},
    };
    for (const Case& c : cases) {
        const test::ReadOutcome r = read(mincFile(dir, "o.mnc", c.cdl));
        test::expectOutcome(r, c.expected, c.label);
        const int64_t voxels = int64_t{c.expected.dim->at(0)} * c.expected.dim->at(1) * c.expected.dim->at(2) *
                               c.expected.dim->at(3);
        // Ties the data offset to the real file length: the transversal image takes 6 * 5 * 4 * 2
        // = 240 bytes at the end of the file, and 720 with three time points.
        EXPECT_EQ(r.d.IMAGESTART + voxels * 2, int64_t(readertest::readBytes(r.fileName).size())) << c.label;
    }
}

// Works on the bytes of one good file held in memory, so each damaged version starts from the same
// content.
TEST(MincReader, RefusalsDamageAndTheDetection) {
    test::ScratchDir dir;
    std::string good;
    {
        const std::string path = mincFile(dir, "m.mnc", cdl(kAxes, "short", true));
        const std::vector<uint8_t> bytes = readertest::readBytes(path);
        good.assign(bytes.begin(), bytes.end());
    }
    // Guards the fixed positions overwritten below, and stops the test if ncgen produced nothing
    // useful.
    ASSERT_GT(good.size(), 400u);
    std::string version2 = good;
    // The fourth byte is the netCDF version: 1 for classic, 2 for 64-bit offsets. The signature is
    // reported as a big-endian number, and 0x43444602 is 1128547842.
    version2[3] = 2;
    test::expectOutcome(read(dir.write("v.mnc", version2)),
                        {.hdrOk = false, .output = "Problem with MINC signature: 1128547842\n"}, "64-bit offsets");
    // The cut falls just after the name length of the first global attribute, so the reader runs
    // out of bytes in the middle of an entry.
    test::expectOutcome(read(dir.write("s.mnc", good.substr(0, 76))), {.hdrOk = false, .output = ""}, "76 bytes");
    // Counts and lengths far beyond the file: the walk stops at once.
    for (std::size_t at : {std::size_t{12}, std::size_t{16}, std::size_t{0x44}, std::size_t{0x58}, std::size_t{0x70}}) {
        std::string huge = good;
        // Big-endian 2147483632, still positive as a signed 32-bit number but so near the maximum
        // that adding a small offset or padding in 32 bits could overflow.
        huge.replace(at, 4, "\x7f\xff\xff\xf0");
        const test::ReadOutcome r = read(dir.write("h.mnc", huge));
        EXPECT_FALSE(r.hdrOk) << at;
    }

    std::string name = dir.write("c.mnc", good);
    DICOMdata d;
    bool hdr = false, img = false;
    std::string text;
    // Goes through the general entry point instead of the MINC reader, to show that such a file is
    // detected and read from there too.
    READ_DICOM_DATA(false, true, false, false, true, true, false, d, hdr, img, text, name);
    EXPECT_TRUE(hdr && img);
    EXPECT_EQ(d.ALLOCBITS_PER_PIXEL, 16);

    test::sweepDamagedCopies(dir, "d.mnc", good, [](DICOMdata& d, bool& h, bool& i, std::string& s, std::string& n) {
        READ_MINC_DATA(d, h, i, s, n);
    });
}

}  // namespace
}  // namespace qv
