/*
 * Runs the AFNI reader on small headers and zero-filled voxel files in scratch folders. In the
 * table test each row supplies the header text, the voxel file to create beside it and the
 * expected record, flags, messages and final file name. The second test starts from one good
 * header and feeds the reader damaged copies of it.
 */
#include <gtest/gtest.h>

#include "common/AfniReader.h"
#include "support/HeaderFixtures.h"

namespace qv {
namespace {

using test::Expected;

// The file name is passed by reference because the reader replaces the header's name with that of
// the voxel file, which the fileNameEnd expectations check.
const test::ReaderCall kRead = [](DICOMdata& d, bool& h, bool& i, std::string& s, std::string& f) {
    READ_AFNI_DATA(d, h, i, s, f);
};

// One attribute as AFNI writes it: type, name and count lines, then the values.
std::string attr(const std::string& name, const std::string& values, const std::string& type = "integer-attribute",
                 const std::string& br = "\n") {
    // The count line says 3 whatever number of values follows, so rows with one or five values do
    // not depend on a correct count.
    return "type = " + type + br + "name = " + name + br + "count = 3" + br + values + br + br;
}

// One row of the table. An empty brickName means that no voxel file is created, and expectations
// not named in a row keep the defaults of Expected.
struct Case {
    std::string label;
    std::string headerName;
    std::string header;
    std::string brickName;  // written with brickSize bytes
    int64_t brickSize;
    Expected expected;
};

TEST(AfniReader, HeadersFromTableFillTheRecord) {
    // 4 x 3 x 2 is 24 voxels. Rows without BRICK_TYPES are read as 16-bit, so 48 bytes are enough
    // and 47 are refused.
    const std::string dims = attr("DATASET_DIMENSIONS", " 4 3 2 0 0");
    // Some expectations need working out. In the millimetre row the second DELTA replaces the
    // first, and the origin is the magnitude of each value divided by the voxel size: 120 / 2 =
    // 60, 110 / 2 = 55, 45 / 3 = 15. In the last row 3.3.3 becomes 1, so 4 x 1 x 2 voxels of 2
    // bytes need just 16 bytes. The row with differing sub-bricks has 8 bytes per voxel, so its
    // refusal cannot come from a short file.
    const std::vector<Case> cases = {
        {"16-bit big-endian, origin at the centre; the last value before a line break reads right", "s1+orig.HEAD",
         attr("DATASET_RANK", " 3 5 0") + dims + attr("BRICK_TYPES", " 1 1 1 1 1"), "s1+orig.brik", 4 * 3 * 2 * 5 * 2,
         {.dim = {{4, 3, 2, 5}}, .origin = {{2, 2, 2}}, .imageStart = 0, .bits = 16, .littleEndian = 0,
          .output = "", .fileNameEnd = "/s1+orig.brik"}},
        {"negative deltas and an origin in millimetres", "a.HEAD",
         dims + attr("DELTA", " -0.9375 -0.9375 3", "float-attribute") +
             attr("ORIGIN", " 120 -110 45", "float-attribute") + attr("DELTA", " 2 2 3", "float-attribute"),
         "a.brik", 4 * 3 * 2 * 2, {.mm = {{2, 2, 3}}, .origin = {{60, 55, 15}}, .output = ""}},
        {"lower-case extension; float bricks; little-endian", "x.head",
         dims + attr("BRICK_TYPES", " 3") + attr("BYTEORDER_STRING", "'LSB_FIRST~", "string-attribute"), "x.brik",
         4 * 3 * 2 * 4, {.bits = 32, .littleEndian = 1, .isFloat = true, .output = ""}},
        {"MSB_FIRST stays big-endian", "m.HEAD",
         dims + attr("BRICK_TYPES", " 0") + attr("BYTEORDER_STRING", "'MSB_FIRST~", "string-attribute"), "m.brik", 24,
         {.bits = 8, .littleEndian = 0, .output = ""}},
        {"the voxel file in upper case is found", "u.HEAD", dims, "u.BRIK", 48, {.output = "", .fileNameEnd = "/u.BRIK"}},
        {"CR LF line breaks", "w.HEAD", attr("DATASET_DIMENSIONS", " 4 3 2", "integer-attribute", "\r\n"), "w.brik", 48,
         {.dim = {{4, 3, 2, 1}}, .output = ""}},
        {"unsupported brick type stops the reading", "t.HEAD",
         dims + attr("BRICK_TYPES", " 2") + attr("DELTA", " 2 2 3", "float-attribute"), "t.brik", 48,
         {.imageFormatOk = false, .mm = {{1, 1, 1}}, .output = "Unsupported AFNI BRICK_TYPES: 2\n"}},
        {"three sub-bricks of one type", "k.HEAD", attr("DATASET_RANK", " 3 3 0") + dims + attr("BRICK_TYPES", " 1 1 1"),
         "k.brik", 4 * 3 * 2 * 3 * 2, {.dim = {{4, 3, 2, 3}}, .bits = 16, .output = ""}},
        {"sub-bricks of different types are refused", "k.HEAD",
         attr("DATASET_RANK", " 3 3 0") + dims + attr("BRICK_TYPES", " 1 3 5"), "k.brik", 4 * 3 * 2 * 3 * 8,
         {.imageFormatOk = false, .output = "Unsupported AFNI BRICK_TYPES: 1 3 5 (the sub-bricks differ in voxel type)\n"}},
        {"no dimensions", "n.HEAD", attr("DELTA", " 2 2 3", "float-attribute"), "", 0,
         {.hdrOk = false, .output = "", .fileNameEnd = "/n.HEAD"}},
        {"not a .HEAD name", "n.txt", dims, "", 0, {.hdrOk = false, .output = "", .fileNameEnd = "/n.txt"}},
        {"no voxel file", "v.HEAD", dims, "", 0, {.imageFormatOk = false}},
        {"voxel file too short", "s.HEAD", dims, "s.brik", 47, {.imageFormatOk = false}},
        {"unconvertible number reads as 1", "c.HEAD", attr("DATASET_DIMENSIONS", " 4 3.3.3 2"), "c.brik", 16,
         {.dim = {{4, 1, 2, 1}}, .output = "Unable to convert the string 3.3.3 to a number\n"}},
    };
    for (const Case& c : cases) {
        // A new folder for each row, because names such as k.HEAD and k.brik occur twice.
        test::ScratchDir dir;
        const std::string header = dir.write(c.headerName, c.header);
        if (!c.brickName.empty()) dir.writeZeros(c.brickName, c.brickSize);
        test::expectOutcome(test::readWith(kRead, header), c.expected, c.label);
    }
}

TEST(AfniReader, DamagedHeadersNeverReadOutOfBounds) {
    test::ScratchDir dir;
    // 24 voxels, 2 volumes and 2 bytes each: the 96 bytes that the undamaged header asks for. The
    // voxel file stays whole, so only the header varies.
    dir.writeZeros("s.brik", 4 * 3 * 2 * 2 * 2);
    test::sweepDamagedCopies(dir, "s.HEAD",
                             attr("DATASET_RANK", " 3 2 0") + attr("DATASET_DIMENSIONS", " 4 3 2 0 0") +
                                 attr("BRICK_TYPES", " 1 1") + attr("DELTA", " 2 2 3", "float-attribute") +
                                 attr("BYTEORDER_STRING", "'LSB_FIRST~", "string-attribute"),
                             kRead);
}

}  // namespace
}  // namespace qv
