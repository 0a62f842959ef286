#include "common/VistaReader.h"

#include <cstdint>

#include "common/ConsoleDialogs.h"
#include "common/ForeignFormat.h"
#include "common/NumberConversion.h"
#include "common/TextHeader.h"

namespace qv {

namespace {

constexpr std::size_t kVistaMinimumSize = 160;

bool inSet(char c, std::string_view punctuation) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           punctuation.find(c) != std::string_view::npos;
}

struct Item {
    std::string name;
    std::string value;
};

// The next item of the header: a name up to ":", CR or LF and, after a ":", a value up to the
// next ":", CR or LF; the character that ended the item is skipped. Never passes `end`.
Item readItem(std::string_view text, std::size_t end, std::size_t& pos) {
    Item item;
    auto isStop = [](char c) { return c == ':' || c == '\r' || c == '\n'; };
    while (pos < end && !isStop(text[pos])) {
        if (inSet(text[pos], "+-._}")) item.name += upperAscii(text[pos]);
        ++pos;
    }
    if (pos < end && text[pos] == ':') {
        ++pos;
        while (pos < end && !isStop(text[pos])) {
            if (inSet(text[pos], "+-.")) item.value += upperAscii(text[pos]);
            ++pos;
        }
    }
    if (pos < end) ++pos;
    return item;
}

}  // namespace

void READ_VISTA_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                     const std::string& fileName) {
    hdrOk = false;
    imageFormatOk = true;
    CLEAR_DICOM_DATA(d);
    description.clear();
    const FilePrefix file = readFilePrefix(fileName, kTextHeaderLimit);
    if (file.status != FileStatus::ok) {
        reportUnreadable(fileName, file.status, imageFormatOk);
        return;
    }
    if (file.size < static_cast<int64_t>(kVistaMinimumSize)) return;
    if (file.short_) SHOWMESSAGE("Disk error: Unable to read full input file.");
    const std::string_view text = file.bytes;
    if (text.substr(0, 6) != "V-data") return;

    // The header ends with LF FF LF; its length is the offset of the first data byte. A file
    // without that end is not a Vista image: its "header" would run into the voxels.
    const std::size_t mark = text.find("\n\f\n");
    if (mark == std::string_view::npos) {
        SHOWMESSAGE("Unable to find the end of the Vista header.");
        return;
    }
    const std::size_t headerLength = mark + 3;
    d.IMAGESTART = 0;
    d.LITTLE_ENDIAN_ = 1;
    d.XYZDIM[1] = 1;
    hdrOk = true;

    auto rounded = [](const std::string& value) { return roundedOrOne(numberOrOne(value), value); };
    std::size_t pos = 0;
    while (pos + 2 < headerLength) {
        const Item item = readItem(text, headerLength, pos);
        if (item.name == "NCOLUMNS") d.XYZDIM[1] = rounded(item.value);
        else if (item.name == "NROWS") d.XYZDIM[2] = rounded(item.value);
        else if (item.name == "NBANDS") d.XYZDIM[3] = rounded(item.value);
        else if (item.name == "DATA") d.IMAGESTART = rounded(item.value);
        else if (item.name == "COLOR_INTERP" && item.value == "RGB") d.SAMPLESPERPIXEL = 3;
        else if (item.name == "REPN") {
            const std::string& r = item.value;
            d.FLOAT = r == "DOUBLE" || r == "FLOAT";
            d.ALLOCBITS_PER_PIXEL = r == "BIT" ? 1 : r == "DOUBLE" ? 64 : (r == "FLOAT" || r == "LONG") ? 32
                                  : r == "SHORT" ? 16 : 8;
        }
        // The closing brace of the first object whose column count was read.
        if (item.name == "}" && d.XYZDIM[1] != 1) break;
    }
    if (d.SAMPLESPERPIXEL == 3) {
        d.XYZDIM[3] /= 3;
        d.PLANARCONFIG = 1;
    }
    const int64_t start = static_cast<int64_t>(d.IMAGESTART) + static_cast<int64_t>(headerLength);
    d.IMAGESTART = (d.IMAGESTART >= 0 && start <= INT32_MAX) ? static_cast<int32_t>(start) : -1;
    d.STOREDBITS_PER_PIXEL = d.ALLOCBITS_PER_PIXEL;
    imageFormatOk = true;
    description = "VISTA Format\rXYZ dim: " + std::to_string(d.XYZDIM[1]) + "/" + std::to_string(d.XYZDIM[2]) +
                  "/" + std::to_string(d.XYZDIM[3]) + "\rVolumes: " + std::to_string(d.XYZDIM[4]) +
                  "\rImage offset: " + std::to_string(d.IMAGESTART) + "\rXYZ mm: " + formatFixed(d.XYZMM[1], 3) +
                  "/" + formatFixed(d.XYZMM[2], 3) + "/" + formatFixed(d.XYZMM[3], 3);
    checkImageExtent(d, fileName, imageFormatOk);
}

}  // namespace qv
