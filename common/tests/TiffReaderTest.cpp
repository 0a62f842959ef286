/*
 * Generates TIFF files from small page descriptions and checks how the reader stacks their pages
 * into a volume. A TiffFile places pixels and directories either with all pixels together or with
 * each page's pixels before its own directory; the first layout can be read as one block, the
 * second only through the table of slice offsets. The helper read returns that table together with
 * the usual outcome. The tests cover accepted and refused layouts, directory chains that loop, the
 * limit of the table, and damaged copies.
 */
#include <gtest/gtest.h>

#include <optional>

#include "common/DicomReader.h"
#include "common/TiffReader.h"
#include "support/ByteImage.h"
#include "support/HeaderFixtures.h"

namespace qv {
namespace {

using test::ByteImage;
using test::Expected;

// The defaults make an uncompressed 8 x 8 page of 64 bytes in a single strip. Resolution and LSM
// fields are optional because their tags are written only when set.
struct Page {
    uint32_t width = 8, height = 8;
    uint16_t bits = 8, samples = 1, compression = 1;
    uint32_t strips = 1;
    std::optional<std::pair<uint32_t, uint32_t>> xres, yres;
    std::optional<double> lsmVoxel;  // metres, along all three axes
    // Counts whole bytes per sample, so bits has to be a multiple of 8. Compression does not
    // change the size: a compressed page is only labelled so.
    std::size_t bytes() const { return std::size_t{width} * height * samples * (bits / 8u); }
};

// A TIFF file from a table of pages: the pixels of all pages first, one after the other, then
// the directories; or, `interleaved`, each page's pixels right before its directory.
struct TiffFile {
    bool little = true;
    std::vector<Page> pages;
    bool interleaved = false;
    // An index into the pages, counted from 0; with -1 the chain ends normally with a zero offset.
    int cycleTo = -1;  // the last directory's successor, when it points back

