/*
 * Reads the header of a Bio-Rad stack into d, then walks the notes behind the voxels for the size
 * along each axis. A file that cannot be opened or is too short returns before description is
 * written. Otherwise description is built from d even if the header was not recognised, and the
 * image extent is checked only when hdrOk is set.
 */
#include "common/BioRadReader.h"

#include "common/BoundedFile.h"
#include "common/ForeignFormat.h"
#include "common/NumberConversion.h"
#include "common/TextHeader.h"

namespace qv {

namespace {

constexpr int64_t kHeaderSize = 76;
constexpr int64_t kNoteSize = 96;

// The text between the third and the fourth blank (or the end).
std::string_view fourthWord(std::string_view text) {
    // In "AXIS_2 001 0.0 0.25 microns" the third blank precedes "0.25", which is returned. Two
    // blanks in a row enclose an empty word.
    std::size_t at = 0;
    for (int blank = 0; blank < 3; ++blank) {
        at = text.find(' ', at);
        if (at == std::string_view::npos) return {};
        ++at;
    }
    // Without a fourth blank the count becomes huge, and substr cuts it at the end of the text.
    return text.substr(at, text.find(' ', at) - at);
}

}  // namespace

void READ_BIORAD_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                      const std::string& fileName) {
    imageFormatOk = true;
    hdrOk = false;
    BoundedFile file;
    if (!openForeignFile(file, fileName, imageFormatOk, &d)) return;
    const auto size = static_cast<int64_t>(file.size());
    // At least one byte must follow the header.
    if (size < kHeaderSize + 1) return;
    FieldReader f{file, true};
    if (f.u16(54) == 12345) {
        d.LITTLE_ENDIAN_ = 1;
        d.XYZDIM[1] = f.u16(0);
        d.XYZDIM[2] = f.u16(2);
        d.XYZDIM[3] = f.u16(4);
        const int64_t voxelBytes = f.u16(14) == 1 ? 1 : 2;
        d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = static_cast<int32_t>(voxelBytes * 8);
        d.IMAGESTART = static_cast<int32_t>(kHeaderSize);
        int32_t more = f.i32(10);
        // Three 16-bit dimensions: the product fits in 64 bits.
        int64_t note = kHeaderSize + int64_t{d.XYZDIM[1]} * d.XYZDIM[2] * d.XYZDIM[3] * voxelBytes;
        // A 512 x 512 x 10 stack of 8-bit voxels has its first note at 76 + 2621440 = 2621516. The
        // walk ends when the last value read into more is not positive or a whole note no longer
        // fits.
        while (more > 0 && note + kNoteSize <= size) {
            more = f.i32(note + 2);
            const std::string text = f.raw(note + 16, 80);
            std::size_t printable = 0;
            while (printable < text.size() && text[printable] >= 32 && text[printable] <= 126) ++printable;
            const std::string_view run = std::string_view(text).substr(0, printable);
            // The key takes six characters, so a shorter run cannot carry a value.
            if (run.size() > 6) {
                const std::string key = upperAscii(run.substr(0, 6));
                const std::string_view value = fourthWord(run);
                const int slot = key == "AXIS_2" ? 1 : key == "AXIS_3" ? 2 : key == "AXIS_4" ? 3 : 0;
                // A value that is no number leaves the size as it was.
                if (slot > 0 && !value.empty())
                    if (auto v = parseDouble(value)) d.XYZMM[slot] = *v;
            }
            note += kNoteSize;
        }
        hdrOk = true;
    }
    description = "BioRad image\rXYZ dim:" + dimsText(d) + "\rXYZ size [mm or micron]:" + sizesText(d) +
                  "\rBits per sample/Samples per pixel: " + std::to_string(d.ALLOCBITS_PER_PIXEL) + "/" +
                  std::to_string(d.SAMPLESPERPIXEL) + "\rData offset:" + std::to_string(d.IMAGESTART);
    if (hdrOk) checkImageExtent(d, fileName, imageFormatOk);
}

}  // namespace qv
