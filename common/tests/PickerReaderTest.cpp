/*
 * Builds Picker images in memory and checks what the reader takes from their 8192-byte header: the
 * matrix that follows from the file size, and the voxel sizes from a table of named records. The
 * helper picker lays out directory text, records and values, and read passes the written file to
 * the reader, verbosely on request. Further tests cover the refusals, recognition through the
 * general DICOM entry point, and copies with single header bytes overwritten.
 */
#include <gtest/gtest.h>

#include "common/DicomReader.h"
#include "common/PickerReader.h"
#include "support/ByteImage.h"
#include "support/HeaderFixtures.h"

namespace qv {
namespace {

using test::ByteImage;
using test::Expected;

// The name has to fit the 8 bytes before the offset field; the value may have any length the
// 16-bit length field can hold.
struct Record {
    std::string name;
    std::string value;
};

// A Picker file of `size` bytes whose header holds the directory words `directory` at 100 and
// the records at 280 with their values behind the table.
std::string picker(std::size_t size, const std::string& directory, const std::vector<Record>& records,
                   std::size_t recordSize = 16) {
    // The numbers are big-endian, which is also what the reader is expected to report for the
    // pixels.
    ByteImage b(size, false);
    b.text(0, "*** Picker MR header").text(100, directory);
    std::size_t offset = 0;
    // Values start right behind the last record: with four records of 16 bytes, at 280 + 64 = 344.
    const std::size_t data = 280 + recordSize * records.size();
    for (std::size_t n = 0; n < records.size(); ++n) {
        const std::size_t base = 280 + n * recordSize;
        // The offset is relative to the start of the values, not to the file. For the shared
        // records the offsets are 0, 5, 8 and 9, since each value begins where the previous one
        // ended, with no terminator. With 8-byte records these two fields fall into the next
        // record, whose name then overwrites them.
        b.text(base, records[n].name).u16(base + 8, static_cast<uint16_t>(offset));
        b.u16(base + 10, static_cast<uint16_t>(records[n].value.size()));
        b.text(data + offset, records[n].value);
        offset += records[n].value.size();
    }
    return b.bytes;
}

const std::vector<Record> kRecords = {{"RCNFSIZ", "240.5"}, {"PATNAME", "DOE"}, {"SCNTHKM", "2"}, {"SCNTHKN", "10"}};
// Header block plus 512 x 512 pixels of two bytes, 532480 bytes in all. The size selects the
// matrix, so it has to match exactly.
constexpr std::size_t k512 = 8192 + 2 * 512 * 512;

// The first record's value offset points past the header block.
std::string valuePastTheBlock() {
    std::string b = picker(k512, "dbrec recsz=16 nrecs=4", kRecords);
    // 0xFFF0 is 65520, far beyond the 8192 bytes of the header. The other records stay intact, yet
    // the case expects thickness 1 as well, not 5.
    storeBE<uint16_t>(&b[280 + 8], 0xFFF0);
    return b;
}

test::ReadOutcome read(const std::string& path, bool verbose = false) {
    return test::readWith([verbose](DICOMdata& d, bool& h, bool& i, std::string& s,
                                    std::string& f) { READ_PICKER_DATA(verbose, d, h, i, s, f); },
                          path);
}

TEST(PickerReader, DirectoryRecordsGiveTheVoxelSizes) {
    // The field size divided by the matrix, about 0.4697; the verbose text shows it as 0.470.
    const double pixel = 240.5 / 512;
    struct Case {
        std::string label;
        std::string bytes;
        Expected expected;
    };
    // Without a usable directory the sizes stay 1 and the description stays empty, but the image
    // is still accepted. Records of 8 bytes have no room for offset and length at bytes 8 to 11. A
    // table of 600 records needs 9600 bytes and cannot fit the block. The huge counts do not fit
    // an integer type of 64 bits or fewer.
    const std::vector<Case> cases = {
        {"decimal point kept", picker(k512, "dbrec recsz=16 nrecs=4", kRecords),
         {.dim = {{512, 512, 1, 1}}, .mm = {{pixel, pixel, 5}}, .imageStart = 8192, .bits = 16, .littleEndian = 0,
          .output = "", .description = "Picker Format"}},
        {"256 matrix", picker(8192 + 2 * 256 * 256, "dbrec recsz=16 nrecs=4", kRecords),
         {.dim = {{256, 256, 1, 1}}, .mm = {{240.5 / 256, 240.5 / 256, 5}}}},
        {"1024 matrix", picker(8192 + 2 * 1024 * 1024, "dbrec recsz=16 nrecs=4", kRecords),
         {.dim = {{1024, 1024, 1, 1}}}},
        {"no directory", picker(k512, "", kRecords), {.mm = {{1, 1, 1}}, .output = "", .description = ""}},
        {"no records", picker(k512, "dbrec recsz=16 nrecs=0", kRecords), {.mm = {{1, 1, 1}}, .description = ""}},
        {"records shorter than their fields", picker(k512, "dbrec recsz=8 nrecs=4", kRecords, 8),
         {.mm = {{1, 1, 1}}, .description = ""}},
        {"table past the block", picker(k512, "dbrec recsz=16 nrecs=600", kRecords),
         {.mm = {{1, 1, 1}}, .description = ""}},
        {"huge numbers", picker(k512, "dbrec recsz=99999999999999999999999 nrecs=99999999999", kRecords),
         {.mm = {{1, 1, 1}}, .description = ""}},
        {"first record's value past the block", valuePastTheBlock(), {.mm = {{1, 1, 1}}, .description = "Picker Format"}},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        test::expectOutcome(read(dir.write("p.img", c.bytes)), c.expected, c.label);
    }
    test::ScratchDir dir;
    // Verbose reading also lists each record and the derived sizes, in table order.
    const test::ReadOutcome verbose = read(dir.write("p.img", picker(k512, "dbrec recsz=16 nrecs=4", kRecords)), true);
    EXPECT_EQ(verbose.description,
              "Picker Format\rRCNFSIZ: 240.5\rPATNAME: DOE\rSCNTHKM: 2\rSCNTHKN: 10\rVoxel Size: 0.470x0.470\r"
              "Slice Thickness: 5.000");
}

TEST(PickerReader, RefusalsAndTheDetection) {
    test::ScratchDir dir;
    std::string wrongStart = picker(k512, "", {});
    // Replaces the blank after the three stars, which belongs to the expected mark.
    wrongStart[3] = 'x';
    struct Case {
        std::string label;
        std::string bytes;
        std::string output;
    };
    // Each file misses one condition only: 8191 is a single byte short of the header, and the odd
    // size is one byte more than a valid 512 matrix.
    const std::vector<Case> cases = {
        {"8191 bytes", picker(8191, "", {}), "This file is to small to be a Picker image.\n"},
        {"no stars", wrongStart, "Is this a Picker image? Expected '*** ' at the start of the file.\n"},
        {"odd size", picker(k512 + 1, "", {}), "This file is the incorrect size to be a Picker image.\n"},
    };
    for (const Case& c : cases) {
        test::expectOutcome(read(dir.write("p.img", c.bytes)), {.hdrOk = false, .output = c.output}, c.label);
    }

    std::string name = dir.write("p.img", picker(k512, "dbrec recsz=16 nrecs=4", kRecords));
    DICOMdata d;
    bool hdr = false, img = false;
    std::string text;
    // Goes through the general reader, which has to recognise the format by itself.
    READ_DICOM_DATA(false, true, false, false, true, true, false, d, hdr, img, text, name);
    EXPECT_TRUE(hdr && img);
    EXPECT_DOUBLE_EQ(d.XYZMM[3], 5.0);
    EXPECT_NE(text.find("\rPATNAME: DOE\r"), std::string::npos) << "the detection reads verbosely";

    // Damage only the header block: the pixels do not matter to the reader.
    const std::string full = picker(8192 + 2 * 256 * 256, "dbrec recsz=16 nrecs=4", kRecords);
    const test::ReaderCall reader = [](DICOMdata& d, bool& h, bool& i, std::string& s, std::string& n) {
        READ_PICKER_DATA(true, d, h, i, s, n);
    };
    // Steps through the directory text, the records at 280 and the values from 344, writing a zero
    // or a digit at every fifth byte. The digit can turn a count or size into a different, larger
    // number.
    for (std::size_t at = 0; at < 640; at += 5) {
        for (char mark : {'\0', '9'}) {
            std::string copy = full;
            copy[at] = mark;
            test::ReadOutcome r;
            r.fileName = dir.write("p.img", copy);
            // Refusal messages are expected for some copies and are kept out of the test log.
            test::captureStdout([&] { reader(r.d, r.hdrOk, r.imageFormatOk, r.description, r.fileName); });
            // Whatever the damage, the matrix is either fully set from the file size or untouched
            // at 1, in step with the header flag.
            EXPECT_EQ(r.d.XYZDIM[1], r.hdrOk ? 256 : 1);
        }
    }
}

}  // namespace
}  // namespace qv
