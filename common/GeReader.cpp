/*
 * Locates the "IMGF" label of a big-endian GE file and reads the image layout relative to it into
 * the record, along with a text description. Without a label at 3228, 3240 or 0 the file is
 * treated as a DAT tape image, whose modality text says where the label must be. hdrOk becomes
 * true only near the end, so each early return reports an unread header. imageFormatOk is
 * separate: the refusals for size, modality or label leave it true, while voxels that do not fit
 * clear it with hdrOk still true.
 */
#include "common/GeReader.h"

#include "common/BoundedFile.h"
#include "common/ConsoleDialogs.h"
#include "common/ForeignFormat.h"
#include "common/NumberConversion.h"

namespace qv {

namespace {

// Slice values of one layout: image number, thickness, pixel width and height, gap.
struct SliceFields {
    // Absolute file offsets; the number is 16 bits wide, the others are 32-bit floats.
    int64_t number, thickness, width, height, gap;
};

// The first four offsets lie 10, 26, 50 and 54 bytes after a common base, 2158 here and 2310 for
// kSigna, the same steps used for an image header found further down.
constexpr SliceFields kDatTape{2168, 2184, 2208, 2212, 118};
constexpr SliceFields kSigna{2320, 2336, 2360, 2364, 118};

}  // namespace

void READ_GE_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                  const std::string& fileName) {
    imageFormatOk = true;
    hdrOk = false;
    BoundedFile file;
    if (!openForeignFile(file, fileName, imageFormatOk, &d)) return;
    if (file.size() < 3240) {
        SHOWMESSAGE("This file is too small to be a Genesis DAT format image.");
        return;
    }
    FieldReader f{file, false};
    description.clear();
    float thickness = 0;
    float gap = 0;
    // The slice distance is the thickness plus a positive gap: 5 and 1.5 give 6.5. A zero or
    // negative gap is not added, though the description still shows it. If this never runs,
    // thickness and gap stay 0.
    auto readSlice = [&](const SliceFields& at) {
        d.IMAGENUM = f.u16(at.number);
        thickness = f.f32(at.thickness);
        d.XYZMM[1] = f.f32(at.width);
        d.XYZMM[2] = f.f32(at.height);
        gap = f.f32(at.gap);
        d.XYZMM[3] = thickness;
        if (gap > 0) d.XYZMM[3] += gap;
    };

    // The first hit wins, so a label behind a prefix takes precedence over one at the file start.
    int64_t label = -1;
    for (int64_t at : {3228, 3240})
        if (label < 0 && f.textAt(at, "IMGF")) label = at;
    if (label < 0 && f.textAt(0, "IMGF")) label = 0;
    const bool datTape = label < 0;
    int64_t tapeShift = 0;
    if (datTape) {
        appendLine(description, "GE Genesis Signa DAT tape format");
        appendLine(description, "Suite: " + f.raw(114, 4));
        appendLine(description, "Patient Name: " + f.raw(211, 25));
        appendLine(description, "Patient ID: " + f.raw(198, 13));
        const std::string modality = f.raw(419, 3);
        const bool mr = modality.compare(0, 2, "MR") == 0;
        if (!mr && modality.compare(0, 2, "CT") != 0) {
            SHOWMESSAGE("Is this a Genesis DAT image? The modality is " + modality + ". Expected 'MR' or 'CT'.");
            return;
        }
        // The label sits two bytes later for MR than for CT, so the modality has to be settled
        // first.
        label = mr ? 3180 : 3178;
        if (!f.textAt(label, "IMGF")) {
            SHOWMESSAGE("This image does not have the required label 'IMGF'. This is not a Genesis DAT image.");
            return;
        }
        readSlice(kDatTape);
        // On tape the pixels start 4 bytes beyond the stored offset plus label: a stored 5000 in a
        // CT file gives 5000 + 3178 + 4 = 8182.
        tapeShift = 4;
        if (mr) {
            appendLine(description, "TR[usec]: " + std::to_string(f.i32(2352)));
            appendLine(description, "TInvert[usec]: " + std::to_string(f.i32(2356)));
            appendLine(description, "TE[usec]: " + std::to_string(f.i32(2360)));
            appendLine(description, "Number of echoes: " + std::to_string(f.u16(2366)));
            appendLine(description, "Echo: " + std::to_string(f.u16(2368)));
            // These four bytes are the pixel width as well; shown as they read.
            appendLine(description, "NEX: " + formatGeneral(f.f32(2208)));
            appendLine(description, "Coil: " + f.raw(2520, 17));
            appendLine(description, "Sequence: " + f.raw(2466, 33));
        }
    }

    // In 64 bits: a stored offset near the int32 limit must not wrap into a plausible one.
    const int64_t imageStart = int64_t{f.i32(label + 4)} + label + tapeShift;
    d.XYZDIM[1] = f.i32(label + 8);
    d.XYZDIM[2] = f.i32(label + 12);
    d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = f.i32(label + 16);
    const int32_t compression = f.i32(label + 20);
    // Offsets taken from the file are widened to 64 bits, so adding field positions to them cannot
    // overflow; FieldReader then yields nothing or 0 for places outside the file.
    const int64_t examAt = f.i32(label + 132);
    const int32_t examLength = f.i32(label + 136);
    const int64_t imageHeaderOffset = f.i32(label + 148);
    const int32_t imageHeaderLength = f.i32(label + 152);
    // -1 marks a start outside the file and also makes the narrowing to int32 harmless for such
    // values.
    d.IMAGESTART = imageStart >= 0 && imageStart <= static_cast<int64_t>(file.size()) ? static_cast<int32_t>(imageStart)
                                                                                       : -1;

    // Tested before the tape flag, so a tape image meeting both conditions has its slice values
    // read again from this layout.
    if (imageHeaderLength == 0 && imageStart == 8432) {
        readSlice(kSigna);
    } else if (!datTape) {
        appendLine(description, "GE Genesis Signa format");
        // Without an exam header the image header is looked for at 0, as the format's readers always did.
        int64_t imageHeaderAt = 0;
        if (label == 0 && examLength != 0) {
            appendLine(description, "Patient Name: " + f.raw(examAt + 97, 25));
            appendLine(description, "Patient ID: " + f.raw(examAt + 84, 13));
            imageHeaderAt = imageHeaderOffset;
        }
        // Behind a prefix the image header has a fixed place, so the image number, for example, is
        // read at 2186 + 10 = 2196.
        if (label == 3228 || label == 3240) imageHeaderAt = 2186;
        // 58 is the end of the pixel height (54 + 4). The gap at 118 may still lie past the end
        // and then reads as 0.
        if (imageHeaderAt + 58 < static_cast<int64_t>(file.size()) && imageHeaderLength != 0) {
            readSlice({imageHeaderAt + 10, imageHeaderAt + 26, imageHeaderAt + 50, imageHeaderAt + 54,
                       imageHeaderAt + 118});
        }
    }

    // Code 3 means compressed, 2 packed and 4 both; 0 and 1 are neither.
    d.GENESISCPT = compression == 3 || compression == 4;
    if (d.GENESISCPT) appendLine(description, "Compressed data");
    if (compression == 2 || compression == 4) {
        d.GENESISPACKHDR = f.i32(label + 64);
        appendLine(description, "Packed data");
    }
    description += "Image Number: " + std::to_string(d.IMAGENUM) + "\rSlice Thickness/Gap: " +
                   formatFixed(thickness, 3) + "/" + formatFixed(gap, 3) + "\rXYZ dim: " + dimsText(d) +
                   "\rXYZ mm: " + sizesText(d);
    hdrOk = true;
    // Plain pixels have a size that follows from the dimensions and can be checked in full. For
    // the other codes it does not, so only the start must lie inside the file, which also refuses
    // the -1 set above.
    if (compression == 0 || compression == 1) {
        checkImageExtent(d, fileName, imageFormatOk);
    } else if (d.IMAGESTART < 0 || d.IMAGESTART >= static_cast<int64_t>(file.size())) {
        SHOWMESSAGE("Unable to read the image data: " + fileName + " is shorter than its header says.");
        imageFormatOk = false;
    }
}

}  // namespace qv
