/*
 * Checks READ_ECAT_DATA against small ECAT files that are built in memory from a table. volumes()
 * lays out the matrices, a test may alter single fields, and EcatFile::bytes() turns the result
 * into a file image that goes to a scratch folder. read() then runs the reader on that path and
 * returns the filled record together with the slice offset tables. The expectations cover big- and
 * little-endian files, both header layouts, slices with a gap between them, refused files and
 * damaged copies.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "common/ByteOrder.h"
#include "common/EcatReader.h"
#include "support/HeaderFixtures.h"

namespace qv {
namespace {

using test::Expected;

// One matrix: its directory entry's first and last block (counted from 1) and its geometry.
struct Matrix {
    // Both blocks belong to the matrix and the first holds its subheader, so z slices of one block
    // each span z + 1 blocks: 3 to 7 for four slices.
    int32_t first, last;
    uint16_t x = 16, y = 16, z = 1;
    // Written in centimetres while the reader reports millimetres, so 0.25 and 0.5 are expected
    // back as 2.5 and 5.
    float pixelCm = 0.25f, thicknessCm = 0.5f;
};

// An ECAT file built from a table: main header, one directory block at 512, the matrices'
// subheaders, and `blocks` blocks in all.
struct EcatFile {
    bool ecat7 = true;
    // Not derived from ecat7: a test that wants ECAT 6 has to set both. Setting this one alone
    // gives the little-endian ECAT 7 case.
    bool little = false;  // ECAT 7 is big-endian, ECAT 6 little-endian
    uint16_t fileType = 7;
    std::vector<Matrix> matrices;
    // Fixes the file length. bytes() writes without bounds checks, so this has to reach at least
    // the first block of every matrix; a value below a matrix's last block gives a truncated file.
    int32_t blocks = 0;

    std::string bytes() const {
        std::string f(static_cast<std::size_t>(blocks) * 512, '\0');
        auto word = [&](std::size_t at, uint16_t v) { storeValue<uint16_t>(&f[at], v, little); };
        auto int32 = [&](std::size_t at, int32_t v) { storeValue<int32_t>(&f[at], v, little); };
        auto single = [&](std::size_t at, float v) { storeValue<float>(&f[at], v, little); };
        // VAX F-floating: exponent two higher, 16-bit little-endian words, high word first.
        auto vax = [&](std::size_t at, float v) {
            // 0.25f has the bits 0x3E800000; the raised exponent makes them 0x3F800000, stored as
            // the bytes 80 3F 00 00. The shift does not hold for zero, so the values passed have
            // to be nonzero.
            const uint32_t b = std::bit_cast<uint32_t>(v) + (2u << 23);
            storeLE<uint16_t>(&f[at], static_cast<uint16_t>(b >> 16));
            storeLE<uint16_t>(&f[at + 2], static_cast<uint16_t>(b));
        };
        if (ecat7) {
            std::memcpy(&f[0], "MATRIX72v", 9);
            std::memcpy(&f[182], "Doe Jane", 8);
            word(50, fileType);
        } else {
            std::memcpy(&f[190], "Doe Jane", 8);
            word(54, fileType);
        }
        int32(512 + 4, 2);  // the chain returns to the first directory block
        for (std::size_t e = 0; e < matrices.size(); ++e) {
            const Matrix& m = matrices[e];
            // Entries of 16 bytes follow a 16-byte header, so the block has room for 31 matrices;
            // one more would run into block 3.
            const std::size_t entry = 512 + 16 + e * 16;
            int32(entry, static_cast<int32_t>(e + 1));
            int32(entry + 4, m.first);
            int32(entry + 8, m.last);
            int32(entry + 12, 1);
            // Blocks count from 1, so block 3 begins at byte 1024.
            const std::size_t sub = static_cast<std::size_t>(m.first - 1) * 512;
            if (ecat7) {
                word(sub + 4, m.x);
                word(sub + 6, m.y);
                word(sub + 8, m.z);
                single(sub + 34, m.pixelCm);
                single(sub + 38, m.pixelCm);
                single(sub + 42, m.thicknessCm);
                single(sub + 26, 1.5f);
            } else {
                // No z is written in this layout: each matrix is one plane, and the slice count
                // has to come from the number of matrices.
                word(sub + 132, m.x);
                word(sub + 134, m.y);
                vax(sub + 184, m.pixelCm);
                vax(sub + 188, m.thicknessCm);
                vax(sub + 172, 1.5f);
            }
        }
        return f;
    }
};

// Volumes of `z` slices of 16 x 16 (one block each), the next starting `gap` blocks after the
// end of the one before; a subheader overlaps the block before its voxels.
EcatFile volumes(int count, uint16_t z, int gap = 0) {
    EcatFile f;
    // Blocks 1 and 2 are taken by the main header and the directory.
    int32_t first = 3;
    for (int v = 0; v < count; ++v) {
        f.matrices.push_back({first, first + z, 16, 16, z});
        // With z = 47 the first matrix covers blocks 3 to 50 and the second starts at 50, on the
        // last slice of the first. Its voxels then begin at block 51, so all 94 slices are
        // contiguous; a gap of 1 moves them to block 52.
        first += z + gap;
    }
    // Needs at least one matrix, so count must not be 0.
    f.blocks = f.matrices.back().last;
    return f;
}

struct Outcome {
    test::ReadOutcome r;
    FrameOffsetTables tables;
};

// `tables` tells the reader whether it may answer uneven slice spacing with an offset table.
Outcome read(const std::string& path, bool tables = false) {
    Outcome o;
    o.r = test::readWith(
        [&](DICOMdata& d, bool& h, bool& i, std::string& s, std::string& f) {
            READ_ECAT_DATA(d, true, tables, h, i, s, f, o.tables);
        },
        path);
    return o;
}

TEST(EcatReader, FilesFromTableFillTheRecord) {
    EcatFile type9 = volumes(1, 4);
    type9.fileType = 9;
    EcatFile norm = volumes(1, 4);
    norm.fileType = 4;
    EcatFile unknown = volumes(1, 4);
    unknown.fileType = 5;
    EcatFile littleEcat7 = volumes(1, 4);
    littleEcat7.little = true;
    EcatFile ecat6 = volumes(3, 1);
    ecat6.ecat7 = false;
    ecat6.little = true;
    ecat6.fileType = 2;
    EcatFile mixed6 = ecat6;
    mixed6.matrices[1].x = 8;
    EcatFile cut = volumes(1, 4);
    cut.blocks -= 1;  // the matrix's last block is missing
    struct Case {
        std::string label;
        EcatFile file;
        Expected expected;
    };
    // For two volumes the third dimension counts the slices of both, 2 x 47 = 94, and the fourth
    // the volumes. Voxels start at 1536, behind the main header, the directory and the first
    // subheader. The late second volume still yields its dimensions but fails the image format,
    // because no table was asked for.
    const std::vector<Case> cases = {
        {"two volumes of 47 slices back to back", volumes(2, 47),
         {.dim = {{16, 16, 94, 2}}, .mm = {{2.5, 2.5, 5}}, .imageStart = 1536, .bits = 16, .littleEndian = 0,
          .output = ""}},
        {"second volume one block late", volumes(2, 47, 1), {.imageFormatOk = false, .dim = {{16, 16, 94, 2}}}},
        {"file type 9 is a volume", type9, {.dim = {{16, 16, 4, 1}}, .output = ""}},
        {"little-endian ECAT 7", littleEcat7, {.dim = {{16, 16, 4, 1}}, .littleEndian = 1, .output = ""}},
        {"normalisation file", norm,
         {.hdrOk = false, .imageFormatOk = false, .output = "Unusual ECAT filetype. Please contact the author.\n"}},
        {"unknown file type", unknown,
         {.hdrOk = false, .imageFormatOk = false,
          .output = "This software does not recognize the ECAT file type. Selected filetype: 5\n"}},
        {"ECAT 6 image planes", ecat6,
         {.dim = {{16, 16, 3, 1}}, .mm = {{2.5, 2.5, 5}}, .imageStart = 1536, .littleEndian = 1, .output = ""}},
        {"ECAT 6 planes of different sizes", mixed6,
         {.hdrOk = false,
          .output = "Error: different slices in this volume have different slice sizes. Please contact the author.\n"}},
        {"matrix cut off", cut, {.imageFormatOk = false}},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        test::expectOutcome(read(dir.write("p.v", c.file.bytes())).r, c.expected, c.label);
    }
}

TEST(EcatReader, StaggeredSlicesGiveAnOffsetTableWhenAskedFor) {
    test::ScratchDir dir;
    const std::string path = dir.write("p.v", volumes(2, 47, 1).bytes());
    const Outcome o = read(path, true);
    test::expectOutcome(o.r, {.dim = {{16, 16, 94, 2}}, .imageStart = 1536, .output = ""}, "with tables");
    ASSERT_EQ(o.tables.GECATJPEG_TABLE_ENTRIES, 94);
    ASSERT_EQ(o.tables.GECATJPEG_POS_TABLE.size(), 94u);
    // Indices count from 0: 46 is the last slice of the first volume and 47 the first of the
    // second, which would lie at 50 * 512 without the gap.
    EXPECT_EQ(o.tables.GECATJPEG_POS_TABLE[46], 1536 + 46 * 512);
    EXPECT_EQ(o.tables.GECATJPEG_POS_TABLE[47], 51 * 512);  // one block after the first volume's end
    EXPECT_NE(o.r.description.find("\rNote: staggered slice offsets"), std::string::npos);

    // Contiguous slices need no table, so none is made even on request.
    const Outcome plain = read(dir.write("q.v", volumes(2, 47).bytes()), true);
    EXPECT_EQ(plain.tables.GECATJPEG_TABLE_ENTRIES, 0);
    EXPECT_EQ(plain.r.description.find("staggered"), std::string::npos);
    EXPECT_EQ(plain.r.description.substr(0, 28), "ECAT 7 format\rSerial Number:");
    EXPECT_NE(plain.r.description.find("\rPatient Name:Doe Jane\r"), std::string::npos) << plain.r.description;
    EXPECT_NE(plain.r.description.find("\rFile type: Volume 16\r"), std::string::npos);
    EXPECT_NE(plain.r.description.find("\rXYZdim:16/16/94\rXYZmm: 2.5000000/2.5000000/5.0000000\r"), std::string::npos);
}

TEST(EcatReader, TooSmallAndMissingFiles) {
    test::ScratchDir dir;
    // One byte short of four 512-byte blocks.
    const Outcome small = read(dir.writeZeros("s.v", 2047));
    test::expectOutcome(small.r, {.hdrOk = false, .imageFormatOk = false,
                                  .output = "This file is to small to be a ECAT format image.\n"}, "2047 bytes");
    const Outcome missing = read(dir.path() + "/none.v");
    test::expectOutcome(missing.r, {.hdrOk = false, .imageFormatOk = false,
                                    .output = "Unable to find the image " + dir.path() + "/none.v\n"}, "missing");
}

TEST(EcatReader, DamagedFilesNeverReadOutOfBounds) {
    test::ScratchDir dir;
    EcatFile ecat6 = volumes(2, 1);
    ecat6.ecat7 = false;
    ecat6.little = true;
    ecat6.fileType = 2;
    // One file per header layout, so that the sweep goes through both paths of the reader.
    for (const EcatFile& f : {volumes(1, 3), ecat6}) {
        // The header blocks are where damage matters; the voxels are zeros.
        test::sweepDamagedCopies(dir, "p.v", f.bytes(),
                                 [&](DICOMdata& d, bool& h, bool& i, std::string& s, std::string& n) {
                                     // Fresh for each call, so no table carries over from one
                                     // damaged copy to the next. The lambda asserts nothing about
                                     // the outcome.
                                     FrameOffsetTables t;
                                     READ_ECAT_DATA(d, true, false, h, i, s, n, t);
                                 });
    }
}

}  // namespace
}  // namespace qv
