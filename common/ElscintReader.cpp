/*
 * Decodes the fixed-position header of an Elscint image into a DICOMdata record and a readable
 * description. Size and signature are checked before any other field is read through a
 * little-endian FieldReader. The pixels are not read: the record says where they start and whether
 * they are compressed, and checkImageExtent then tests an uncompressed image against the file's
 * size.
 */
#include "common/ElscintReader.h"

#include "common/BoundedFile.h"
#include "common/ConsoleDialogs.h"
#include "common/ForeignFormat.h"

namespace qv {

namespace {

// Only names the code; the reader treats every code but 0 as compressed.
std::string compressionLine(int code) {
    switch (code) {
        case 0: return "Compression: None";
        case 1: return "Compression: Old";
        case 2: return "Compression: 2400 Elite";
        case 22: return "Compression: Twin";
        default: return "Compression: Unknown " + std::to_string(code);
    }
}

}  // namespace

// A missing file leaves `d` and the description untouched. A file that is too small or has another
// signature leaves hdrOk false but imageFormatOk true, so hdrOk must be tested as well.
void READ_ELSCINT_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                       const std::string& fileName) {
    imageFormatOk = true;
    hdrOk = false;
    BoundedFile file;
    if (!openForeignFile(file, fileName, imageFormatOk, &d)) return;
    if (file.size() < 3240) {
        SHOWMESSAGE("This file is too small to be a Elscint format image.");
        return;
    }
    description.clear();
    FieldReader f{file, true};
    if (f.u16(0) != 0xFACE) {
        SHOWMESSAGE("Unable to read this file: it does start with the Elscint signature.");
        return;
    }
    d.LITTLE_ENDIAN_ = 1;
    appendLine(description, "Elscint Format");
    appendLine(description, "Patient Name: " + f.raw(4, 20));
    appendLine(description, "Patient ID: " + f.raw(24, 13));
    d.ACQUNUM = f.u16(38);
    d.IMAGENUM = f.u8(40);
    appendLine(description, "Doctor & Ward: " + f.raw(100, 20));
    appendLine(description, "Comments: " + f.raw(120, 40));
    appendLine(description, f.u8(163) == 1 ? "Sex: M" : "Sex: F");
    d.XYZMM[3] = f.u16(200) * 0.1;
    d.XYZDIM[1] = f.u16(370);
    d.XYZDIM[2] = f.u16(372);
    // The pixel size is stored in 256ths, one value for both directions: 128 gives 0.5.
    d.XYZMM[1] = d.XYZMM[2] = f.u16(374) / 256.0;
    const int code = f.u8(376);
    d.WINDOWWIDTH = f.u16(400);
    d.WINDOWCENTER = f.u16(398);
    appendLine(description, compressionLine(code));
    d.ELSCINTCOMPRESS = code != 0;
    d.IMAGESTART = 396;
    d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = 16;
    // Uncompressed 160 x 160 files keep their pixels behind a longer header, whatever the code says.
    if (d.XYZDIM[1] == 160 && d.XYZDIM[2] == 160 && file.size() == 52224) {
        // The tested size is this header plus the pixels: 1024 + 160 * 160 * 2 = 52224.
        d.IMAGESTART = 1024;
        d.ELSCINTCOMPRESS = false;
    }
    description += "Image/Study Number: " + std::to_string(d.IMAGENUM) + "/" + std::to_string(d.ACQUNUM) +
                   "\rXYZ dim: " + dimsText(d) + "\rWindow Center/Width: " + std::to_string(d.WINDOWCENTER) + "/" +
                   std::to_string(d.WINDOWWIDTH) + "\rXYZ mm: " + sizesText(d);
    hdrOk = true;
    imageFormatOk = true;
    // The dimensions do not tell how long compressed data is, so only uncompressed files can be
    // checked. This must follow the assignment above, as the check only ever clears the flag.
    if (!d.ELSCINTCOMPRESS) checkImageExtent(d, fileName, imageFormatOk);
}

}  // namespace qv
