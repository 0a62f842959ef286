/*
 * Walks the chain of image directories in a TIFF file and turns matching pages into one volume.
 * Each directory's tags are read into d and compared with the reference page kept in first, which
 * decides whether the page adds a slice. Its strips are then followed to see whether the pixel
 * data runs on without gaps. After the walk d is set back to the reference page with the slice
 * count as its depth, the offset tables are filled if the data is scattered, and the extent is
 * checked against the file. Returns taken before that point leave hdrOk false.
 */
#include "common/TiffReader.h"

#include <set>
#include <vector>

#include "common/BoundedFile.h"
#include "common/ConsoleDialogs.h"
#include "common/ForeignFormat.h"

namespace qv {

namespace {

// The slice-offset table holds this many slices.
constexpr std::size_t kMaxSlices = 6000;
// Strip items looked at over the whole walk: far above any real stack, low enough that a
// crafted file of many directories sharing one huge strip table cannot stall the reader.
constexpr int64_t kStripBudget = int64_t{1} << 24;

// An array of items in the file: where it starts, its type and its count.
struct ItemArray {
    // File position of the first item, which may lie inside the directory entry itself.
    int64_t at = 0;
    int32_t type = 0;
    int64_t count = 0;
    int64_t itemSize() const { return type == 4 ? 4 : 2; }
};

// Computed in 64 bits, so a 32-bit count times 8 cannot overflow.
int64_t valueBytes(int32_t type, int64_t count) {
    switch (type) {
        case 3: return count * 2;
        case 4: return count * 4;
        case 5: return count * 8;
        default: return count;
    }
}

std::string describe(const DICOMdata& d) {
    return "TIFF image\rXYZ dim:" + dimsText(d) + "\rXYZ size [mm or micron]:" + sizesText(d) +
           "\rBits per sample/Samples per pixel: " + std::to_string(d.ALLOCBITS_PER_PIXEL) + "/" +
           std::to_string(d.SAMPLESPERPIXEL) + "\rData offset:" + std::to_string(d.IMAGESTART);
}

}  // namespace

void READ_TIFF_DATA(DICOMdata& d, bool readOffsets, bool& hdrOk, bool& imageFormatOk, std::string& description,
                    const std::string& fileName, FrameOffsetTables& tables) {
    CLEAR_DICOM_DATA(d);
    tables.clear();
    imageFormatOk = true;
    hdrOk = false;
    BoundedFile file;
    if (!openForeignFile(file, fileName, imageFormatOk, nullptr)) return;
    d.PLANARCONFIG = 0;
    const auto size = static_cast<int64_t>(file.size());
    if (size <= 27) return;
    FieldReader f{file, true};
    const std::string mark = f.raw(0, 2);
    if (mark != "II" && mark != "MM") return;
    // Must be set before the first multi-byte number is read, since all later offsets and tags
    // depend on it.
    f.little = mark == "II";
    if (f.u16(2) != 42) return;
    d.LITTLE_ENDIAN_ = f.little ? 1 : 0;

    int64_t directory = f.u32(4);
    int directories = 0;
    int64_t slices = 0;
    // Turns false at the first strip out of place and stays false for the rest of the walk.
    bool contiguous = true;
    // Where the next strip has to start for the data to count as contiguous.
    int64_t runningEnd = 0;
    int64_t stripBudget = kStripBudget;
    DICOMdata first = d;
    std::vector<int64_t> sliceOffsets;  // slices 2 onward, with readOffsets
    std::set<int64_t> seen;
    // One sample per pixel applies when tag 277 is absent. d is not reset between directories, so
    // a tag that a later one lacks keeps its previous value.
    d.SAMPLESPERPIXEL = 1;
    // 18 bytes make a directory of one entry: 2 for the count, 12 for the entry, 4 for the next
    // pointer. A pointer of 0 ends the chain.
    while (directory > 0 && directory + 18 < size) {
        // A chain that returns to a directory already read would go round for ever.
        if (!seen.insert(directory).second) break;
        ++directories;
        const int64_t entries = f.u16(directory);
        // The count, all entries and the next pointer must lie inside the file before any entry is
        // read.
        if (entries < 1 || size < directory + 6 + 12 * entries) return;
        // Fresh for each directory, so a missing strip table has count 0 instead of the previous
        // page's table.
        ItemArray offsets, counts;
        for (int64_t i = 0; i < entries; ++i) {
            const int64_t at = directory + 2 + 12 * i;
            const uint16_t tag = f.u16(at);
            const int32_t type = f.u16(at + 2);
            const int64_t count = f.u32(at + 4);
            // A value of up to 4 bytes sits in the entry itself, a longer one where the entry
            // points: two items of type 3 fit, three take 6 bytes and do not.
            const bool inEntry = valueBytes(type, count) < 5;
            int64_t value = 0;
            float ratio = 0;
            switch (type) {
                case 1: value = f.u8(at + 8); break;
                // A short value fills the first bytes of the 4-byte field in either byte order, so
                // it must be read at its own width.
                case 3: value = f.u16(at + 8); break;
                case 4: value = f.u32(at + 8); break;
                case 5: {
                    const int64_t p = f.u32(at + 8);
                    const uint32_t num = f.u32(p), den = f.u32(p + 4);
                    ratio = den == 0 ? 1.0f : static_cast<float>(num) / static_cast<float>(den);
                    break;
                }
                default: break;
            }
            const int32_t value32 = static_cast<int32_t>(value);
            switch (tag) {
                case 256: d.XYZDIM[1] = value32; break;
                case 257: d.XYZDIM[2] = value32; break;
                // Three samples of type 3 keep their depths outside the entry; those are not
                // followed and 8 bits are assumed.
                case 258: d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = inEntry ? value32 : 8; break;
                case 259:
                    if (value != 1) {
                        SHOWMESSAGE(
                            "TIFF Read Error: Image data is compressed. Currently only uncompressed data is "
                            "supported.");
                        return;
                    }
                    break;
                case 262:
                    if (value == 0) d.MONOCHROME = 1;
                    break;
                case 273:
                    offsets = {inEntry ? at + 8 : f.u32(at + 8), type, count};
                    if (directories == 1) d.IMAGESTART = static_cast<int32_t>(type == 4 ? f.u32(offsets.at) : f.u16(offsets.at));
                    break;
                case 277: d.SAMPLESPERPIXEL = value32; break;
                case 279: counts = {inEntry ? at + 8 : f.u32(at + 8), type, count}; break;
                // The tag gives pixels per unit, so the size is its inverse: 4 gives 0.25. An
                // entry that is not a fraction leaves ratio at 0 and gives size 0.
                case 282: d.XYZMM[1] = ratio == 0 ? 0.0f : 1.0f / ratio; break;
                case 283: d.XYZMM[2] = ratio == 0 ? 0.0f : 1.0f / ratio; break;
                // TIFF counts interleaved samples as 1, while PLANARCONFIG uses 0 for them.
                case 284: d.PLANARCONFIG = value == 1 ? 0 : 1; break;
                case 34412: {
                    const int64_t block = f.u32(at + 8);
                    if (f.u16(block + 2) == 1024) {
                        // Three doubles at 40, 48 and 56 bytes into the block; the factor turns
                        // 2e-7 into 0.2.
                        for (int k = 0; k < 3; ++k) d.XYZMM[k + 1] = f.f64(block + 40 + 8 * k) * 1000000;
                    }
                    break;
                }
                default: break;
            }
        }
        const int64_t next = f.u32(directory + 2 + 12 * entries);

        bool belongs = true;
        if (directories == 1) {
            first = d;
            slices = 1;
        } else if (d.XYZDIM[1] == first.XYZDIM[1] && d.XYZDIM[2] == first.XYZDIM[2] &&
                   d.ALLOCBITS_PER_PIXEL == first.ALLOCBITS_PER_PIXEL && d.SAMPLESPERPIXEL == first.SAMPLESPERPIXEL &&
                   d.PLANARCONFIG == first.PLANARCONFIG) {
            ++slices;
        } else if (int64_t{d.XYZDIM[1]} * d.XYZDIM[2] > int64_t{first.XYZDIM[1]} * first.XYZDIM[2]) {
            // A preview page came first: the stack starts again at the larger page.
            first = d;
            slices = 1;
            sliceOffsets.clear();
        } else {
            // Such a page adds no slice, but its strips still go through the contiguity check
            // below.
            belongs = false;
        }

        // Missing or unequal strip tables skip the walk and leave contiguous as it was.
        if (counts.count >= 1 && counts.count == offsets.count) {
            // Both strip tables must lie inside the file before they are walked.
            if (!f.has(offsets.at, static_cast<uint64_t>(offsets.count * offsets.itemSize())) ||
                !f.has(counts.at, static_cast<uint64_t>(counts.count * counts.itemSize())))
                return;
            // Charged before the walk, so an oversized table is refused unread. 6000 pages of 512
            // strips use 3072000 of the 16777216.
            stripBudget -= offsets.count;
            if (stripBudget < 0) return;
            if (slices == 1) runningEnd = first.IMAGESTART;
            int64_t sliceStart = -1;
            for (int64_t k = 0; k < offsets.count; ++k) {
                const int64_t off = offsets.type == 4 ? f.u32(offsets.at + 4 * k) : f.u16(offsets.at + 2 * k);
                if (k == 0) sliceStart = off;
                if (off != runningEnd) contiguous = false;
                // With strips at 8 and 1008 of 1000 bytes each, this goes from 8 to 1008 to 2008,
                // where the next slice has to begin.
                runningEnd += counts.type == 4 ? f.u32(counts.at + 4 * k) : f.u16(counts.at + 2 * k);
                if (contiguous) continue;
                if (!readOffsets) {
                    SHOWMESSAGE(
                        "TIFF Read Error: Image data is not stored contiguously. Solution: convert this image using "
                        "Vistrel's 'Convert TIFF/Zeiss to Analyze...' command [Import menu].");
                    description = describe(d);
                    return;
                }
                if (belongs && slices >= 2) {
                    // The slice starts at its first strip.
                    if (static_cast<int64_t>(sliceOffsets.size()) < slices - 1) sliceOffsets.resize(slices - 1, 0);
                    // Slice 2 goes to index 0, as slice 1 is covered by IMAGESTART. Further strips
                    // of the same slice write the same value again.
                    sliceOffsets[static_cast<std::size_t>(slices - 2)] = sliceStart;
                }
            }
        }
        if (!contiguous && readOffsets && slices > static_cast<int64_t>(kMaxSlices)) {
            SHOWMESSAGE("TIFF Read Error: more than 6000 slices are not stored contiguously.");
            description = describe(d);
            return;
        }
        directory = next;
    }

    // Drops the tags of the page read last, which may not belong to the stack.
    d = first;
    d.XYZDIM[3] = static_cast<int32_t>(slices);
    if (readOffsets && slices > 1 && !contiguous) {
        tables.GECATJPEG_TABLE_ENTRIES = static_cast<int32_t>(slices);
        tables.GECATJPEG_POS_TABLE.assign(static_cast<std::size_t>(slices), 0);
        tables.GECATJPEG_SIZE_TABLE.assign(static_cast<std::size_t>(slices), 0);
        tables.GECATJPEG_POS_TABLE[0] = d.IMAGESTART;
        for (std::size_t i = 0; i < sliceOffsets.size() && i + 1 < tables.GECATJPEG_POS_TABLE.size(); ++i)
            tables.GECATJPEG_POS_TABLE[i + 1] = static_cast<int32_t>(sliceOffsets[i]);
    }
    hdrOk = true;
    description = describe(d);
    // No table means one unbroken run of pixels, which can be checked as a whole.
    if (tables.GECATJPEG_TABLE_ENTRIES == 0) {
        checkImageExtent(d, fileName, imageFormatOk);
        return;
    }
    // Scattered slices: each must lie inside the file on its own.
    const double sliceBytes =
        static_cast<double>(d.XYZDIM[1]) * d.XYZDIM[2] * d.SAMPLESPERPIXEL * d.ALLOCBITS_PER_PIXEL / 8.0;
    for (int32_t offset : tables.GECATJPEG_POS_TABLE) {
        // An offset too large for int32 shows up as negative here. A 512 x 512 page of one 16-bit
        // sample takes 524288 bytes, so at offset 8 the file needs at least 524296.
        if (d.XYZDIM[1] < 1 || d.XYZDIM[2] < 1 || offset < 0 || offset + sliceBytes > static_cast<double>(size)) {
            SHOWMESSAGE("Unable to read the image data: " + fileName + " is shorter than its header says.");
            imageFormatOk = false;
            return;
        }
    }
}

}  // namespace qv
