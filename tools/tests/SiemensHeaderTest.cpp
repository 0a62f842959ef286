/*
 * Builds small DICOM files byte by byte, writes them to a fresh folder and runs the Siemens
 * routines on them. The first half recovers image size, spacing and display values from the pixel
 * spacing and the protocol text. The second half reads diffusion values, and there the order
 * counts: the general header reader first stores the position and size of the CSA header in the
 * record, which is then passed to the diffusion reader. Records start with known values, so a
 * field that should have been left alone shows any change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "common/DicomReader.h"
#include "common/tests/support/SyntheticCsa.h"
#include "support/FreshFolder.h"
#include "tools/DicomFilePreparation.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::FreshFolder;
using test::writeWholeFile;

// One explicit-VR little-endian element with a short length.
std::string element(uint16_t group, uint16_t elem, const char* vr, const std::string& value) {
    std::string e;
    e += static_cast<char>(group & 0xFF);
    e += static_cast<char>(group >> 8);
    e += static_cast<char>(elem & 0xFF);
    e += static_cast<char>(elem >> 8);
    e += vr;
    // The length has 16 bits, so a value of 65536 bytes or more would get a wrong one. The value
    // is written as given: a caller that wants the even length DICOM asks for pads it, as in "350
    // ".
    e += static_cast<char>(value.size() & 0xFF);
    e += static_cast<char>(value.size() >> 8);
    return e + value;
}

// Low byte first: 4095 becomes FF 0F.
std::string us(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// An empty argument leaves its line out, which is how a protocol lacking one field of view is
// made.
std::string protocol(const std::string& readout, const std::string& phase) {
    std::string p = "### ASCCONV BEGIN ###\n";
    if (!readout.empty()) p += "sSliceArray.asSlice[0].dReadoutFOV\t = \t" + readout + "\n";
    if (!phase.empty()) p += "sSliceArray.asSlice[0].dPhaseFOV\t = \t" + phase + "\n";
    return p + "sSliceArray.lSize\t = \t1\n### ASCCONV END ###\n";
}

std::string siemensFile(const std::string& body) {
    return std::string(128, '\0') + "DICM" + element(0x0008, 0x0070, "LO", "SIEMENS ") + body;
}

// A record as the header reader leaves a Siemens file it could not size.
DICOMdata unsizedRecord() {
    DICOMdata d;
    d.XYZDIM[1] = 1;
    d.XYZDIM[2] = 1;
    d.XYZMM[1] = 1;
    d.XYZMM[2] = 1;
    // Each display field gets a different number, so a value stored in the wrong field is noticed.
    d.WINDOWCENTER = 7;
    d.WINDOWWIDTH = 8;
    d.INTENINTERCEPT = 9;
    d.INTENSCALE = 10;
    d.MININTENSITY = 11;
    d.MAXINTENSITY = 12;
    // Starts at 0 so that the change to 1 after a correction can be seen.
    d.LITTLE_ENDIAN_ = 0;
    return d;
}

struct Expected {
    double xmm, ymm;
    int32_t columns, rows;
    int32_t center, width;
    float intercept, scale;
    int32_t minimum, maximum;
};

void expectRecord(const DICOMdata& d, const Expected& e, const std::string& what) {
    EXPECT_DOUBLE_EQ(d.XYZMM[1], e.xmm) << what;
    EXPECT_DOUBLE_EQ(d.XYZMM[2], e.ymm) << what;
    EXPECT_EQ(d.XYZDIM[1], e.columns) << what;
    EXPECT_EQ(d.XYZDIM[2], e.rows) << what;
    EXPECT_EQ(d.WINDOWCENTER, e.center) << what;
    EXPECT_EQ(d.WINDOWWIDTH, e.width) << what;
    EXPECT_FLOAT_EQ(d.INTENINTERCEPT, e.intercept) << what;
    EXPECT_FLOAT_EQ(d.INTENSCALE, e.scale) << what;
    EXPECT_EQ(d.MININTENSITY, e.minimum) << what;
    EXPECT_EQ(d.MAXINTENSITY, e.maximum) << what;
}

// Must agree with unsizedRecord(): change both together. It is expected wherever the status is not
// Corrected, so a refused file must not leave a half-changed record.
const Expected kUnchanged{1, 1, 1, 1, 7, 8, 9, 10, 11, 12};

TEST(CorrectSiemensHeader, RecoversSizeSpacingAndDisplayValues) {
    const std::string display = element(0x0028, 0x0106, "US", us(0)) + element(0x0028, 0x0107, "US", us(4095)) +
                                element(0x0028, 0x1050, "DS", "40\\400") + element(0x0028, 0x1051, "DS", "350 ") +
                                element(0x0028, 0x1052, "DS", "-1024 ") + element(0x0028, 0x1053, "DS", "1 ");
    struct Case {
        std::string what;
        // The bytes may include NULs, so the raw literals need the s suffix; a plain character
        // pointer would end at the first NUL. They are split before "DS" because D would otherwise
        // be taken as one more digit of the \x00 escape.
        std::string file;
        SiemensHeaderStatus status;
        Expected expected;
    };
    // Size is field of view divided by spacing: 200 / 0.78125 = 256. The second case shows the
    // crossing: columns are phase over the second spacing, 300 / 0.6 = 500, and rows are readout
    // over the first, 200 / 0.5 = 400. The quotient is rounded, as 230 / 0.9 = 255.6 gives 256. A
    // cut-off spacing is still used (200 bytes declared, 7 present), whereas a cut-off intercept
    // (16 declared, 3 present) is ignored and stays 9.
    const Case cases[] = {
        {"spacing and fields of view",
         siemensFile(element(0x0028, 0x0030, "DS", "0.78125\\0.78125 ") + display + protocol("200", "200")),
         SiemensHeaderStatus::Corrected, {0.78125, 0.78125, 256, 256, 40, 350, -1024, 1, 0, 4095}},
        {"a zero spacing falls back on the last text form, crosswise",
         siemensFile(element(0x0028, 0x0030, "DS", "0\\0 ") + protocol("200", "300") +
                     element(0x0028, 0x0030, "DS", "0.5\\0.6 ")),
         SiemensHeaderStatus::Corrected, {0.6, 0.5, 500, 400, 7, 8, 9, 10, 11, 12}},
        {"protocol without the phase field of view",
         siemensFile(element(0x0028, 0x0030, "DS", "0.78125\\0.78125 ") + display + protocol("200", "")),
         SiemensHeaderStatus::WrongFormat, kUnchanged},
        {"a zero pixel size leaves the header alone",
         siemensFile(element(0x0028, 0x0030, "DS", "0\\0 ") + display + protocol("200", "200")),
         SiemensHeaderStatus::WrongFormat, kUnchanged},
        {"no pixel spacing", siemensFile(display + protocol("200", "200")), SiemensHeaderStatus::Failed, kUnchanged},
        {"a spacing length beyond the end of the file is cut at the end",
         siemensFile(protocol("230", "230")) + "\x28\x00\x30\x00" "DS\xC8\x00" "0.9\\0.9"s,
         SiemensHeaderStatus::Corrected, {0.9, 0.9, 256, 256, 7, 8, 9, 10, 11, 12}},
        {"display values cut off by the end of the file keep theirs",
         siemensFile(element(0x0028, 0x0030, "DS", "1\\1 ") + protocol("128", "128")) + "\x28\x00\x52\x10" "DS\x10\x00" "-10"s,
         SiemensHeaderStatus::Corrected, {1, 1, 128, 128, 7, 8, 9, 10, 11, 12}},
    };
    for (const auto& c : cases) {
        FreshFolder dir;
        writeWholeFile(dir / "image.dcm", c.file);
        // A new record for each case, since a correction changes it in place.
        DICOMdata d = unsizedRecord();
        std::string message;
        EXPECT_EQ(correctsiemensHDR(d, (dir / "image.dcm").string(), &message), c.status) << c.what;
        expectRecord(d, c.expected, c.what);
        EXPECT_EQ(d.LITTLE_ENDIAN_, c.status == SiemensHeaderStatus::Corrected ? 1 : 0) << c.what;
        if (c.status == SiemensHeaderStatus::WrongFormat) {
            EXPECT_EQ(message, kWrongDicomFileFormat) << c.what;
        } else if (c.status == SiemensHeaderStatus::Failed) {
            EXPECT_FALSE(message.empty()) << c.what;
        }
    }
    DICOMdata d = unsizedRecord();
    EXPECT_EQ(correctsiemensHDR(d, "/nonexistent/image.dcm"), SiemensHeaderStatus::Failed);
    expectRecord(d, kUnchanged, "missing file");
}

// A Siemens diffusion image as a Part 10 file: a CSA image header in (0029,1010) and a
// sequence name.
struct DiffusionFile {
    std::string bytes;
    // Offset and length of the CSA block within the file; both stay 0 when there is none, which is
    // also what the header reader must report.
    int32_t csaPos = 0, csaSize = 0;
};

std::string longElement(uint16_t group, uint16_t elem, const char* vr, const std::string& value) {
    std::string e = element(group, elem, vr, "");
    // An empty short element ends in its 2-byte length. That is replaced by 2 reserved zero bytes
    // and a 4-byte length, the explicit-VR form for OB and OW, making the header 12 bytes instead
    // of 8.
    e.resize(e.size() - 2);
    e += std::string(2, '\0');
    test::appendInt32(e, static_cast<uint32_t>(value.size()));
    return e + value;
}

DiffusionFile diffusionFile(const std::optional<std::string>& csaBValue, const std::vector<std::string>& gradient,
                            const std::string& sequenceName) {
    // The identifier has 19 characters, so a NUL makes its length even. The group length counts
    // what follows it in group 0002: 8 header bytes and 20 of value, 28 in all.
    const std::string syntax = element(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1"s + '\0');
    std::string groupLength;
    test::appendInt32(groupLength, static_cast<uint32_t>(syntax.size()));
    DiffusionFile f;
    f.bytes = std::string(128, '\0') + "DICM" + element(0x0002, 0x0000, "UL", groupLength) + syntax +
              element(0x0008, 0x0060, "CS", "MR") + element(0x0008, 0x0070, "LO", "SIEMENS ") +
              element(0x0018, 0x0024, "SH", sequenceName) + element(0x0028, 0x0010, "US", us(4)) +
              element(0x0028, 0x0011, "US", us(4)) + element(0x0028, 0x0100, "US", us(16));
    if (csaBValue || !gradient.empty()) {
        // An unrelated entry comes first, so the values must be found by name and not by position.
        std::vector<std::string> entries = {test::csaEntry("EchoLinePosition", "IS", {"64"})};
        if (csaBValue) entries.push_back(test::csaEntry("B_value", "IS", {*csaBValue}));
        if (!gradient.empty()) entries.push_back(test::csaEntry("DiffusionGradientDirection", "FD", gradient));
        std::string block = test::csaBlock(entries);
        // The creator element at 0010 reserves the private elements 1000 to 10FF of the group,
        // which makes 1010 belong to it.
        f.bytes += element(0x0029, 0x0010, "LO", "SIEMENS CSA HEADER");
        f.bytes += longElement(0x0029, 0x1010, "OB", block);
        // The block is the last thing appended at this point, so it starts its own length before
        // the end. This has to be worked out before the pixel data is added.
        f.csaPos = static_cast<int32_t>(f.bytes.size() - block.size());
        f.csaSize = static_cast<int32_t>(block.size());
    }
    // 4 x 4 pixels of 16 bits take 32 bytes.
    f.bytes += longElement(0x7FE0, 0x0010, "OW", std::string(32, '\0'));
    return f;
}

TEST(ReadSiemensDiff, CsaValuesThenTheSequenceName) {
    struct Case {
        std::string what;
        float bValue, gx, gy, gz;  // the record before
        DiffusionFile file;
        float expectB, expectX, expectY, expectZ;
    };
    const std::vector<std::string> noGradient;
    // A record with both b-value and gradient keeps them, even against 500 in the file. Otherwise
    // the CSA values come in, but a zero component does not overwrite: (0.3, 0.3, 0.3) with (0, 0,
    // 1) gives (0.3, 0.3, 1). Without a CSA b-value the number after "ep_b" is used and the CSA
    // gradient is ignored. At most five characters are read, so 123456 gives 12345.
    const Case cases[] = {
        {"b-value and gradient from the CSA header", 0, 0, 0, 0,
         diffusionFile("1000", {"0.6", "0.8", "0"}, "ep_b1000#2"), 1000, 0.6f, 0.8f, 0},
        {"a complete record is left alone", 1000, 1, 0, 0, diffusionFile("500", {"0", "1", "0"}, "ep_b500"), 1000, 1,
         0, 0},
        {"a zero gradient is completed", 1000, 0, 0, 0, diffusionFile("1000", {"0", "0.6", "0.8"}, "ep_b1000"), 1000,
         0, 0.6f, 0.8f},
        {"only non-zero components replace", 0, 0.3f, 0.3f, 0.3f, diffusionFile("800", {"0", "0", "1"}, "ep_b800"), 800,
         0.3f, 0.3f, 1},
        {"no CSA b-value: the sequence name", 0, 0, 0, 0, diffusionFile(std::nullopt, {"0", "0", "1"}, "*ep_b1000#2 "),
         1000, 0, 0, 0},
        {"no CSA header at all: the sequence name", 0, 0, 0, 0, diffusionFile(std::nullopt, noGradient, "ep_b1500t"),
         1500, 0, 0, 0},
        {"b 0 image", 0, 0, 0, 0, diffusionFile("0", noGradient, "ep_b0 "), 0, 0, 0, 0},
        {"five characters at most", 0, 0, 0, 0, diffusionFile(std::nullopt, noGradient, "ep_b123456"), 12345, 0, 0, 0},
        {"no sequence name", 0, 0, 0, 0, diffusionFile(std::nullopt, noGradient, "tse2d1_5"), 0, 0, 0, 0},
        {"a name too close to the end of the searched text", 0, 0, 0, 0, DiffusionFile{siemensFile("") + "ep_b100"},
         0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        FreshFolder dir;
        writeWholeFile(dir / "dwi.dcm", c.file.bytes);
        DICOMdata d;
        readDicomHeader((dir / "dwi.dcm").string(), d);
        EXPECT_EQ(d.CSAIMAGEHEADERINFOPOS, c.file.csaPos) << c.what;
        EXPECT_EQ(d.CSAIMAGEHEADERINFOSZ, c.file.csaSize) << c.what;
        // Set after the header has been read, so that the case's starting values replace whatever
        // the reader stored.
        d.DIFFUSIONBVALUE = c.bValue;
        d.DIFFDIRX = c.gx;
        d.DIFFDIRY = c.gy;
        d.DIFFDIRZ = c.gz;
        // True even when the file holds no diffusion values; false is expected below for a file
        // that does not exist.
        EXPECT_TRUE(ReadSiemensDiff(d, (dir / "dwi.dcm").string())) << c.what;
        EXPECT_FLOAT_EQ(d.DIFFUSIONBVALUE, c.expectB) << c.what;
        EXPECT_FLOAT_EQ(d.DIFFDIRX, c.expectX) << c.what;
        EXPECT_FLOAT_EQ(d.DIFFDIRY, c.expectY) << c.what;
        EXPECT_FLOAT_EQ(d.DIFFDIRZ, c.expectZ) << c.what;
    }
    DICOMdata d;
    EXPECT_FALSE(ReadSiemensDiff(d, "/nonexistent/dwi.dcm"));
}

TEST(EndianWord, SwapsTheTwoBytes) {
    EXPECT_EQ(ENDIANWORD(0x1234), 0x3412);
    // A high byte with its top bit set must not spread its sign into the result.
    EXPECT_EQ(ENDIANWORD(0xFF00), 0x00FF);
}

}  // namespace
}  // namespace qv
