/*
 * Builds small files with marker bytes at chosen offsets and checks which format claims them and
 * what the built-in readers make of them. detect() asks for the format alone, while
 * readThroughCascade() runs READ_DICOM_DATA, which detects, reads and returns the filled record,
 * two flags, a description and the printed text. Sizes matter as much as markers, since several
 * tests apply only above a limit or at an exact length. The last test throws unrelated and damaged
 * files at the same path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "common/BoundedFile.h"
#include "common/ByteOrder.h"
#include "common/DicomReader.h"
#include "common/FormatDetection.h"
#include "support/HeaderFixtures.h"

namespace qv {
namespace {

// `size` zero bytes with `text` written at each offset.
std::string bytesWith(std::size_t size, std::initializer_list<std::pair<std::size_t, std::string_view>> texts) {
    std::string b(size, '\0');
    // A text must end inside the buffer: one running over the end would lengthen the string and
    // upset the rows that depend on an exact size, and an offset beyond the end throws. The views
    // may point into temporaries such as le16(width), which live until the calling expression
    // ends.
    for (const auto& [at, text] : texts) b.replace(at, text.size(), text);
    return b;
}

// This helper and the ones below fix the byte order whatever the host uses: le16(8) is 08 00 and
// be16(8) is 00 08. The zero byte survives because the string carries its length.
std::string le16(uint16_t v) {
    std::string s(2, '\0');
    storeLE<uint16_t>(s.data(), v);
    return s;
}
std::string be16(uint16_t v) {
    std::string s(2, '\0');
    storeBE<uint16_t>(s.data(), v);
    return s;
}
std::string le32(int32_t v) {
    std::string s(4, '\0');
    storeLE<int32_t>(s.data(), v);
    return s;
}
std::string be32(int32_t v) {
    std::string s(4, '\0');
    storeBE<int32_t>(s.data(), v);
    return s;
}
// Eight bytes, most significant first, for the Somatom Plus fields that are stored as binary
// doubles and not as text.
std::string be64(double v) {
    std::string s(8, '\0');
    storeBE<double>(s.data(), v);
    return s;
}

// The path goes along with the open file because some formats are also judged by their extension.
// The defaults turn the first two groups of tests on and ECAT 7 off.
ImageFormat detect(const std::string& path, bool genesis = true, bool interfile = true, bool ecat7 = false) {
    BoundedFile f;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_EQ(f.open(path), BoundedFile::OpenStatus::Ok);
    return detectImageFormat(f, path, genesis, interfile, ecat7).format;
}

// 5821 bytes is one more than the size at which the tests for large headers are still skipped.
std::string elscintHead(uint16_t width) {
    return bytesWith(5821, {{0, "\xCE\xFA"}, {370, le16(width)}, {372, le16(256)}});
}

// The size is passed separately from width and height, so a row can make the two disagree. 128 x
// 128 16-bit pixels take 32768 bytes after the 2048-byte header.
std::string picker2048(uint16_t width, uint16_t height, std::size_t size) {
    return bytesWith(size, {{0, "\x01\x02"}, {322, be16(width)}, {326, be16(height)}});
}

// Fields are little-endian: pixel start at 10, width at 18, height at 22, bits at 28. The usual
// call puts pixels at 1078, after 14 + 40 header bytes and a palette of 256 x 4, and 4 x 3 pixels
// then end at 1090. Rows of 4 bytes need no padding.
std::string bmp(int32_t width, int32_t height, uint16_t bits, int32_t start, std::size_t size) {
    return bytesWith(size, {{0, "BM"}, {10, le32(start)}, {18, le32(width)}, {22, le32(height)}, {28, le16(bits)}});
}

TEST(FormatDetection, TestsClaimFilesInTheirOrderAndAtTheirSizeBoundaries) {
    test::ScratchDir dir;
    struct Case {
        std::string label;
        std::string name;
        std::string bytes;
        ImageFormat expected;
    };
    // Pairs of rows sit on both sides of a limit: 5820 and 5821 bytes for VoxBo and GE, 300 and
    // 301 for DICM at 0. A 400-byte file beginning with zeros ends as Dicom, as the Bio-Rad row
    // without its extension shows, so rows meant to match nothing there carry text such as "xy" at
    // 0. The Somatom size is exact: 6144 + 512 x 512 x 2 = 530432.
    const std::vector<Case> cases = {
        {"VoxBo above 5820 bytes", "a.cub", bytesWith(5821, {{0, "VB98"}}), ImageFormat::VoxBo},
        {"VoxBo at 5820 bytes is not looked for", "a.cub", bytesWith(5820, {{0, "VB98"}}), ImageFormat::Unknown},
        {"Elscint of a known width", "e.img", elscintHead(256), ImageFormat::Elscint},
        {"Elscint of width 384 goes on", "e.img", elscintHead(384), ImageFormat::Unknown},
        {"GE label at 0", "g.img", bytesWith(5821, {{0, "IMGF"}}), ImageFormat::Genesis},
        {"GE label at 3178", "g.img", bytesWith(5821, {{3178, "IMGF"}}), ImageFormat::Genesis},
        {"GE label at 3180", "g.img", bytesWith(5821, {{3180, "IMGF"}}), ImageFormat::Genesis},
        {"GE label at 3228", "g.img", bytesWith(5821, {{3228, "IMGF"}}), ImageFormat::Genesis},
        {"GE label at 3240", "g.img", bytesWith(5821, {{3240, "IMGF"}}), ImageFormat::Genesis},
        {"GE at 5820 bytes", "g.img", bytesWith(5820, {{0, "xy"}, {3240, "IMGF"}}), ImageFormat::Unknown},
        {"TIFF little-endian without its extension", "t.dat", bytesWith(64, {{0, "II*"}}), ImageFormat::Tiff},
        {"TIFF big-endian", "t.tif", bytesWith(64, {{0, "MM"}, {2, be16(42)}}), ImageFormat::Tiff},
        {"II without 42", "t.tif", bytesWith(400, {{0, "II+"}}), ImageFormat::Unknown},
        {"8-bit BMP", "p.bmp", bmp(4, 3, 8, 1078, 1090), ImageFormat::Bmp8},
        {"8-bit BMP upper-case extension", "p.BMP", bmp(4, 3, 8, 1078, 1090), ImageFormat::Bmp8},
        {"24-bit BMP", "p.bmp", bmp(4, 3, 24, 54, 400), ImageFormat::Unknown},
        {"8-bit BMP under another name", "p.dat", bmp(4, 3, 8, 1078, 1090), ImageFormat::Unknown},
        {"Bio-Rad", "b.pic", bytesWith(100, {{54, le16(12345)}}), ImageFormat::BioRad},
        {"Bio-Rad without its extension", "b.dat", bytesWith(400, {{54, le16(12345)}}), ImageFormat::Dicom},
        {"AFNI by extension", "a+orig.HEAD", bytesWith(40, {{0, "type = string-attribute"}}), ImageFormat::Afni},
        {"Sun VFF", "v.vff", bytesWith(40, {{0, "ncaa\n"}}), ImageFormat::Vff},
        {"Interfile", "i.hdr", bytesWith(40, {{0, "!INTERFILE  :=\n"}}), ImageFormat::Interfile},
        {"Interfile words spaced", "i.hdr", bytesWith(40, {{0, "! Inter file :="}}), ImageFormat::Interfile},
        {"PAR", "p.PAR", bytesWith(40, {{0, "# === DATA DESCRIPTION FILE"}}), ImageFormat::ParRec},
        {"30 bytes of Interfile are too few", "i.hdr", bytesWith(30, {{0, "!INTERFILE  :=\n"}}), ImageFormat::Unknown},
        {"DICM at 0, 300 bytes", "d.dcm", bytesWith(300, {{0, "DICM"}}), ImageFormat::Unknown},
        {"DICM at 0, 301 bytes", "d.dcm", bytesWith(301, {{0, "DICM"}}), ImageFormat::Dicom},
        {"DICM at 128", "d.dcm", bytesWith(400, {{0, "xyz"}, {128, "DICM"}}), ImageFormat::Dicom},
        {"Somatom", "s.ima", bytesWith(530432, {{281, "SOMATOM"}}), ImageFormat::Somatom},
        {"530432 bytes without SOMATOM go on", "s.ima", bytesWith(530432, {{0, "xy"}}), ImageFormat::Unknown},
        {"Somatom one byte longer", "s.ima", bytesWith(530433, {{0, "xy"}, {281, "SOMATOM"}}), ImageFormat::Unknown},
        {"Magnetom Vision", "v.ima", bytesWith(6144, {{96, "SIEMENS"}}), ImageFormat::Vision},
        {"Somatom Plus", "s.ima", bytesWith(400, {{0, "SIEMENS"}}), ImageFormat::SomatomPlus},
        {"Vista", "v.v", bytesWith(400, {{0, "V-data 2 {"}}), ImageFormat::Vista},
        {"MINC", "m.mnc", bytesWith(400, {{0, "CDF\x01"}}), ImageFormat::Minc},
        {"netCDF 64-bit offsets are not MINC 1", "m.mnc", bytesWith(400, {{0, "CDF\x02"}}), ImageFormat::Unknown},
        {"ECAT 7 is not looked for", "e.v", bytesWith(400, {{0, "MATRIX72"}}), ImageFormat::Unknown},
        {"Picker", "p.img", bytesWith(400, {{0, "*** "}}), ImageFormat::Picker},
        {"Picker with a 2048-byte header", "p.img", picker2048(128, 128, 2048 + 32768), ImageFormat::Picker2048},
        {"Picker 2048 of zero width", "p.img", picker2048(0, 128, 2048 + 32768), ImageFormat::Unknown},
        {"Picker 2048 of the wrong size", "p.img", picker2048(128, 128, 2048 + 32769), ImageFormat::Unknown},
        {"ACR-NEMA little-endian", "a.acr", bytesWith(400, {{0, le16(8)}}), ImageFormat::Dicom},
        {"ACR-NEMA big-endian", "a.acr", bytesWith(400, {{0, be16(8)}}), ImageFormat::Unknown},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write(c.name, c.bytes);
        EXPECT_EQ(detect(path), c.expected) << c.label;
        // Gone before the next row is written, so p.bmp and p.BMP are never in the directory
        // together.
        std::filesystem::remove(path);
    }
}

TEST(FormatDetection, SwitchesTurnTestGroupsOff) {
    test::ScratchDir dir;
    // The first switch covers VoxBo as well as GE, and the second, on the next line, covers TIFF
    // as well as Interfile. The third works the other way round: MATRIX72 is recognised only once
    // it is turned on.
    EXPECT_EQ(detect(dir.write("a.cub", bytesWith(5821, {{0, "VB98"}})), false, true), ImageFormat::Unknown);
    EXPECT_EQ(detect(dir.write("t.tif", bytesWith(64, {{0, "II*"}})), true, false), ImageFormat::Unknown);
    EXPECT_EQ(detect(dir.write("e.v", bytesWith(400, {{0, "MATRIX72"}})), true, true, true), ImageFormat::Ecat);
}

TEST(FormatDetection, DataFilesAreReadThroughTheirHeaders) {
    test::ScratchDir dir;
    const std::string rec = dir.write("scan.REC", std::string(400, 'x'));
    // The order of writes is the point here: until scan.par exists the function has nothing to
    // switch to and returns the name it was given.
    EXPECT_EQ(companionHeaderName(rec), rec);
    const std::string par = dir.write("scan.par", "# === DATA DESCRIPTION FILE ===\n");
    // The header is found although its extension is lower case and that of the data file is upper
    // case.
    EXPECT_EQ(companionHeaderName(rec), par);
    const std::string brik = dir.write("a+orig.BRIK", "");
    EXPECT_EQ(companionHeaderName(brik), brik);
    const std::string head = dir.write("a+orig.HEAD", "");
    EXPECT_EQ(companionHeaderName(brik), head);
    // A name that is already a header comes back as it is.
    EXPECT_EQ(companionHeaderName(dir.write("x.head", "")), dir.path() + "/x.head");

    // Through the reader: the caller's name now names the header.
    std::string name = rec;
    DICOMdata d;
    bool hdr = false, img = false;
    std::string text;
    // The .REC holds nothing but 'x', so its header is the .par beside it. The name is passed by
    // reference and comes back changed; the flags and the record are not looked at here.
    test::captureStdout([&] { READ_DICOM_DATA(false, true, false, false, true, true, false, d, hdr, img, text, name); });
    EXPECT_EQ(name, par);
}

// What one READ_DICOM_DATA call leaves behind. Both flags start false, so a true one was set by
// the call.
struct BuiltIn {
    DICOMdata d;
    bool hdrOk = false, imageOk = false;
    std::string description;
    std::string output;
};

BuiltIn readThroughCascade(const std::string& path) {
    BuiltIn b;
    // A local copy, because the reader may replace the name; tests that care about the replacement
    // call READ_DICOM_DATA themselves.
    std::string name = path;
    b.output = test::captureStdout([&] {
        READ_DICOM_DATA(false, true, false, false, true, true, false, b.d, b.hdrOk, b.imageOk, b.description, name);
    });
    return b;
}

TEST(FormatDetection, SomatomHeadersAreReadOnTheSpot) {
    test::ScratchDir dir;
    // These header values are text ending at a slash or a zero byte. "  5.0 mm/" gives 5.0, so
    // blanks and the unit are passed over; "12/34/" gives two numbers; "250" is divided by 512
    // pixels for a size of 0.488.
    const BuiltIn s = readThroughCascade(dir.write(
        "s.ima", bytesWith(530432, {{281, "SOMATOM"}, {5792, "  5.0 mm/"}, {5841, "250"}, {5999, "12/34/"}})));
    EXPECT_TRUE(s.hdrOk && s.imageOk) << s.output;
    EXPECT_EQ(s.d.ACQUNUM, 12);
    EXPECT_EQ(s.d.IMAGENUM, 34);
    EXPECT_EQ(s.d.IMAGESTART, 6144);
    EXPECT_EQ(s.d.LITTLE_ENDIAN_, 0);
    EXPECT_DOUBLE_EQ(s.d.XYZMM[1], 250.0 / 512);
    EXPECT_DOUBLE_EQ(s.d.XYZMM[3], 5.0);
    EXPECT_EQ(s.description,
              "Siemens Somatom Format\rImage Series/Number: 12/34\rXYZ dim:512/512/1\rXYZ mm:0.488/0.488/5.000");

    // A thickness that is no number leaves the default.
    const BuiltIn bad = readThroughCascade(dir.write("b.ima", bytesWith(530432, {{281, "SOMATOM"}, {5792, "1-2/"}})));
    // "1-2" consists of characters a number may contain but does not parse as one, so the spacing
    // stays at 1.0.
    EXPECT_DOUBLE_EQ(bad.d.XYZMM[3], 1.0);

    // This layout stores big-endian binary values instead of text. The file ends exactly with the
    // last of 256 x 256 16-bit pixels after the 8192-byte header.
    const BuiltIn plus = readThroughCascade(dir.write(
        "p.ima", bytesWith(8192 + 2 * 256 * 256, {{0, "SIEMENS"}, {1800, be64(8.0)}, {4100, be32(3)}, {4108, be32(17)},
                                                   {4992, be64(230.4)}, {5000, be64(256.0)}, {5340, be32(256)},
                                                   {5344, be32(256)}})));
    EXPECT_TRUE(plus.hdrOk && plus.imageOk) << plus.output;
    EXPECT_EQ(plus.d.XYZDIM[1], 256);
    EXPECT_EQ(plus.d.IMAGESTART, 8192);
    // 230.4 from offset 4992 over 256 pixels is 0.9; 256.0 from offset 5000 over 256 is 1.0 on the
    // next line.
    EXPECT_DOUBLE_EQ(plus.d.XYZMM[1], 0.9);
    EXPECT_DOUBLE_EQ(plus.d.XYZMM[2], 1.0);
    EXPECT_DOUBLE_EQ(plus.d.XYZMM[3], 8.0);
    // The first 51 characters end at the slash after the series number 3, stored at 4100.
    EXPECT_EQ(plus.description.substr(0, 51), "Siemens Somatom Plus Format\rImage Series/Number: 3/");

    // A header cut off before its dimensions describes no image.
    const BuiltIn cut = readThroughCascade(dir.write("c.ima", bytesWith(5000, {{0, "SIEMENS"}})));
    // The dimensions would lie at 5340 and 5344, beyond the 5000 bytes. SIEMENS at 0 is enough for
    // the header flag, but without a size the image flag stays false.
    EXPECT_TRUE(cut.hdrOk);
    EXPECT_FALSE(cut.imageOk);
}

TEST(FormatDetection, PickerWithA2048ByteHeader) {
    test::ScratchDir dir;
    // Starts as a header of zeros with only the marker and the size set; the texts are then laid
    // over it in place, keeping the length, so three slices of 32768 bytes still follow.
    std::string b = picker2048(128, 128, 2048 + 3 * 32768);
    b.replace(2, 9, "PICKER MR");
    b.replace(26, 8, "Doe^John");
    b.replace(48, 5, "ID-77");
    b.replace(186, 8, "12:30:00");
    // The number is picked out of surrounding words: "slice 5.5 mm" gives 5.5, and the pixel size
    // below gives 1.875 for both axes.
    b.replace(462, 12, "slice 5.5 mm");
    b.replace(594, 12, "pix 1.875   ");
    const BuiltIn p = readThroughCascade(dir.write("p.img", b));
    EXPECT_TRUE(p.hdrOk && p.imageOk) << p.output;
    EXPECT_EQ(p.d.XYZDIM[3], 3);
    EXPECT_EQ(p.d.PATIENTNAME, "Doe^John");
    EXPECT_DOUBLE_EQ(p.d.XYZMM[3], 5.5);
    EXPECT_DOUBLE_EQ(p.d.XYZMM[2], 1.875);
    EXPECT_EQ(p.description,
              "Picker Format PICKER MR\rPatient Name: Doe^John\rPatient ID: ID-77\rScan Time: 12:30:00\r"
              "XYZ dim:128/128/3\rXYZ mm:1.875/1.875/5.500");

    // Slices are counted in 16-bit pixels of the stated size, not in 128 x 128 blocks.
    const BuiltIn wide = readThroughCascade(dir.write("w.img", picker2048(256, 256, 2048 + 2 * 256 * 256)));
    // The pixel data is 131072 bytes: one slice of 256 x 256 x 2, but four if blocks of 32768 were
    // counted.
    EXPECT_EQ(wide.d.XYZDIM[3], 1);
    EXPECT_TRUE(wide.imageOk);
    // Half a slice: its pixels are not all there.
    const BuiltIn half = readThroughCascade(dir.write("h.img", picker2048(256, 256, 2048 + 256 * 256)));
    // 65536 bytes are there where one slice needs 131072. The header is still accepted and only
    // the image is refused.
    EXPECT_TRUE(half.hdrOk);
    EXPECT_FALSE(half.imageOk);
}

TEST(FormatDetection, EightBitBmpPictures) {
    test::ScratchDir dir;
    struct Case {
        std::string label;
        std::string bytes;
        bool ok;
    };
    // The first file is exactly full, since 1078 + 12 = 1090, and the second is one byte short. A
    // negative height is how BMP marks rows stored from the top down, which this reader does not
    // take.
    const std::vector<Case> cases = {
        {"4 x 3 after a palette", bmp(4, 3, 8, 1078, 1090), true},
        {"pixels past the end", bmp(4, 3, 8, 1078, 1089), false},
        {"top-down (negative height)", bmp(4, -3, 8, 1078, 1090), false},
        {"zero width", bmp(0, 3, 8, 1078, 1090), false},
        {"start past the end", bmp(4, 3, 8, 0x7FFFFFF0, 1090), false},
    };
    for (const Case& c : cases) {
        const BuiltIn b = readThroughCascade(dir.write("p.bmp", c.bytes));
        // Both flags fall together for a BMP, unlike the cut Somatom Plus and Picker files above,
        // whose headers stay good.
        EXPECT_EQ(b.hdrOk, c.ok) << c.label;
        EXPECT_EQ(b.imageOk, c.ok) << c.label;
        // A refusal must print something and a success must print nothing.
        EXPECT_EQ(b.output.empty(), c.ok) << c.label << ": " << b.output;
        if (c.ok) {
            EXPECT_EQ(b.d.XYZDIM[1], 4);
            EXPECT_EQ(b.d.XYZDIM[2], 3);
            EXPECT_EQ(b.d.IMAGESTART, 1078);
            EXPECT_EQ(b.d.ALLOCBITS_PER_PIXEL, 8);
            EXPECT_EQ(b.d.LITTLE_ENDIAN_, 1);
        }
    }
}

// The readers that came before the detection are reached through it too, companion files and
// the voxel file names they return included.
TEST(FormatDetection, TextHeaderFormatsReachTheirReaders) {
    test::ScratchDir dir;
    // 4 x 3 x 2 voxels of 2 bytes make the 48 bytes written to d.img below.
    const std::string body =
        "!matrix size [1] := 4\n!matrix size [2] := 3\n!number of slices := 2\n"
        "!number format := signed integer\n!number of bytes per pixel := 2\n";
    // This file and the .HEAD have to exist before the loop: the Interfile row names d.img inside
    // its header, and the .BRIK row is read through the header lying beside it.
    dir.write("d.img", std::string(48, '\0'));
    dir.write("a+orig.HEAD", "name = DATASET_DIMENSIONS\ncount = 3\n 4 3 2\n");
    struct Case {
        std::string label;
        std::string name;
        std::string bytes;
        // The voxel file, whichever file was read first: d.img for the Interfile header, and still
        // the .BRIK when its .HEAD supplied the values.
        std::string fileNameAfter;
        int32_t slices;
    };
    // The VoxBo volume is 80 x 80 x 1 bytes, and those 6400 bytes also lift the file above the
    // 5820 under which VoxBo is not looked for.
    const std::vector<Case> cases = {
        {"Interfile names its voxel file", "scan.hdr", "!INTERFILE :=\n!name of data file := d.img\n" + body,
         dir.path() + "/d.img", 2},
        {"VoxBo", "v.cub", "VB98\nCUB1\nDataType: Byte\nVoxDims(XYZ): 80 80 1\n\f\n" + std::string(6400, '\0'),
         dir.path() + "/v.cub", 1},
        {"Sun VFF", "v.vff", "ncaa\nbits=16;\nsize=4 3 2;\naspect=1 1 2.5;\n\f\n" + std::string(48, '\0'),
         dir.path() + "/v.vff", 2},
        {"AFNI voxels read through their header", "a+orig.BRIK", std::string(48, '\0'),
         dir.path() + "/a+orig.BRIK", 2},
    };
    for (const Case& c : cases) {
        std::string name = dir.write(c.name, c.bytes);
        DICOMdata d;
        bool hdr = false, img = false;
        std::string text;
        const std::string out = test::captureStdout(
            [&] { READ_DICOM_DATA(false, true, false, false, true, true, false, d, hdr, img, text, name); });
        EXPECT_TRUE(hdr) << c.label << ": " << out;
        EXPECT_EQ(d.XYZDIM[3], c.slices) << c.label;
        EXPECT_EQ(name, c.fileNameAfter) << c.label;
    }
}

// Files of every kind that happen to lie on this machine, and damaged copies of each built-in
// format: whatever they hold, the cascade ends without a crash or a hang.
TEST(FormatDetection, ArbitraryFilesPassWithoutHarm) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const char* root : {"/usr/share", "/usr/lib"}) {
        auto it = std::filesystem::recursive_directory_iterator(
            root, std::filesystem::directory_options::skip_permission_denied, ec);
        // The limit of 3000 is shared by both roots, so the first may use it up. increment(ec)
        // reports an error instead of throwing; the walk of that root then ends and the files
        // gathered so far are kept.
        for (; !ec && it != std::filesystem::recursive_directory_iterator() && files.size() < 3000;
             it.increment(ec)) {
            // Links are skipped, which avoids reading one target twice or leaving the two roots.
            if (it->is_regular_file(ec) && !it->is_symlink(ec)) files.push_back(it->path().string());
        }
    }
    // Without this the test could pass on a machine where it had read next to nothing.
    ASSERT_GT(files.size(), 100u);
    // Results and messages are dropped, as there is no right answer for an arbitrary file; the
    // test fails by crashing or hanging.
    test::captureStdout([&] {
        for (const std::string& f : files) {
            DICOMdata d;
            readDicomHeader(f, d);
        }
    });

    test::ScratchDir dir;
    // Gives READ_DICOM_DATA the five-argument shape that the sweep calls, with the same switches
    // as the tests above.
    const test::ReaderCall cascade = [](DICOMdata& d, bool& h, bool& i, std::string& s, std::string& f) {
        READ_DICOM_DATA(false, true, false, false, true, true, false, d, h, i, s, f);
    };
    // The images are kept small. The Somatom Plus one has 5400 bytes, enough to hold its sizes at
    // 5340 and 5344 but short of the pixels at 8192.
    test::sweepDamagedCopies(dir, "p.bmp", bmp(4, 3, 8, 1078, 1090), cascade);
    test::sweepDamagedCopies(dir, "p.img", picker2048(16, 16, 2048 + 512), cascade);
    test::sweepDamagedCopies(dir, "s.ima",
                             bytesWith(5400, {{0, "SIEMENS"}, {5340, be32(2)}, {5344, be32(2)}}), cascade);
}

}  // namespace
}  // namespace qv
