/*
 * Checks the Analyze header code from both sides: what a save puts on disk, byte by byte, and what
 * opening a header puts into the record. Saved bytes are copied into a separately declared
 * 348-byte struct and compared field by field in the byte order they should have. Most tests start
 * from volumeRecord, change a few fields and work in their own temporary folder, so a count of its
 * entries also shows stray files. Refusals are checked through the text printed to standard
 * output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/AnalyzeHeader.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The published Analyze 7.5 layout, written out independently of the code under test.
#pragma pack(push, 1)
struct RawAnalyze {
    // Holds 348, which also reveals the byte order: the bytes 00 00 01 5C mean big-endian.
    int32_t sizeof_hdr;
    char data_type[10];
    char db_name[18];
    int32_t extents;
    int16_t session_error;
    char regular;
    char hkey_un0;
    // Element 0 is the number of dimensions, then x, y, z and volumes: 4, 256, 256, 40, 1 for the
    // standard record.
    int16_t dim[8];
    char vox_units[4];
    char cal_units[8];
    int16_t unused1;
    // The codes used in these tests are 1 for 1-bit, 2 for 8-bit, 4 for 16-bit, 8 for 32-bit
    // integer, 16 for float and 64 for double.
    int16_t datatype;
    // Allocated bits, not stored ones: 12 bits stored in 16 are written as 16.
    int16_t bitpix;
    int16_t dim_un0;
    // Numbered like dim, so elements 1 to 3 are the voxel sizes in x, y and z.
    float pixdim[8];
    // A byte offset kept as a float; values such as 352 are held exactly.
    float vox_offset;
    // Carries the record's INTENSCALE.
    float roi_scale;
    float funused1;
    float funused2;
    float cal_max;
    float cal_min;
    int32_t compressed;
    int32_t verified;
    int32_t glmax;
    int32_t glmin;
    char descrip[80];
    char aux_file[24];
    char orient;
    // Starts at the odd offset 253. Without the packing, the compiler would insert a byte before
    // it and move all later fields.
    int16_t originator[5];
    char generated[10];
    char scannum[10];
    char patient_id[10];
    char exp_date[10];
    char exp_time[10];
    char hist_un0[3];
    int32_t views;
    int32_t vols_added;
    int32_t start_field;
    int32_t field_skip;
    int32_t omax;
    int32_t omin;
    int32_t smax;
    int32_t smin;
};
#pragma pack(pop)
// These checks guard the test's own struct: a mistyped field would shift the ones after it and
// make the comparisons meaningless.
static_assert(sizeof(RawAnalyze) == 348);
static_assert(offsetof(RawAnalyze, dim) == 40 && offsetof(RawAnalyze, datatype) == 70);
static_assert(offsetof(RawAnalyze, pixdim) == 76 && offsetof(RawAnalyze, glmax) == 140);
static_assert(offsetof(RawAnalyze, originator) == 253 && offsetof(RawAnalyze, views) == 316);

// Numbers of the file in the byte order it claims.
template <typename T>
T inOrder(T v, bool bigEndian) {
    // Little-endian values are used as they stand, so the tests presume a little-endian host.
    if (!bigEndian) return v;
    auto b = std::bit_cast<std::array<unsigned char, sizeof(T)>>(v);
    std::reverse(b.begin(), b.end());
    return std::bit_cast<T>(b);
}

// Holds only the fields that differ between tests; the header size, the 'r' mark and glmax are the
// same for all and are written into expectHeader.
struct Expected {
    std::array<int16_t, 8> dim;
    std::array<float, 8> pixdim;
    int16_t datatype;
    int16_t bitpix;
    float voxOffset;
    float roiScale;
    std::array<int16_t, 5> originator{};
    char orient = 0;
};

// Compares the named fields first, then clears them in a copy and requires the remainder to be
// zero, so a value written to the wrong place is found too.
void expectHeader(const std::vector<unsigned char>& bytes, bool big, const Expected& e) {
    // A fatal check, since the copy below reads 348 bytes whatever the vector holds.
    ASSERT_EQ(bytes.size(), 348u);
    RawAnalyze r;
    std::memcpy(&r, bytes.data(), sizeof r);
    // In the wrong byte order this would read 1543569408 instead of 348.
    EXPECT_EQ(inOrder<int32_t>(r.sizeof_hdr, big), 348);
    EXPECT_EQ(r.regular, 'r');
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(inOrder<int16_t>(r.dim[i], big), e.dim[i]) << "dim " << i;
        EXPECT_EQ(inOrder<float>(r.pixdim[i], big), e.pixdim[i]) << "pixdim " << i;
    }
    EXPECT_EQ(inOrder<int16_t>(r.datatype, big), e.datatype);
    EXPECT_EQ(inOrder<int16_t>(r.bitpix, big), e.bitpix);
    EXPECT_EQ(inOrder<float>(r.vox_offset, big), e.voxOffset);
    EXPECT_EQ(inOrder<float>(r.roi_scale, big), e.roiScale);
    EXPECT_EQ(inOrder<int32_t>(r.glmax, big), 255);
    EXPECT_EQ(r.orient, e.orient);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(inOrder<int16_t>(r.originator[i], big), e.originator[i]);
    // Everything else is zero.
    RawAnalyze rest = r;
    rest.sizeof_hdr = 0;
    rest.regular = 0;
    std::memset(rest.dim, 0, sizeof rest.dim);
    std::memset(rest.pixdim, 0, sizeof rest.pixdim);
    rest.datatype = rest.bitpix = 0;
    rest.vox_offset = rest.roi_scale = 0;
    rest.glmax = 0;
    rest.orient = 0;
    std::memset(rest.originator, 0, sizeof rest.originator);
    std::array<unsigned char, 348> zeros{};
    // A bytewise comparison works because the packed struct has no padding with undefined content.
    EXPECT_EQ(std::memcmp(&rest, zeros.data(), 348), 0);
}

std::vector<unsigned char> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which the size check in expectHeader
    // then rejects.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A uniquely named folder that is deleted with its contents when the object goes out of scope,
// also when a fatal assertion leaves the test early.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp writes the unique ending over the X characters in place, so the name has to be
        // in a modifiable string.
        std::string tmpl = (fs::temp_directory_path() / "qvanalyze.XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    // Walks subfolders too, and counts folders as well as files.
    std::vector<fs::path> entries() const {
        std::vector<fs::path> out;
        for (auto& e : fs::recursive_directory_iterator(path_)) out.push_back(e.path());
        return out;
    }

private:
    fs::path path_;
};

// A plain 16-bit volume that the save accepts; each test changes just the fields it is about.
DICOMdata volumeRecord() {
    DICOMdata d;
    d.XYZDIM[1] = 256;
    d.XYZDIM[2] = 256;
    d.XYZDIM[3] = 40;
    d.XYZDIM[4] = 1;
    d.XYZMM[1] = 0.9;
    d.XYZMM[2] = 0.9;
    d.XYZMM[3] = 3.0;
    d.ALLOCBITS_PER_PIXEL = 16;
    d.STOREDBITS_PER_PIXEL = 16;
    d.LITTLE_ENDIAN_ = 1;
    d.IMAGESTART = 0;
    d.INTENSCALE = 1;
    return d;
}

TEST(AnalyzeHeader, SavedHeaderHasTheLayoutInBothByteOrders) {
    struct Case {
        const char* what;
        int allocated, stored, littleEndian, imageStart;
        float scale;
        int16_t datatype;
    };
    // The type code follows the allocated bits alone, so 12 stored bits still give code 4. A
    // 32-bit record is expected as float, code 16.
    const Case cases[] = {
        {"16-bit little-endian", 16, 16, 1, 0, 1.0f, 4},
        {"16-bit big-endian", 16, 16, 0, 0, 1.0f, 4},
        {"12 of 16 bits stored", 16, 12, 1, 0, 1.0f, 4},
        {"8-bit", 8, 8, 1, 0, 1.0f, 2},
        {"1-bit", 1, 1, 1, 0, 1.0f, 1},
        {"32-bit float, offset and scale", 32, 32, 0, 352, 0.25f, 16},
        {"64-bit double", 64, 64, 1, 0, 1.0f, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        DICOMdata d = volumeRecord();
        d.ALLOCBITS_PER_PIXEL = c.allocated;
        d.STOREDBITS_PER_PIXEL = c.stored;
        d.LITTLE_ENDIAN_ = c.littleEndian;
        d.IMAGESTART = c.imageStart;
        d.INTENSCALE = c.scale;
        ASSERT_TRUE(SAVEANALYZEHDR((dir.path() / "vol.img").string(), d));
        auto bytes = readFile(dir.path() / "vol.hdr");
        // Only the header is written: no image file and no leftover temporary.
        ASSERT_EQ(dir.entries().size(), 1u);
        // Anything but 1 counts as big-endian.
        bool big = c.littleEndian != 1;
        Expected e{{4, 256, 256, 40, 1, 0, 0, 0},
                   {2.0f, 0.9f, 0.9f, 3.0f, 0, 0, 0, 0},
                   c.datatype,
                   static_cast<int16_t>(c.allocated),
                   static_cast<float>(c.imageStart),
                   c.scale};
        expectHeader(bytes, big, e);
        if (big) {
            // Looks at the raw bytes without inOrder, so a mistake in that helper cannot hide a
            // wrong order: 348 is 1 x 256 + 92, or 01 5C.
            EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4),
                      (std::vector<unsigned char>{0x00, 0x00, 0x01, 0x5C}));
        }
    }
}

// Takes the header straight from memory, before and after SWAPBYTES, with no file involved. The
// expected scale 0.00392157 is about 1/255.
TEST(AnalyzeHeader, ClearedHeaderDescribesTheTwoMillimetreTemplateAndSwapsWhole) {
    AHdr h;
    CLEARHDR(h);
    Expected e{{4, 91, 109, 91, 1, 0, 0, 0}, {2.0f, 2.0f, 2.0f, 2.0f, 0, 0, 0, 0}, 2, 8, 0.0f, 0.00392157f};
    auto little = analyzeHeaderBytes(h);
    expectHeader({little.begin(), little.end()}, false, e);

    // Fields that the save leaves at zero must swap too: a time step, the originator.
    h.PIXDIM[4] = 2.5f;
    // ORIGINATOR counts from 1 and the raw struct from 0, so these are its first and last
    // elements. The negative value shows that the sign survives the swap.
    h.ORIGINATOR[1] = 46;
    h.ORIGINATOR[5] = -3;
    // Set only to show that SWAPBYTES clears it: the expectation below is 0.
    h.ORIENT = 1;
    SWAPBYTES(h);
    auto big = analyzeHeaderBytes(h);
    e.pixdim[4] = 2.5f;
    e.originator = {46, 0, 0, 0, -3};
    e.orient = 0;
    expectHeader({big.begin(), big.end()}, true, e);
}

// Covers a voxel size without a type code and a dimension that does not fit: 40000 exceeds 32767
// and would turn negative in 16 bits.
TEST(AnalyzeHeader, RefusedRecordsWriteNothing) {
    struct Case {
        const char* what;
        int allocated;
        int dimX;
        std::string message;  // "%" stands for the image name
    };
    const Case cases[] = {
        {"24 bits per voxel", 24, 256,
         "Unable to save Analyze header %\rUse Vistrel to convert this image (Scantor can only convert files with "
         "8/16/32/64 bits per voxel.\n"},
        {"a dimension beyond 16 bits", 16, 40000,
         "Unable to save Analyze header %: dimension 1 is 40000, Analyze allows 0 to 32767\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        DICOMdata d = volumeRecord();
        d.ALLOCBITS_PER_PIXEL = c.allocated;
        d.XYZDIM[1] = c.dimX;
        const std::string name = (dir.path() / "vol.img").string();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(SAVEANALYZEHDR(name, d));
        std::string message = c.message;
        // The folder name is random, so the full path can only be put into the expected text here.
        message.replace(message.find('%'), 1, name);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), message);
        EXPECT_TRUE(dir.entries().empty());
    }
}

// Checks the name function directly and then through a save. Only the last extension goes, so
// vol.nii.gz becomes vol.nii, and a dot that begins the file name does not start an extension.
TEST(AnalyzeHeader, HeaderNameReplacesTheLastExtensionOfTheFileNameOnly) {
    struct Case {
        std::string given, base;
    };
    const Case cases[] = {
        {"vol.img", "vol"},
        {"vol", "vol"},
        {"vol.nii.gz", "vol.nii"},
        {"series.v2/vol", "series.v2/vol"},  // a dot in a folder name is not an extension
        {"series.v2/vol.img", "series.v2/vol"},
        {".hidden", ".hidden"},
        {"d/.hidden", "d/.hidden"},
        {"d/.hidden.img", "d/.hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(analyze::PARSEFILENAME(c.given), c.base);
        EXPECT_EQ(analyze::PARSEFILENAME("/tmp/" + c.given), "/tmp/" + c.base);

        TempFolder dir;
        // The save does not create missing folders, so those used by the cases must exist first.
        fs::create_directories(dir.path() / "series.v2");
        fs::create_directories(dir.path() / "d");
        ASSERT_TRUE(SAVEANALYZEHDR((dir.path() / c.given).string(), volumeRecord()));
        EXPECT_EQ(fs::file_size(dir.path() / (c.base + ".hdr")), 348u);
    }
}

TEST(AnalyzeHeader, UnwritableFolderIsReportedAndAnExistingHeaderSurvivesARefusal) {
    TempFolder dir;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(SAVEANALYZEHDR((dir.path() / "missing" / "vol.img").string(), volumeRecord()));
    // Only the start of the message is checked here, not the reason that may follow it.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unable to save Analyze header"), std::string::npos);

    const auto img = (dir.path() / "vol.img").string();
    ASSERT_TRUE(SAVEANALYZEHDR(img, volumeRecord()));
    auto before = readFile(dir.path() / "vol.hdr");
    DICOMdata bad = volumeRecord();
    bad.ALLOCBITS_PER_PIXEL = 24;
    // Captured just to keep the message out of the test output; its wording is checked in
    // RefusedRecordsWriteNothing.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(SAVEANALYZEHDR(img, bad));
    testing::internal::GetCapturedStdout();
    // The refused save must leave the earlier header as it was, not truncated or half replaced.
    EXPECT_EQ(readFile(dir.path() / "vol.hdr"), before);
    EXPECT_EQ(dir.entries().size(), 1u);  // no temporary left behind
}

// Saves a record, opens the header again and compares. The folder name contains a dot, so the
// change from .hdr to .img must affect only the file name.
TEST(AnalyzeHeader, ReadingBackGivesTheRecordInEitherByteOrder) {
    for (int littleEndian : {1, 0}) {
        SCOPED_TRACE(littleEndian);
        TempFolder dir;
        DICOMdata written = volumeRecord();
        written.XYZDIM[4] = 3;
        written.LITTLE_ENDIAN_ = littleEndian;
        written.IMAGESTART = 352;
        written.INTENSCALE = 0.5f;
        const std::string hdr = (dir.path() / "scan.v1" / "vol.hdr").string();
        fs::create_directories(dir.path() / "scan.v1");
        ASSERT_TRUE(SAVEANALYZEHDR(hdr, written));

        DICOMdata read;
        // Leftovers that an Analyze header does not supply; opening must reset them to 0 and 1
        // instead of keeping them.
        read.WINDOWCENTER = 40;
        read.SAMPLESPERPIXEL = 3;
        bool headerOk = false, imageOk = false;
        std::string description, name = hdr;
        // Succeeds with no vol.img in the folder, so opening a header does not depend on the image
        // file being there.
        ASSERT_TRUE(OPENANALYZE(headerOk, imageOk, description, name, read));
        EXPECT_TRUE(headerOk && imageOk);
        EXPECT_EQ(name, (dir.path() / "scan.v1" / "vol.img").string());
        EXPECT_EQ(description, "Analyze format\rXYZ dim:256/256/40\rXYZ mm:0.90/0.90/3.00\rBits per pixel: 16");
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(read.XYZDIM[i], written.XYZDIM[i]);
        // The header stores single precision, so 0.9 comes back as the nearest float and not as
        // the double that was saved.
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(read.XYZMM[i], static_cast<float>(written.XYZMM[i]));
        EXPECT_EQ(read.LITTLE_ENDIAN_, littleEndian);
        EXPECT_EQ(read.IMAGESTART, 352);
        EXPECT_EQ(read.INTENSCALE, 0.5f);
        EXPECT_EQ(read.ALLOCBITS_PER_PIXEL, 16);
        EXPECT_EQ(read.STOREDBITS_PER_PIXEL, 16);
        EXPECT_EQ(read.WINDOWCENTER, 0);
        EXPECT_EQ(read.SAMPLESPERPIXEL, 1);
    }
}

// Float data types set the float flag, whatever the record held before; integer types,
// 32-bit integers included, clear it.
TEST(AnalyzeHeader, ReadingFlagsFloatData) {
    struct Case {
        int16_t dataType;
        int16_t bits;
        bool isFloat;
    };
    // Two cases have 32 bits, code 16 for float and code 8 for integer, so the flag must come from
    // the type code and not from the width.
    for (const Case& c : {Case{16, 32, true}, Case{64, 64, true}, Case{2, 8, false}, Case{4, 16, false},
                          Case{8, 32, false}}) {
        SCOPED_TRACE(c.dataType);
        TempFolder dir;
        AHdr h;
        CLEARHDR(h);
        h.DATATYPE = c.dataType;
        h.BITPIX = c.bits;
        const auto bytes = analyzeHeaderBytes(h);
        const std::string hdr = (dir.path() / "vol.hdr").string();
        // Written directly, because a save picks code 16 for 32 bits and could not produce the
        // integer case.
        std::ofstream(hdr, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        DICOMdata read;
        // Starts with the opposite value, so the test fails if opening leaves the flag untouched.
        read.FLOAT = !c.isFloat;
        bool headerOk = false, imageOk = false;
        std::string description, name = hdr;
        ASSERT_TRUE(OPENANALYZE(headerOk, imageOk, description, name, read));
        EXPECT_EQ(read.FLOAT, c.isFloat);
        EXPECT_EQ(read.ALLOCBITS_PER_PIXEL, c.bits);
        EXPECT_EQ(read.STOREDBITS_PER_PIXEL, c.bits);
    }
}

TEST(AnalyzeHeader, ReadingRefusesWhatIsNotAnAnalyzeHeader) {
    struct Case {
        const char* what;
        std::string content;  // empty: no file
        std::string message;
    };
    // The missing file is refused without a message. The last case has the right length, but four
    // x characters read the same in either byte order and never as 348.
    const Case cases[] = {
        {"missing file", "", ""},
        {"too long", std::string(400, '\0'),
         "This header file is the wrong size to be in Analyze format. Required: 348  Selected:400\n"},
        {"too short", std::string(100, '\0'),
         "This header file is the wrong size to be in Analyze format. Required: 348  Selected:100\n"},
        {"not a header", std::string(348, 'x'),
         "This software can not read this header file.The header file is not in Analyze format.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        std::string name = (dir.path() / "vol.hdr").string();
        if (!c.content.empty()) std::ofstream(name, std::ios::binary) << c.content;
        DICOMdata d;
        // Both start as true to prove that a refusal clears them.
        bool headerOk = true, imageOk = true;
        std::string description;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(OPENANALYZE(headerOk, imageOk, description, name, d));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_FALSE(headerOk || imageOk);
        // A refused file keeps its name; the change to .img happens only on success.
        EXPECT_EQ(name, (dir.path() / "vol.hdr").string());
    }
}

}  // namespace
}  // namespace qv
