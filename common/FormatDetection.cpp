/*
 * Sorts an open image file into one format by a fixed cascade of tests on magic text, size,
 * extension and header values, then fills the image record. detectImageFormat only gives the
 * verdict. isBuiltInFormat then tells which way it goes: readBuiltInFormat decodes the already
 * open file with the small functions here, while readForeignFormat passes the name to a separate
 * reader. Numbers are read through a FieldReader whose `little` flag is changed along the way, so
 * the order of the tests decides both which format wins and how later numbers are read.
 */
#include "common/FormatDetection.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "common/AfniReader.h"
#include "common/BioRadReader.h"
#include "common/BoundedFile.h"
#include "common/ByteOrder.h"
#include "common/DicomReader.h"
#include "common/EcatReader.h"
#include "common/ElscintReader.h"
#include "common/ForeignFormat.h"
#include "common/GeReader.h"
#include "common/Interfile.h"
#include "common/MincReader.h"
#include "common/NumberConversion.h"
#include "common/ParRecReader.h"
#include "common/PickerReader.h"
#include "common/TextHeader.h"
#include "common/TiffReader.h"
#include "common/VisionReader.h"
#include "common/VffReader.h"
#include "common/VistaReader.h"
#include "common/VoxBoReader.h"

namespace qv {

namespace {

// Whether the letters of bytes 1..19 that belong to `alphabet` (either case; all letters when
// it is empty) spell `word` from their start. The first byte (an Interfile "!") is not looked at.
bool spells(std::string_view head, std::string_view alphabet, std::string_view word) {
    // Collecting stops once `got` is as long as `word`, so text after the word does not matter. "#
    // === DATA DESCRIPTION" yields D, A, T, A, D, E, S, C and matches "DATADESC"; spaces and signs
    // are skipped. Because byte 0 is ignored, a text starting directly with "INTERFILE" yields
    // "NTERFILE..." and does not match.
    std::string got;
    for (std::size_t i = 1; i < head.size() && i < 20 && got.size() < word.size(); ++i) {
        const char c = upperAscii(head[i]);
        const bool letter = c >= 'A' && c <= 'Z';
        if (!letter || (!alphabet.empty() && alphabet.find(c) == std::string_view::npos)) continue;
        got += c;
    }
    return got == word;
}

bool isOneOf(uint16_t v, std::initializer_list<uint16_t> values) {
    for (uint16_t x : values)
        if (v == x) return true;
    return false;
}

// Where the DICOM walk of a file without a preamble starts, or false when it is not DICOM.
bool dicomStart(FieldReader& p, uint64_t& start) {
    // A leading "DICM" is stepped over; otherwise the first 16-bit word must look like a low DICOM
    // group number. The caller must have set little-endian order: the bytes 08 00 then read as 8
    // and pass, while in big-endian order they would read as 2048 and fail. On false, `start` is
    // left as it was.
    if (p.textAt(0, "DICM")) {
        start = 4;
        return true;
    }
    const uint16_t first = p.u16(0);
    if (first <= 4 || first == 8) {
        start = 0;
        return true;
    }
    return false;
}

void readBmp8(FieldReader& p, const std::string& fileName, DICOMdata& d, bool& hdrOk, bool& imageFormatOk) {
    // The fields are read in the FieldReader's default little-endian order, which is how BMP
    // stores them. No description is written for this format.
    d.IMAGESTART = p.i32(10);
    d.XYZDIM[1] = p.i32(18);
    d.XYZDIM[2] = p.i32(22);
    d.XYZDIM[3] = 1;
    d.ALLOCBITS_PER_PIXEL = 8;
    d.STOREDBITS_PER_PIXEL = 8;
    // A top-down picture (negative height) or pixels past the end are refused, not shown torn.
    if (!checkImageExtent(d, fileName, imageFormatOk)) hdrOk = false;
}

// The layout is fixed, and the exact file size required by the detection matches it: 6144 header
// bytes + 512 x 512 pixels x 2 bytes = 530432. Only the numbers and sizes in millimetres come from
// the header.
void readSomatom(FieldReader& p, DICOMdata& d, std::string& description) {
    d.IMAGESTART = 6144;
    d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = 16;
    d.LITTLE_ENDIAN_ = 0;
    d.XYZDIM[1] = d.XYZDIM[2] = 512;
    d.XYZDIM[3] = 1;
    BoundedFile& f = p.file;
    if (f.seek(5999)) {
        // The second call has no seek of its own and carries on where the first stopped, so these
        // two lines must keep their order. A value that is absent or does not fit an int32 leaves
        // the record's field unchanged.
        if (auto v = SOMATOMFLOAT(f)) d.ACQUNUM = truncToInt<int32_t>(*v).value_or(d.ACQUNUM);
        if (auto v = SOMATOMFLOAT(f)) d.IMAGENUM = truncToInt<int32_t>(*v).value_or(d.IMAGENUM);
    }
    if (f.seek(5792))
        if (auto v = SOMATOMFLOAT(f)) d.XYZMM[3] = *v;
    if (f.seek(5841)) {
        if (auto fov = SOMATOMFLOAT(f)) {
            // The one field of view serves both directions: 256 mm over 512 pixels gives 0.5 mm.
            d.XYZMM[2] = *fov / d.XYZDIM[2];
            d.XYZMM[1] = *fov / d.XYZDIM[1];
        }
    }
    description = "Siemens Somatom Format\rImage Series/Number: " + std::to_string(d.ACQUNUM) + "/" +
                  std::to_string(d.IMAGENUM) + "\rXYZ dim:" + dimsText(d) + "\rXYZ mm:" + sizesText(d);
}

void readSomatomPlus(FieldReader& p, DICOMdata& d, std::string& description) {
    // Must come before the first number is read, since the FieldReader starts out little-endian
    // and this header is big-endian.
    p.little = false;
    d.IMAGESTART = 8192;
    d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = 16;
    d.LITTLE_ENDIAN_ = 0;
    d.XYZMM[3] = p.f64(1800);
    d.ACQUNUM = p.i32(4100);
    d.IMAGENUM = p.i32(4108);
    // Until the dimensions are known these two hold the whole field of view; the divisions below
    // turn them into pixel sizes, for example 400 / 512 = 0.78125.
    d.XYZMM[1] = p.f64(4992);
    d.XYZMM[2] = p.f64(5000);
    d.XYZDIM[1] = p.i32(5340);
    d.XYZDIM[2] = p.i32(5344);
    d.XYZDIM[3] = 1;
    // The header holds the field of view.
    if (d.XYZDIM[1] > 0) d.XYZMM[1] /= d.XYZDIM[1];
    // A zero or negative dimension skips the division, so the value stays as read instead of
    // becoming infinite or negative.
    if (d.XYZDIM[2] > 0) d.XYZMM[2] /= d.XYZDIM[2];
    description = "Siemens Somatom Plus Format\rImage Series/Number: " + std::to_string(d.ACQUNUM) + "/" +
                  std::to_string(d.IMAGENUM) + "\rXYZ dim:" + dimsText(d) + "\rXYZ mm:" + sizesText(d);
}

// Dots and digits of a 12-byte text field as a number, when they make one.
std::optional<double> pickerNumber(FieldReader& p, uint64_t at) {
    // Padding and unit letters drop out, so "5.0 mm" becomes "5.0". A field that runs past the end
    // of the file reads as empty and gives no number.
    const std::string kept = keepChars(p.bytes(at, 12), ".0123456789");
    if (kept.empty()) return std::nullopt;
    return parseDouble(kept);
}

void readPicker2048(FieldReader& p, DICOMdata& d, std::string& description) {
    // The size is unsigned, so the subtraction of 2048 below relies on the detection having
    // refused shorter files. For 256 x 256 pixels a slice takes 131072 bytes, and a file of 133120
    // bytes gives one slice. The product is formed in 64 bits because two 16-bit dimensions and
    // the factor 2 can exceed 32 bits.
    const uint64_t size = p.size();
    p.little = false;
    d.XYZDIM[1] = p.u16(322);
    d.XYZDIM[2] = p.u16(326);
    // Slices of 16-bit pixels after the 2048-byte header (the test guarantees width x height > 0).
    d.XYZDIM[3] = static_cast<int32_t>((size - 2048) / (uint64_t{2} * static_cast<uint64_t>(d.XYZDIM[1]) *
                                                         static_cast<uint64_t>(d.XYZDIM[2])));
    d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = 16;
    d.IMAGESTART = 2048;
    d.LITTLE_ENDIAN_ = 0;
    // A field without a usable number keeps the size already in the record. The second field sets
    // width and height alike.
    if (auto v = pickerNumber(p, 462)) d.XYZMM[3] = *v;
    if (auto v = pickerNumber(p, 594)) d.XYZMM[1] = d.XYZMM[2] = *v;
    // The limits keep a name without a zero byte from running into the next field: 26 + 22 = 48,
    // where the ID begins.
    d.PATIENTNAME = p.zeroEnded(26, 22);
    d.PATIENTID = p.zeroEnded(48, 15);
    const std::string scanTime = p.zeroEnded(186, 25);
    const std::string name = p.zeroEnded(2, 25);
    description = "Picker Format " + name + "\rPatient Name: " + d.PATIENTNAME + "\rPatient ID: " + d.PATIENTID +
                  "\rScan Time: " + scanTime + "\rXYZ dim:" + dimsText(d) + "\rXYZ mm:" + sizesText(d);
}

}  // namespace

// The extension is compared in upper case, but the companion's is put on exactly as written here.
// regularFileSize gives -1 for a missing file, so an empty companion (size 0) still counts as
// present.
std::string companionHeaderName(const std::string& fileName) {
    const std::string ext = upperAscii(extensionOf(fileName));
    std::string companion;
    if (ext == ".REC") companion = replaceExtension(fileName, ".par");
    if (ext == ".BRIK") companion = replaceExtension(fileName, ".HEAD");
    return !companion.empty() && regularFileSize(companion) >= 0 ? companion : fileName;
}

DetectedFormat detectImageFormat(BoundedFile& file, const std::string& fileName, bool genesis, bool interfile,
                                 bool ecat7) {
    DetectedFormat out;
    FieldReader p{file};
    const uint64_t size = file.size();
    const std::string ext = upperAscii(extensionOf(fileName));
    // Returns `out` as it stands, so a DICOM start must be stored in it before the claim is made.
    auto claim = [&](ImageFormat f) {
        out.format = f;
        return out;
    };
    // The preamble is free for another format's header: a dual-format file begins as a TIFF
    // and is a Part 10 DICOM file all the same.
    if (p.textAt(128, "DICM")) {
        // 128 preamble bytes plus the 4 of "DICM".
        out.dicomStart = 132;
        return claim(ImageFormat::Dicom);
    }

    if (genesis && size > 5820) {
        if (p.textAt(0, "VB98")) return claim(ImageFormat::VoxBo);
        // The two numbers are read little-endian, the order `p` starts with. Both must be in their
        // lists, as two magic bytes alone could easily occur by chance.
        if (p.textAt(0, "\xCE\xFA") && isOneOf(p.u16(370), {160, 256, 340, 512, 640}) &&
            isOneOf(p.u16(372), {160, 256, 340, 512}))
            return claim(ImageFormat::Elscint);
        // These are the label positions READ_GE_DATA knows: the file start, the prefixes 3228 and
        // 3240, and the tape positions 3178 (CT) and 3180 (MR). A new position has to be added in
        // both places.
        for (uint64_t at : {0, 3240, 3178, 3180, 3228})
            if (p.textAt(at, "IMGF")) return claim(ImageFormat::Genesis);
    }
    if (interfile && size > 30) {
        // The TIFF byte-order mark sets the order of the numbers the next tests read.
        const std::string mark(p.bytes(0, 2));
        // In "MM" order the bytes 00 2A read as 42; little-endian they would give 10752. The order
        // stays set even when the 42 is missing, so it also applies to the Bio-Rad number below.
        if (mark == "MM" || mark == "II") {
            p.little = mark == "II";
            if (p.u16(2) == 42) return claim(ImageFormat::Tiff);
        }
        // Only 8 bits per pixel is claimed; a BMP of another depth goes on to the later tests.
        if (ext == ".BMP" && mark == "BM" && p.u16(28) == 8) return claim(ImageFormat::Bmp8);
        // In a file too short to hold offset 54 the number reads as 0 and the test fails.
        if (ext == ".PIC" && p.u16(54) == 12345) return claim(ImageFormat::BioRad);
        // The extension alone decides here, whatever the file contains.
        if (ext == ".HEAD") return claim(ImageFormat::Afni);
        const std::string head(p.bytes(0, 20));
        if (head.substr(0, 4) == "ncaa") return claim(ImageFormat::Vff);
        if (spells(head, "EFILNRT", "INTERFILE")) return claim(ImageFormat::Interfile);
        if (spells(head, "", "DATADESC")) return claim(ImageFormat::ParRec);
    }
    // A shorter file stays Unknown even if it begins like DICOM without a preamble; one with
    // "DICM" at 128 has already been claimed above.
    if (size < 301) return out;
    if (size == 530432 && p.textAt(281, "SOMATOM")) return claim(ImageFormat::Somatom);
    if (p.textAt(96, "SIEMENS")) return claim(ImageFormat::Vision);
    if (p.textAt(0, "SIEMENS")) return claim(ImageFormat::SomatomPlus);
    if (p.textAt(0, "V-data")) return claim(ImageFormat::Vista);
    if (p.textAt(0, std::string_view("CDF\x01", 4))) return claim(ImageFormat::Minc);
    if (ecat7 && p.textAt(0, "MATRIX")) return claim(ImageFormat::Ecat);
    if (p.textAt(0, "*** ")) return claim(ImageFormat::Picker);
    {
        // The dimensions of this format are big-endian. The checks run left to right for a reason:
        // `pixels` must be nonzero before the remainder is taken, and the size at least 2048
        // before the unsigned subtraction.
        p.little = false;
        const uint64_t pixels = uint64_t{p.u16(322)} * p.u16(326);
        if (p.textAt(0, "\x01\x02") && pixels != 0 && size >= 2048 && (size - 2048) % pixels == 0)
            return claim(ImageFormat::Picker2048);
    }
    // Undoes the switch above and any "MM" mark found earlier, because dicomStart compares a
    // little-endian group number.
    p.little = true;
    if (dicomStart(p, out.dicomStart)) return claim(ImageFormat::Dicom);
    return out;
}

// Must agree with the cases of readBuiltInFormat: a format named here without a case there comes
// back with both flags false.
bool isBuiltInFormat(ImageFormat format) {
    return format == ImageFormat::Bmp8 || format == ImageFormat::Somatom || format == ImageFormat::SomatomPlus ||
           format == ImageFormat::Picker2048;
}

void readBuiltInFormat(ImageFormat format, BoundedFile& file, const std::string& fileName, DICOMdata& d,
                       bool& hdrOk, bool& imageFormatOk, std::string& description) {
    // A new FieldReader starts little-endian, whatever order the detection ended with.
    FieldReader p{file};
    hdrOk = true;
    imageFormatOk = true;
    switch (format) {
        // Returns at once because readBmp8 has already checked the extent; it also clears hdrOk on
        // failure, whereas the check after the switch clears only imageFormatOk.
        case ImageFormat::Bmp8: readBmp8(p, fileName, d, hdrOk, imageFormatOk); return;
        case ImageFormat::Somatom: readSomatom(p, d, description); break;
        case ImageFormat::SomatomPlus: readSomatomPlus(p, d, description); break;
        case ImageFormat::Picker2048: readPicker2048(p, d, description); break;
        default: hdrOk = imageFormatOk = false; return;
    }
    checkImageExtent(d, fileName, imageFormatOk);
}

// Only the ECAT and TIFF readers receive `readOffsetTables` and `tables`; for the other formats
// the tables keep what they held. DICOM, Unknown and the built-in formats reach the default, which
// clears the record and both flags.
void readForeignFormat(ImageFormat format, bool verbose, bool readOffsetTables, DICOMdata& d, bool& hdrOk,
                       bool& imageFormatOk, std::string& description, std::string& fileName,
                       FrameOffsetTables& tables) {
    switch (format) {
        case ImageFormat::VoxBo: READ_VOXBO_DATA(d, hdrOk, imageFormatOk, description, fileName); return;
        case ImageFormat::Afni: READ_AFNI_DATA(d, hdrOk, imageFormatOk, description, fileName); return;
        case ImageFormat::Vff: READ_VFF_DATA(d, hdrOk, imageFormatOk, description, fileName); return;
        case ImageFormat::Interfile: READ_INTERFILE_DATA(d, hdrOk, imageFormatOk, description, fileName); return;
        case ImageFormat::ParRec: READ_PAR_DATA(d, hdrOk, imageFormatOk, description, fileName); return;
        case ImageFormat::Vista: READ_VISTA_DATA(d, hdrOk, imageFormatOk, description, fileName); return;
        case ImageFormat::Genesis: READ_GE_DATA(d, hdrOk, imageFormatOk, description, fileName); return;
        case ImageFormat::Elscint: READ_ELSCINT_DATA(d, hdrOk, imageFormatOk, description, fileName); return;
        case ImageFormat::Vision: READ_SIEMENS_DATA(d, hdrOk, imageFormatOk, description, fileName); return;
        case ImageFormat::Ecat:
            READ_ECAT_DATA(d, verbose, readOffsetTables, hdrOk, imageFormatOk, description, fileName, tables);
            return;
        case ImageFormat::Picker: READ_PICKER_DATA(verbose, d, hdrOk, imageFormatOk, description, fileName); return;
        case ImageFormat::Minc: READ_MINC_DATA(d, hdrOk, imageFormatOk, description, fileName); return;
        case ImageFormat::Tiff:
            READ_TIFF_DATA(d, readOffsetTables, hdrOk, imageFormatOk, description, fileName, tables);
            return;
        case ImageFormat::BioRad: READ_BIORAD_DATA(d, hdrOk, imageFormatOk, description, fileName); return;
        default: break;
    }
    // Not a reader's format: nothing was read.
    CLEAR_DICOM_DATA(d);
    hdrOk = imageFormatOk = false;
}

// Both Picker formats share one name, so the text cannot be mapped back to a format. The return
// after the switch serves values outside the enumeration.
const char* formatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Unknown: return "unknown";
        case ImageFormat::Dicom: return "DICOM";
        case ImageFormat::VoxBo: return "VoxBo";
        case ImageFormat::Elscint: return "Elscint";
        case ImageFormat::Genesis: return "GE Genesis";
        case ImageFormat::Tiff: return "TIFF";
        case ImageFormat::Bmp8: return "BMP";
        case ImageFormat::BioRad: return "Bio-Rad PIC";
        case ImageFormat::Afni: return "AFNI";
        case ImageFormat::Vff: return "Sun VFF";
        case ImageFormat::Interfile: return "Interfile";
        case ImageFormat::ParRec: return "Philips PAR";
        case ImageFormat::Somatom: return "Siemens Somatom";
        case ImageFormat::SomatomPlus: return "Siemens Somatom Plus";
        case ImageFormat::Vision: return "Siemens Magnetom Vision";
        case ImageFormat::Vista: return "Vista";
        case ImageFormat::Minc: return "MINC";
        case ImageFormat::Ecat: return "ECAT";
        case ImageFormat::Picker: return "Picker";
        case ImageFormat::Picker2048: return "Picker";
    }
    return "unknown";
}

}  // namespace qv
