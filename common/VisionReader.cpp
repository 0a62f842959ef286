/*
 * Reads a fixed-layout image header of 6144 bytes, with 16-bit pixels straight after it. Numbers
 * are taken from set offsets once the size and the manufacturer text have passed. The matrix size
 * and the amount of pixel data then decide whether the file holds one image or a mosaic, and the
 * pixel sizes and the description follow from that. hdrOk turns true only after all fields are
 * set.
 */
#include "common/VisionReader.h"

#include <algorithm>
#include <cmath>

#include "common/BoundedFile.h"
#include "common/ConsoleDialogs.h"
#include "common/ForeignFormat.h"
#include "common/NumberConversion.h"

namespace qv {

namespace {

constexpr int64_t kHeaderSize = 6144;

// A name field: blanks, + , - . / \, digits and ASCII letters survive; every other byte is dropped.
std::string nameField(FieldReader& f, int64_t at, std::size_t n) {
    std::string out;
    // The filter also drops zero padding and carriage returns, which would break up the lines of
    // the description.
    for (char c : f.raw(at, n)) {
        const bool keep = c == ' ' || c == '+' || c == ',' || c == '-' || c == '.' || c == '/' || c == '\\' ||
                          (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (keep) out += c;
    }
    return out;
}

// 7 gives "07" and 12 gives "12"; a negative number gets no zero in front.
std::string twoDigits(int32_t v) { return (v >= 0 && v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

void READ_SIEMENS_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                       const std::string& fileName) {
    imageFormatOk = true;
    hdrOk = false;
    BoundedFile file;
    if (!openForeignFile(file, fileName, imageFormatOk, &d)) return;
    const auto size = static_cast<int64_t>(file.size());
    if (size < kHeaderSize) {
        SHOWMESSAGE("This file is to small to be a Siemens Magnetom Vision image.");
        return;
    }
    // Numbers in this header are big-endian, hence false.
    FieldReader f{file, false};
    if (!f.textAt(96, "SIEM")) {
        SHOWMESSAGE("Is this a Siemens Magnetom Vision image [Manufacturer tag should be 'SIEMENS'].");
        return;
    }
    const std::string institution = nameField(f, 105, 25);
    const std::string name = nameField(f, 768, 25);
    const std::string id = nameField(f, 795, 12);
    d.IMAGESTART = static_cast<int32_t>(kHeaderSize);
    const int32_t year = f.i32(0), month = f.i32(4), day = f.i32(8);
    const int32_t hour = f.i32(68), minute = f.i32(72), second = f.i32(76);
    d.XYZMM[3] = f.f64(1544);
    const double fieldStrength = f.f64(2560);
    const double tr = f.f64(1560), te = f.f64(1568);
    d.ACQUNUM = f.i32(3212);
    const int32_t matrix = f.i32(2864);
    d.SIEMENSSLICES = f.i32(4004);
    if (matrix < 1) {
        // Without a matrix there is no image size to divide by.
        SHOWMESSAGE("This Siemens Magnetom Vision image states no matrix size.");
        CLEAR_DICOM_DATA(d);
        return;
    }

    // The pixels hold one image or a square mosaic of 4 to 64 images of matrix x matrix.
    int64_t side = matrix;
    // In 64 bits even the largest int32 matrix fits: its square times 2 stays below the limit.
    const int64_t imageBytes = int64_t{2} * matrix * matrix;
    const int64_t pixelBytes = size - kHeaderSize;
    if (pixelBytes % imageBytes == 0) {
        // With matrix 64 an image takes 8192 bytes, so 294912 bytes of pixels are 36 images, k is
        // 6 and side becomes 384. A count that is not such a square leaves side at matrix.
        const int64_t n = pixelBytes / imageBytes;
        for (int64_t k = 2; k <= 8; ++k)
            if (n == k * k) side = matrix * k;
    }
    d.XYZDIM[1] = d.XYZDIM[2] = static_cast<int32_t>(side);
    // Divided by the matrix of one image and not by side, or the pixels of a mosaic would come out
    // k times too small.
    d.XYZMM[2] = f.f64(3744) / matrix;
    d.XYZMM[1] = f.f64(3752) / matrix;
    if (d.XYZDIM[1] % matrix == 0) d.SIEMENSMOSAICX = std::max(1, d.XYZDIM[1] / matrix);
    if (d.XYZDIM[2] % matrix == 0) d.SIEMENSMOSAICY = std::max(1, d.XYZDIM[2] / matrix);
    const double flip = f.f64(2112);
    // Saved before the gap is added to XYZMM[3], since the description shows the thickness itself.
    const double thickness = d.XYZMM[3];
    double gap = f.f64(4136);
    // The stored gap is a fraction of the thickness: 5 with 0.2 gives a gap of 1 and a spacing of
    // 6. The two excluded values leave the spacing equal to the thickness.
    if (gap != -1.0 && gap != -19222.0) {
        gap = d.XYZMM[3] * gap;
        d.XYZMM[3] = std::fabs(d.XYZMM[3] + gap);  // the slice spacing
    }
    d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = 16;
    d.GENESISCPT = false;
    d.GENESISPACKHDR = 0;

    description = "Siemens Magnetom Vision Format\rName: " + name + "\rID: " + id + "\rInstitution: " + institution +
                  "\rStudy DD/MM/YYYY: " + std::to_string(day) + "/" + std::to_string(month) + "/" +
                  std::to_string(year) + "\rImage Hour/Min/Sec: " + std::to_string(hour) + ":" + twoDigits(minute) +
                  ":" + twoDigits(second) + "\rMagnetic Field Strength: " + formatFixed(fieldStrength, 3) +
                  "\rImage index: " + std::to_string(d.ACQUNUM) + "\rTime Repitition/Echo [TR/TE]: " +
                  formatFixed(tr, 3) + "/" + formatFixed(te, 3) + "\rFlip Angle: " + formatFixed(flip, 3) +
                  "\rSlice Thickness/Gap: " + formatFixed(thickness, 3) + "/" + formatFixed(gap, 3) +
                  "\rXYZ dim:" + dimsText(d) + "\rXY matrix:" + std::to_string(d.SIEMENSMOSAICX) + "/" +
                  std::to_string(d.SIEMENSMOSAICY) + "\rXYZ mm:" + sizesText(d);
    hdrOk = true;
    // Can still clear imageFormatOk, while hdrOk stays true because the header itself was read.
    checkImageExtent(d, fileName, imageFormatOk);
}

}  // namespace qv
