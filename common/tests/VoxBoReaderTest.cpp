/*
 * Checks the record that READ_VOXBO_DATA fills from VoxBo headers built as text. Every file in the
 * table starts with the VB98 line, followed by the case's lines, its header end and zero-filled
 * voxels. Separate tests supply another signature and damaged copies of a valid file.
 */
#include <gtest/gtest.h>

#include "common/VoxBoReader.h"
#include "support/HeaderFixtures.h"

namespace qv {
namespace {

using test::Expected;

const test::ReaderCall kRead = [](DICOMdata& d, bool& h, bool& i, std::string& s, std::string& f) {
    READ_VOXBO_DATA(d, h, i, s, f);
};

struct Case {
    std::string label;
    std::string lines;       // after the signature line
    std::string end;         // what ends the header
    int64_t voxelBytes;      // zero bytes after the header
    Expected expected;
};

TEST(VoxBoReader, HeadersFromTableFillTheRecord) {
    const std::string geometry = "VoxDims(XYZ): 4 3 2\nVoxSizes(XYZ):\t2 2 3.5\nOrigin(XYZ): 1 2 3\n";
    // The voxel bytes follow from the width: 24 voxels of 32 bits take 96 bytes. The unknown type
    // Complex is still accepted, recorded as 16 bits with a message.
    auto dataType = [&](const std::string& type, int bits, bool isFloat, const std::string& output = "") {
        return Case{"data type " + type, "CUB1\nDataType: " + type + "\n" + geometry, "\f\n", 24 * bits / 8,
                    {.dim = {{4, 3, 2, 1}}, .bits = bits, .isFloat = isFloat, .output = output}};
    };
    // The image start adds up the header: 5 bytes for the VB98 line, 5 for CUB1, 18 for DataType,
    // the geometry, 20 for ByteOrder and 2 for the form feed and its break. Without a DataType
    // line a voxel has 16 bits, hence 64 * 64 * 2 bytes for two dimensions. A word ends a size
    // list, so "2 x 2" sets only the first spacing.
    const std::vector<Case> cases = {
        {"complete header", "CUB1\nDataType: Integer\n" + geometry + "ByteOrder: msbfirst\n", "\f\n", 48,
         {.dim = {{4, 3, 2, 1}}, .mm = {{2, 2, 3.5}}, .origin = {{1, 2, 3}},
          .imageStart = static_cast<int32_t>(5 + 5 + 18 + geometry.size() + 20 + 2), .bits = 16, .littleEndian = 0,
          .isFloat = false, .output = ""}},
        dataType("Byte", 8, false), dataType("byte", 8, false), dataType("BYTE", 8, false),
        dataType("int16", 16, false), dataType("Int32", 32, false), dataType("Long", 32, false),
        dataType("Float", 32, true), dataType("Double", 64, true),
        dataType("Complex", 16, false, "Unknown VoxBo data format: COMPLEX\n"),
        {"LSBfirst is little-endian", "CUB1\nByteOrder: LSBfirst\n", "\f\n", 2, {.littleEndian = 1, .output = ""}},
        {"a trailing blank keeps big-endian", "CUB1\nByteOrder: lsbfirst \n", "\f\n", 2, {.littleEndian = 0}},
        {"two dimensions", "CUB1\nVoxDims(XYZ): 64 64\n", "\f\n", 64 * 64 * 2, {.dim = {{64, 64, 1, 1}}, .output = ""}},
        {"a size list stops at a word", "CUB1\nVoxSizes(XYZ): 2 x 2\n", "\f\n", 2,
         {.mm = {{2, 1, 1}}, .output = "Unable to convert the string x to a real number\n"}},
        {"another volume type", "TES1\n" + geometry, "\f\n", 48,
         {.hdrOk = false, .output = "This software can not read this kind of VoxBo image. (Type:\"TES1\")\n"}},
        {"no header end", "CUB1\n" + geometry, "\n", 48,
         {.hdrOk = false, .output = "Unable to find the end of the VoxBo header.\n"}},
        {"voxels cut short", "CUB1\n" + geometry, "\f\n", 47, {.imageFormatOk = false}},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        const std::string path = dir.write("v.cub", "VB98\n" + c.lines + c.end + std::string(c.voxelBytes, '\0'));
        const test::ReadOutcome r = test::readWith(kRead, path);
        test::expectOutcome(r, c.expected, c.label);
        // The flag must be set for each accepted header, even when the voxels are cut short, and
        // stay clear for a refused one.
        EXPECT_EQ(r.d.ROTATE180DEG, r.hdrOk) << c.label;
    }
}

TEST(VoxBoReader, NotASignatureIsNotAHeader) {
    test::ScratchDir dir;
    // A wrong signature is refused without any message, unlike an unsupported volume type after a
    // known signature.
    const test::ReadOutcome r = test::readWith(kRead, dir.write("v.cub", "VB99\nCUB1\n\f\n\0\0"));
    test::expectOutcome(r, {.hdrOk = false, .output = "", .description = ""}, "VB99");
}

TEST(VoxBoReader, DamagedFilesNeverReadOutOfBounds) {
    test::ScratchDir dir;
    test::sweepDamagedCopies(dir, "v.cub",
                             "VB98\nCUB1\nDataType: Integer\nVoxDims(XYZ): 4 3 2\nVoxSizes(XYZ): 2 2 3.5\n"
                             "ByteOrder: lsbfirst\n\f\n" + std::string(48, '\x01'),
                             kRead);
}

}  // namespace
}  // namespace qv
