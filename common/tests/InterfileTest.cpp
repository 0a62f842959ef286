/*
 * Feeds Interfile headers, written as text into a scratch folder, to READ_INTERFILE_DATA and
 * compares the filled record, the two success flags, the printed text and the description with
 * expected values. The reader is reached through kRead, which lets the shared fixture helpers run
 * it and collect one outcome. A table covers single headers; separate tests cover the wording of
 * warnings, damaged headers and a missing file. The writer is tested by reading its own output
 * back, so the two must agree on keys, number format and image offset.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Interfile.h"
#include "support/HeaderFixtures.h"

namespace qv {
namespace {

using test::Expected;

// Adapts the reader to the signature the fixture helpers call. The last argument is in-out: it
// goes in as the header's path and, after a successful read, is expected to end with the data
// file's name.
const test::ReaderCall kRead = [](DICOMdata& d, bool& h, bool& i, std::string& s, std::string& f) {
    READ_INTERFILE_DATA(d, h, i, s, f);
};

// One header and what reading it must give. An empty dataName means no data file is created, as
// for headers refused before their data matters.
struct Case {
    std::string label;
    std::string header;
    std::string dataName;  // written beside the header with dataSize bytes
    // Must cover the data offset plus all voxels for a read to succeed: kBody describes 4 * 3 * 2
    // voxels of 2 bytes, so 48 bytes after the offset.
    int64_t dataSize;
    // Cases that leave out the printed text do so where it contains the scratch folder's path,
    // which is known only at run time.
    Expected expected;
};

// A typical header; tests replace or append lines.
const std::string kBody =
    "!matrix size [1] := 4\n"
    "!matrix size [2] := 3\n"
    "!number of slices := 2\n"
    "!number format := signed integer\n"
    "!number of bytes per pixel := 2\n";

// Each case changes the header by appending lines to kBody, which works because a repeated key
// overrides the earlier value.
TEST(Interfile, HeadersFromTableFillTheRecord) {
    const std::string unsignedWarning =
        "Warning: this Interfile image uses UNSIGNED 16-bit data [values 0..65535]. Analyze specifies SIGNED "
        "16-bit data [-32768..32767]. Some images may not transfer well. [Future versions of Vistrel should fix "
        "this].\n";
    // The full header also shows that reading stops at the end marker: the later size of 99 leaves
    // the first dimension at 4. Block 2 puts the image at 2 * 2048 = 4096 bytes, while block
    // 2000000 would put it at 4096000000, beyond a signed 32-bit offset. The appended size 64
    // needs 64 * 3 * 2 * 2 = 768 bytes of data, and a file of 47 bytes is one short of kBody's 48.
    const std::vector<Case> cases = {
        {"full header; data file keeps its letter case",
         "!INTERFILE :=\n!name of data file := Brain.IMG\n" + kBody +
             "imagedata byte order := littleendian\nscaling factor (mm/pixel) [1] := 2.5 mm\n"
             "scaling factor (mm/pixel) [2] := 1.5\nslice thickness := 3\n!data offset in bytes := 16\n"
             "!END OF INTERFILE :=\nmatrix size [1] := 99\n",
         "Brain.IMG", 16 + 48,
         {.dim = {{4, 3, 2, 1}}, .mm = {{2.5, 1.5, 3}}, .imageStart = 16, .bits = 16, .littleEndian = 1,
          .isFloat = false, .output = "", .fileNameEnd = "/Brain.IMG"}},
        {"starting block 2 is 4096 bytes; no byte order means big-endian",
         "!INTERFILE :=\n!name of data file := d.img\n" + kBody + "data starting block := 2\n", "d.img", 4096 + 48,
         {.imageStart = 4096, .littleEndian = 0, .output = ""}},
        {"offset 1024.4 rounds to 1024; x/y/z keys", "!INTERFILE :=\n!name of data file := d.img\n" + kBody +
             "data offset in bytes := 1024.4\nmatrix size [x] := 2\nmatrix size [y] := 2\nmatrix size [z] := 3\n"
             "scaling factor (mm/pixel) [z] := 4\n",
         "d.img", 1024 + 24, {.dim = {{2, 2, 3, 1}}, .mm = {{1, 1, 4}}, .imageStart = 1024, .output = ""}},
        {"unsigned 16-bit warns", "!INTERFILE :=\n!name of data file := d.img\n" + kBody +
             "!number format := unsigned integer\n",
         "d.img", 48, {.imageFormatOk = false, .bits = 16, .output = unsignedWarning}},
        {"32-bit integers warn naming the data file", "!INTERFILE :=\n!name of data file := d.img\n" + kBody +
             "!number of bytes per pixel := 4\n",
         "d.img", 96,
         {.imageFormatOk = false, .bits = 32, .fileNameEnd = "/d.img"}},
        {"short float of 4 bytes is floating point", "!INTERFILE :=\n!name of data file := d.img\n" + kBody +
             "!number format := short float\n!number of bytes per pixel := 4\n",
         "d.img", 96, {.bits = 32, .isFloat = true, .output = ""}},
        {"last line without a line break is read whole",
         "!INTERFILE :=\n!name of data file := d.img\n" + kBody + "!matrix size [1] := 64", "d.img", 64 * 3 * 2 * 2,
         {.dim = {{64, 3, 2, 1}}, .output = ""}},
        {"CR LF line breaks", "!INTERFILE :=\r\n!name of data file := d.img\r\n!matrix size [1] := 8\r\n", "d.img", 16,
         {.dim = {{8, 1, 1, 1}}, .output = ""}},
        {"first line empty", "\n!INTERFILE :=\n" + kBody, "", 0, {.hdrOk = false, .output = "", .description = ""}},
        {"first line not the signature", "!GENERAL DATA :=\n!INTERFILE :=\n", "", 0, {.hdrOk = false, .description = ""}},
        {"ASCII data refused", "!INTERFILE :=\n!number format := ascii\n", "", 0,
         {.hdrOk = false, .output = "This software can not convert ASCII data type.\n"}},
        {"unconvertible number reads as 1", "!INTERFILE :=\n!name of data file := d.img\n" + kBody +
             "!matrix size [1] := 1.2.3\n",
         "d.img", 12, {.dim = {{1, 3, 2, 1}}, .output = "Unable to convert the string 1.2.3 to a number\n"}},
        {"data file outside the header's folder", "!INTERFILE :=\n!name of data file := ../d.img\n" + kBody, "", 0,
         {.hdrOk = false, .imageFormatOk = false}},
        {"data file shorter than described", "!INTERFILE :=\n!name of data file := d.img\n" + kBody, "d.img", 47,
         {.imageFormatOk = false}},
        {"overflowing starting block", "!INTERFILE :=\n!name of data file := d.img\n" + kBody +
             "data starting block := 2000000\n",
         "d.img", 48, {.imageFormatOk = false}},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps one case's data file from satisfying the next header,
        // since many of them name d.img.
        test::ScratchDir dir;
        const std::string header = dir.write("scan.hdr", c.header);
        if (!c.dataName.empty()) dir.writeZeros(c.dataName, c.dataSize);
        const test::ReadOutcome r = test::readWith(kRead, header);
        test::expectOutcome(r, c.expected, c.label);
    }
}

// These texts contain the scratch folder's path, so they are put together here instead of in the
// table.
TEST(Interfile, DescriptionAndWarningsNameWhatWasRead) {
    test::ScratchDir dir;
    const std::string header =
        dir.write("scan.hdr", "!INTERFILE :=\r\n!name of data file := d.img\r\n" + kBody + "!number of bytes per pixel := 4\n");
    // The appended 4 bytes per pixel replaces kBody's 2, giving 4 * 3 * 2 * 4 = 96 bytes.
    dir.writeZeros("d.img", 96);
    const test::ReadOutcome r = test::readWith(kRead, header);
    EXPECT_EQ(r.output, "WARNING: The image " + dir.path() +
                            "/d.img is a 32-bit integer data type. This software may display this as SIGNED data. "
                            "Bits per voxel: 32\n");
    // Every non-empty line, each ended by a carriage return.
    EXPECT_EQ(r.description.substr(0, 40), "!INTERFILE :=\r!name of data file := d.im");
    EXPECT_EQ(r.description.back(), '\r');
}

// One record serves all three parts: a successful write, a refusal because the file exists, and a
// refusal because of the pixel width. The pixel width is first left at the record's initial value,
// which must read back as 16.
TEST(Interfile, WrittenHeaderReadsBackAndNeverReplacesAFile) {
    test::ScratchDir dir;
    DICOMdata d;
    // Sizes and voxel dimensions are counted from 1, so index 1 is x.
    d.XYZDIM[1] = 64;
    d.XYZDIM[2] = 32;
    d.XYZDIM[3] = 5;
    d.XYZMM[1] = 1.5;
    d.XYZMM[2] = 0.75;
    d.XYZMM[3] = 3;
    d.IMAGESTART = 352;
    d.LITTLE_ENDIAN_ = 1;
    const std::string hdr = dir.path() + "/out.hdr";
    // The image is placed in the folder the header will be moved to, with 352 bytes before 64 * 32
    // * 5 voxels of 2 bytes, 20832 bytes in all.
    dir.writeZeros("sub/vol.img", 352 + 64 * 32 * 5 * 2);
    bool written = false;
    // No file exists at the image path given here. The writer must succeed regardless, because it
    // only takes the name from it.
    EXPECT_EQ(test::captureStdout([&] { written = WRITE_INTERFILE_HDR(hdr, dir.path() + "/vol.img", d); }), "");
    ASSERT_TRUE(written);
    std::ifstream in(hdr);
    std::stringstream text;
    text << in.rdbuf();
    // The line breaks on both sides make the search match a whole line, so extra digits or a
    // folder before the image name would fail.
    EXPECT_NE(text.str().find("\nscaling factor (mm/pixel) [1] :=1.5000000\n"), std::string::npos);
    EXPECT_NE(text.str().find("\n!name of data file:=vol.img\n"), std::string::npos);

    // The header names the image without its folder; read it beside the image.
    std::filesystem::rename(hdr, dir.path() + "/sub/out.hdr");
    // The reader looks for the data beside the header, so this succeeds only after the move.
    const test::ReadOutcome r = test::readWith(kRead, dir.path() + "/sub/out.hdr");
    test::expectOutcome(r, {.dim = {{64, 32, 5, 1}}, .mm = {{1.5, 0.75, 3}}, .imageStart = 352, .bits = 16,
                            .littleEndian = 1, .output = "", .fileNameEnd = "/sub/vol.img"},
                        "read back");

    const std::string existing = dir.write("taken.hdr", "keep me");
    // The flag is still true from the first write, so finding it false afterwards shows that this
    // call reported the refusal.
    EXPECT_EQ(test::captureStdout([&] { written = WRITE_INTERFILE_HDR(existing, "x.img", d); }),
              "The file " + existing + " already exists. Unable to create Interfile format header.\n");
    EXPECT_FALSE(written);
    std::ifstream kept(existing);
    std::string content;
    // The old content must survive, which rules out opening the file for writing before checking
    // that it exists.
    std::getline(kept, content);
    EXPECT_EQ(content, "keep me");

    // A width other than 8 or 16 bits is refused. The target name is new, so the existing-file
    // check cannot be what stops the write.
    d.ALLOCBITS_PER_PIXEL = 32;
    EXPECT_EQ(test::captureStdout([&] { written = WRITE_INTERFILE_HDR(dir.path() + "/f.hdr", "x.img", d); }),
              "Can only create Interfile headers for 8 or 16 bit images.\n");
    // The refusal must come before the file is created, or an empty header would be left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/f.hdr"));
}

// All damaged copies share one data file, since the header refers to it by name and only the
// header is altered.
TEST(Interfile, DamagedHeadersNeverReadOutOfBounds) {
    test::ScratchDir dir;
    // Exactly the 16 bytes of offset plus 48 bytes of voxels that the undamaged header describes,
    // so the starting point of the sweep is a readable pair.
    dir.writeZeros("d.img", 16 + 48);
    sweepDamagedCopies(dir, "scan.hdr",
                       "!INTERFILE :=\n!name of data file := d.img\n" + kBody +
                           "!data offset in bytes := 16\nscaling factor (mm/pixel) [1] := 2.5\n!END OF INTERFILE :=\n",
                       kRead);
}

// Both flags must be false when nothing could be opened, and the message names the header path
// that was passed in, not a data file.
TEST(Interfile, MissingFileClearsTheImageFormatFlag) {
    test::ScratchDir dir;
    const test::ReadOutcome r = test::readWith(kRead, dir.path() + "/none.hdr");
    EXPECT_FALSE(r.hdrOk);
    EXPECT_FALSE(r.imageFormatOk);
    EXPECT_EQ(r.output, "Unable to find the image " + dir.path() + "/none.hdr\n");
}

}  // namespace
}  // namespace qv
