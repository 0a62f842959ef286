#include "common/VffReader.h"

#include "common/ConsoleDialogs.h"
#include "common/ForeignFormat.h"
#include "common/NumberConversion.h"
#include "common/TextHeader.h"

namespace qv {

namespace {

// The header must end within this many bytes.
constexpr std::size_t kVffHeaderLimit = 2047;

// Up to `n` items into out[0..n-1]. An item collects + - . 0-9 E e after its leading blanks
// up to a blank, a ";" or the line end; an empty item changes nothing; the first item that is
// not a number is reported and ends the list.
void readValues(std::string_view value, double* out, int n) {
    std::size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        while (pos < value.size() && value[pos] == ' ') ++pos;
        std::string item;
        while (pos < value.size() && value[pos] != ';' && value[pos] != ' ') {
            if (kNumberChars.find(value[pos]) != std::string_view::npos) item += value[pos];
            ++pos;
        }
        if (!item.empty()) {
            const auto v = parseDouble(item);
            if (!v) {
                SHOWMESSAGE("Unable to convert the string " + item + " to a number");
                return;
            }
            out[i] = *v;
        }
        if (pos < value.size() && value[pos] == ';') return;
    }
}

}  // namespace

void READ_VFF_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                   const std::string& fileName) {
    hdrOk = false;
    imageFormatOk = true;
    CLEAR_DICOM_DATA(d);
    d.LITTLE_ENDIAN_ = 0;
    description.clear();
    const FilePrefix file = readFilePrefix(fileName, kVffHeaderLimit);
    if (file.status != FileStatus::ok) {
        reportUnreadable(fileName, file.status, imageFormatOk);
        return;
    }
    if (file.short_) SHOWMESSAGE("Disk error: Unable to read full input file.");

    const std::string_view bytes = file.bytes;
    const std::size_t formFeed = bytes.find('\f');
    if (formFeed == std::string_view::npos || formFeed < 10 || bytes.size() - formFeed - 1 < 2) return;
    appendLine(description, "Sun VFF Volume File Format");
    d.IMAGESTART = static_cast<int32_t>(formFeed + 2);

    double bits[1] = {8};
    double size[3] = {1, 1, 1};
    double aspect[3] = {1, 1, 1};
    LineReader in(bytes.substr(0, formFeed));
    std::string_view line;
    bool first = true;
    while (in.next(line)) {
        const LineKey lk = readLineKey(line, "()+-/[]", ";=", "NCAA");
        if (first && lk.key != "NCAA") return;
        first = false;
        if (lk.key == "BITS") readValues(lk.rest, bits, 1);
        if (lk.key == "SIZE") readValues(lk.rest, size, 3);
        if (lk.key == "ASPECT") readValues(lk.rest, aspect, 3);
        if (!line.empty()) appendLine(description, line);
    }
    if (first) return;  // no first line at all

    d.ALLOCBITS_PER_PIXEL = roundedOrOne(bits[0], formatFixed(bits[0], 3));
    for (int i = 0; i < 3; ++i) {
        d.XYZDIM[i + 1] = roundedOrOne(size[i], formatFixed(size[i], 3));
        d.XYZMM[i + 1] = aspect[i];
    }
    d.STOREDBITS_PER_PIXEL = d.ALLOCBITS_PER_PIXEL;
    hdrOk = true;
    imageFormatOk = true;
    checkImageExtent(d, fileName, imageFormatOk);
}

}  // namespace qv