    std::string bytes() const {
        ByteImage b(8, little);
        // The byte-order mark and the number 42 open every TIFF file; the offset of the first
        // directory follows at byte 4 and is filled in once it is known.
        b.text(0, little ? "II" : "MM").u16(2, 42);
        std::size_t cursor = 8;
        std::vector<std::size_t> dataAt(pages.size()), directoryAt(pages.size());
        // All pixels are placed before the first directory, so page i starts exactly where page i
        // - 1 ended.
        if (!interleaved) {
            for (std::size_t i = 0; i < pages.size(); ++i) {
                dataAt[i] = cursor;
                cursor += pages[i].bytes();
            }
        }
        // Where the offset of the next directory has to go: first the field in the file header,
        // later the last four bytes of the directory just written.
        std::size_t nextField = 4;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const Page& p = pages[i];
            if (interleaved) {
                dataAt[i] = cursor;
                cursor += p.bytes();
            }
            b.at(dataAt[i], p.bytes());
            struct Entry {
                uint16_t tag, type;
                uint32_t count;
                std::vector<uint32_t> values;  // 16- or 32-bit items; a rational is two
            };
            // The pixel count has to divide evenly by the strips. An 8 x 8 page in four strips has
            // 16 bytes in each, at offsets 8, 24, 40 and 56.
            const uint32_t stripBytes = static_cast<uint32_t>(p.bytes() / p.strips);
            std::vector<uint32_t> offsets, counts;
            for (uint32_t k = 0; k < p.strips; ++k) {
                offsets.push_back(static_cast<uint32_t>(dataAt[i] + k * stripBytes));
                counts.push_back(stripBytes);
            }
            // TIFF wants the entries in ascending tag order, which is why the optional resolution
            // tags are added before 284 and the LSM tag comes last.
            std::vector<Entry> entries = {
                {256, 4, 1, {p.width}},
                {257, 4, 1, {p.height}},
                {258, 3, p.samples, std::vector<uint32_t>(p.samples, p.bits)},
                {259, 3, 1, {p.compression}},
                {262, 3, 1, {1}},
                {273, 4, p.strips, offsets},
                {277, 3, 1, {p.samples}},
                {279, 4, p.strips, counts},
            };
            if (p.xres) entries.push_back({282, 5, 1, {p.xres->first, p.xres->second}});
            if (p.yres) entries.push_back({283, 5, 1, {p.yres->first, p.yres->second}});
            entries.push_back({284, 3, 1, {1}});
            // The value list stays empty because this block mixes field sizes; it is written
            // separately below. Its 64 bytes end exactly with the third voxel size at byte 56.
            if (p.lsmVoxel) entries.push_back({34412, 1, 64, {}});
            directoryAt[i] = cursor;
            b.i32(nextField, static_cast<int32_t>(cursor));
            // Values too long for their entry go right behind the directory, which takes 2 bytes
            // for the count, 12 per entry and 4 for the next offset.
            std::size_t extra = cursor + 2 + 12 * entries.size() + 4;
            b.u16(cursor, static_cast<uint16_t>(entries.size()));
            for (std::size_t k = 0; k < entries.size(); ++k) {
                const Entry& e = entries[k];
                const std::size_t at = cursor + 2 + 12 * k;
                b.u16(at, e.tag).u16(at + 2, e.type).i32(at + 4, static_cast<int32_t>(e.count));
                const std::size_t item = e.type == 3 ? 2 : 4;
                // A rational takes 8 bytes although its count is 1, and a byte array takes its
                // count. Three 16-bit values take 6 bytes.
                const std::size_t size = e.type == 1 ? e.count : e.type == 5 ? 8 : e.count * item;
                std::size_t to = at + 8;
                // An entry holds up to four bytes of value in place; anything longer is replaced
                // by an offset. One strip offset stays inside, while four of them, 16 bytes, move
                // out.
                if (size > 4) {
                    b.i32(at + 8, static_cast<int32_t>(extra));
                    to = extra;
                    extra += size;
                }
                if (e.tag == 34412) {
                    b.u16(to + 2, 1024).f64(to + 40, *p.lsmVoxel).f64(to + 48, *p.lsmVoxel).f64(to + 56, *p.lsmVoxel);
                    continue;
                }
                for (std::size_t j = 0; j < e.values.size(); ++j) {
                    // Short values fill the field from its first byte, which matters in big-endian
                    // files, where writing 32 bits would put the number in the second half.
                    if (item == 2) b.u16(to + 2 * j, static_cast<uint16_t>(e.values[j]));
                    else b.i32(to + 4 * j, static_cast<int32_t>(e.values[j]));
                }
            }
            nextField = cursor + 2 + 12 * entries.size();
            // Ends the chain for now. If another page follows, its directory offset overwrites
            // this zero in the next round.
            b.i32(nextField, 0);
            // The next page starts behind the moved-out values, not behind the directory, which
            // would overwrite them.
            cursor = extra;
        }
        // Has to wait for the loop to finish, when the field still refers to the last directory
        // and all directory positions are known.
        if (cycleTo >= 0) b.i32(nextField, static_cast<int32_t>(directoryAt[static_cast<std::size_t>(cycleTo)]));
        return b.bytes;
    }
};

TiffFile pages(std::size_t n, Page p = {}) { return {true, std::vector<Page>(n, p)}; }

// Adds the offset tables to the common outcome, which has no place for them.
struct Outcome {
    test::ReadOutcome r;
    FrameOffsetTables tables;
};

// Without offsets the reader can only accept pixels that form one block; with them, scattered
// pages are listed in the tables instead.
Outcome read(const std::string& path, bool offsets = false) {
    Outcome o;
    o.r = test::readWith([&](DICOMdata& d, bool& h, bool& i, std::string& s,
                             std::string& f) { READ_TIFF_DATA(d, offsets, h, i, s, f, o.tables); },
                         path);
    return o;
}

const std::string kNotContiguous =
    "TIFF Read Error: Image data is not stored contiguously. Solution: convert this image using Vistrel's "
    "'Convert TIFF/Zeiss to Analyze...' command [Import menu].\n";

TEST(TiffReader, PagesFromTableStackIntoVolumes) {
    TiffFile preview = pages(3);
    // The first page is smaller than the other two, so the three cannot form one stack.
    preview.pages[0].width = preview.pages[0].height = 4;
    TiffFile rgb = pages(1, {.samples = 3});
    // The first resolution is 300 / 1. The second has a zero denominator and must not cause a
    // division.
    TiffFile resolution = pages(1, {.xres = {{300, 1}}, .yres = {{1, 0}}});
    // 2e-7 metres is 0.2 micrometres, the value expected as voxel size.
    TiffFile lsm = pages(2, {.lsmVoxel = 2e-7});
    TiffFile bigEndian = pages(2, {.bits = 16});
    bigEndian.little = false;
    TiffFile cycle = pages(3);
    cycle.cycleTo = 0;
    // The shortest possible loop: the only directory names itself as its successor.
    TiffFile self = pages(1);
    self.cycleTo = 0;
    TiffFile interleaved = pages(3);
    interleaved.interleaved = true;
    struct Case {
        std::string label;
        TiffFile file;
        Expected expected;
    };
    // Looped chains count each directory once, giving 3 slices and 1 slice. Strips of one page
    // that follow each other still form a single block. Three samples per pixel do not turn into
    // three slices. The interleaved file is refused here only because no offsets were asked for.
    const std::vector<Case> cases = {
        {"one 8-bit page", pages(1),
         {.dim = {{8, 8, 1, 1}}, .mm = {{1, 1, 1}}, .imageStart = 8, .bits = 8, .littleEndian = 1, .output = "",
          .description = "TIFF image\rXYZ dim:8/8/1\rXYZ size [mm or micron]:1.000/1.000/1.000\r"
                         "Bits per sample/Samples per pixel: 8/1\rData offset:8"}},
        {"twenty pages one after the other", pages(20), {.dim = {{8, 8, 20, 1}}, .imageStart = 8, .output = ""}},
        {"pages in four strips each", pages(5, {.strips = 4}), {.dim = {{8, 8, 5, 1}}, .output = ""}},
        {"a preview page first", preview, {.hdrOk = false, .output = kNotContiguous}},
        {"three samples", rgb, {.dim = {{8, 8, 1, 1}}, .bits = 8, .output = ""}},
        {"LSM voxel sizes", lsm, {.dim = {{8, 8, 2, 1}}, .mm = {{0.2, 0.2, 0.2}}, .output = ""}},
        {"big-endian 16-bit pages", bigEndian, {.dim = {{8, 8, 2, 1}}, .bits = 16, .littleEndian = 0, .output = ""}},
        {"compressed", pages(2, {.compression = 5}),
         {.hdrOk = false,
          .output = "TIFF Read Error: Image data is compressed. Currently only uncompressed data is supported.\n",
          .description = ""}},
        {"chain back to the first directory", cycle, {.dim = {{8, 8, 3, 1}}, .output = ""}},
        {"directory that follows itself", self, {.dim = {{8, 8, 1, 1}}, .output = ""}},
        {"pages with directories between them", interleaved, {.hdrOk = false, .output = kNotContiguous}},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        test::expectOutcome(read(dir.write("t.tif", c.file.bytes())).r, c.expected, c.label);
    }
    test::ScratchDir dir;
    EXPECT_EQ(read(dir.write("rgb.tif", rgb.bytes())).r.d.SAMPLESPERPIXEL, 3);
    const Outcome res = read(dir.write("r.tif", resolution.bytes()));
    // The voxel size is the reciprocal of the resolution, and the zero denominator leaves the
    // other axis at 1.
    EXPECT_FLOAT_EQ(static_cast<float>(res.r.d.XYZMM[1]), 1.0f / 300.0f);
    EXPECT_DOUBLE_EQ(res.r.d.XYZMM[2], 1.0);
    const Outcome stopped = read(dir.write("p.tif", preview.bytes()));
    // The refused preview file still gets a description, unlike the compressed one, and it shows
    // the 8 x 8 size, not the 4 x 4 of the first page.
    EXPECT_EQ(stopped.r.description.substr(0, 26), "TIFF image\rXYZ dim:8/8/1\rX");
}

TEST(TiffReader, ScatteredSlicesGoToTheOffsetTableWhenAskedFor) {
    test::ScratchDir dir;
    TiffFile interleaved = pages(3);
    interleaved.interleaved = true;
    const Outcome o = read(dir.write("t.tif", interleaved.bytes()), true);
    test::expectOutcome(o.r, {.dim = {{8, 8, 3, 1}}, .imageStart = 8, .output = ""}, "with offsets");
    ASSERT_EQ(o.tables.GECATJPEG_TABLE_ENTRIES, 3);
    // Each page: 64 pixel bytes, then a directory of 9 entries (114 bytes).
    EXPECT_EQ(o.tables.GECATJPEG_POS_TABLE, (std::vector<int32_t>{8, 8 + 64 + 114, 8 + 2 * (64 + 114)}));

    // The table holds 6000 slices; more are refused with a message.
    TiffFile many = pages(6001, {.width = 1, .height = 1});
    many.interleaved = true;
    const Outcome refused = read(dir.write("m.tif", many.bytes()), true);
    EXPECT_FALSE(refused.r.hdrOk);
    EXPECT_EQ(refused.r.output, "TIFF Read Error: more than 6000 slices are not stored contiguously.\n");
    // A refusal leaves no partly filled table behind.
    EXPECT_EQ(refused.tables.GECATJPEG_TABLE_ENTRIES, 0);
}

TEST(TiffReader, DamagedFilesAndTheDetection) {
    test::ScratchDir dir;
    // A strip table whose count runs far past the end of the file.
    std::string huge = pages(1, {.strips = 2}).bytes();
    // The directory follows the 8-byte header and the 64 pixel bytes of the only page.
    const std::size_t directory = 8 + 64;
    for (std::size_t k = 0; k < 9; ++k) {
        const std::size_t at = directory + 2 + 12 * k;
        const uint16_t tag = loadLE<uint16_t>(&huge[at]);
        // Changes the count field of the strip offsets and strip sizes. 0x40000000 items of four
        // bytes are 2^32 bytes, which no longer fits 32 bits, so a size computed there would wrap
        // to 0 and look harmless.
        if (tag == 273 || tag == 279) storeLE<uint32_t>(&huge[at + 4], 0x40000000);
    }
    const Outcome o = read(dir.write("h.tif", huge));
    EXPECT_FALSE(o.r.hdrOk);

    // The extension is not a TIFF one, so the general reader has to go by the content.
    std::string name = dir.write("t.dat", pages(2).bytes());
    DICOMdata d;
    bool hdr = false, img = false;
    std::string text;
    READ_DICOM_DATA(false, true, false, false, true, true, false, d, hdr, img, text, name);
    EXPECT_TRUE(hdr && img);
    EXPECT_EQ(d.XYZDIM[3], 2);

    TiffFile cycle = pages(3, {.strips = 2, .xres = {{72, 1}}});
    // The last directory leads back to the second, so the loop does not include the start of the
    // chain.
    cycle.cycleTo = 1;
    // With offsets asked for, damaged copies must not crash either.
    TiffFile scattered = cycle;
    scattered.interleaved = true;
    const std::string good = scattered.bytes();
    test::captureStdout([&] {
        for (std::size_t at = 0; at < good.size(); at += 3) {
            std::string copy = good;
            // The exclusive or changes four bits and so never leaves a byte as it was. The sweep
            // touches header, pixels, directories and moved-out values alike.
            copy[at] = static_cast<char>(copy[at] ^ 0x5A);
            FrameOffsetTables t;
            test::ReadOutcome r;
            r.fileName = dir.write("s.tif", copy);
            READ_TIFF_DATA(r.d, true, r.hdrOk, r.imageFormatOk, r.description, r.fileName, t);
            // Table and entry count have to agree after a refusal too, because a caller uses the
            // count to index the table.
            EXPECT_EQ(t.GECATJPEG_POS_TABLE.size(), static_cast<std::size_t>(t.GECATJPEG_TABLE_ENTRIES));
        }
    });
    // The contiguous version goes through the path without offsets, with a new table for each
    // damaged copy.
    test::sweepDamagedCopies(dir, "d.tif", cycle.bytes(), [](DICOMdata& d, bool& h, bool& i, std::string& s,
                                                              std::string& n) {
        FrameOffsetTables t;
        READ_TIFF_DATA(d, false, h, i, s, n, t);
    });
}

}  // namespace
}  // namespace qv
