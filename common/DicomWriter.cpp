#include "common/DicomWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/AtomicFileWrite.h"
#include "common/ByteOrder.h"
#include "common/ConsoleDialogs.h"
#include "common/DicomUids.h"
#include "common/NumberConversion.h"

namespace qv {

namespace {

constexpr size_t kMaxUidLength = 64;
constexpr size_t kMaxDecimalStringLength = 16;

std::string charsText(double value, std::chars_format format, int precision) {
    char buf[64];  // scientific and general forms only: never wider than about 25
    auto res = std::to_chars(buf, buf + sizeof buf, value, format, precision);
    if (res.ec != std::errc()) return {};
    return std::string(buf, res.ptr);
}

// A UID as a record may hold it after reading: its pad (a NUL or a blank, which older readings
// turned into a ".") and any "." that would end it taken off.
std::string withoutUidPadding(std::string uid) {
    while (!uid.empty() && (uid.back() == '\0' || uid.back() == ' ' || uid.back() == '.')) uid.pop_back();
    return uid;
}

bool allDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The header under construction. Any refusal is kept, and the first one wins.
class HeaderWriter {
public:
    explicit HeaderWriter(bool explicitVr) : explicitVr_(explicitVr) {}

    std::vector<uint8_t>& bytes() { return bytes_; }
    const std::string& refusal() const { return refusal_; }
    void refuse(std::string why) {
        if (refusal_.empty()) refusal_ = std::move(why);
    }

    // A group opens with its length element, filled in when the group closes with the
    // number of bytes that follow that 12-byte element.
    void openGroup(uint16_t group) {
        groupLengthAt_ = bytes_.size();
        writeUL(group, 0x0000, 0);
    }
    void closeGroup() {
        uint32_t length = static_cast<uint32_t>(bytes_.size() - groupLengthAt_ - 12);
        storeLE<uint32_t>(bytes_.data() + groupLengthAt_ + 8, length);
    }

    // Texts of odd length get one byte: NUL for UIDs, a blank for every other VR. An empty
    // text leaves the element out; an empty Type 2 text writes it with no value.
    void writeText(uint16_t group, uint16_t element, const char vr[3], std::string value, bool type2 = false) {
        bool isUid = std::strcmp(vr, "UI") == 0;
        if (isUid) value = withoutUidPadding(std::move(value));
        if (value.empty() && !type2) return;
        if (isUid && value.size() > kMaxUidLength) {
            refuse("UID " + tagText(group, element) + " is longer than 64 characters");
            return;
        }
        for (char c : value) nonAscii_ = nonAscii_ || static_cast<unsigned char>(c) > 0x7F;
        if (value.size() % 2 != 0) value.push_back(isUid ? '\0' : ' ');
        writeElement(group, element, vr, reinterpret_cast<const uint8_t*>(value.data()), value.size(), type2);
    }
    bool wroteNonAscii() const { return nonAscii_; }

    // A 16-bit value takes the field's low 16 bits, so a negative value is its two's
    // complement, which is what readers of signed pixel data (Pixel Representation 1) expect.
    void writeUS(uint16_t group, uint16_t element, int32_t value, const char vr[3] = "US") {
        uint8_t v[2];
        storeLE<uint16_t>(v, static_cast<uint16_t>(value & 0xFFFF));
        writeElement(group, element, vr, v, 2);
    }
    void writeUL(uint16_t group, uint16_t element, uint32_t value) {
        uint8_t v[4];
        storeLE<uint32_t>(v, value);
        writeElement(group, element, "UL", v, 4);
    }
    void writeOB(uint16_t group, uint16_t element, const uint8_t* value, size_t length) {
        writeElement(group, element, "OB", value, length);
    }

    // Decimal strings: the given number of decimals, fewer when the text would exceed the 16
    // characters DS allows, and the exponent form for magnitudes beyond that.
    void writeDS(uint16_t group, uint16_t element, std::initializer_list<double> values, int decimals) {
        std::string text;
        for (double v : values) {
            std::string one = decimalString(v, decimals);
            if (one.empty()) {
                refuse("value " + tagText(group, element) + " is not a number a decimal string can hold");
                return;
            }
            if (!text.empty()) text += '\\';
            text += one;
        }
        writeText(group, element, "DS", text);
    }
    void writeDSGeneral(uint16_t group, uint16_t element, double value) {
        if (!std::isfinite(value)) {
            refuse("value " + tagText(group, element) + " is not a number a decimal string can hold");
            return;
        }
        writeText(group, element, "DS", dicomGeneralText(value));
    }

    // The pixel data element: tag, VR and length only; the pixel bytes follow the header.
    void writePixelElementHeader(const char vr[3], uint32_t length) {
        appendTag(0x7FE0, 0x0010);
        if (explicitVr_) {
            bytes_.push_back(static_cast<uint8_t>(vr[0]));
            bytes_.push_back(static_cast<uint8_t>(vr[1]));
            append(0, 2);
        }
        append(length, 4);
    }

private:
    static std::string tagText(uint16_t group, uint16_t element) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "(%04X,%04X)", group, element);
        return buf;
    }

    static std::string decimalString(double v, int decimals) {
        if (!std::isfinite(v)) return {};
        for (int d = decimals; d >= 0; --d) {
            std::string s = dicomFixedText(v, d);
            if (s.size() <= kMaxDecimalStringLength) return s;
        }
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        if (res.ec == std::errc() && res.ptr - buf <= static_cast<long>(kMaxDecimalStringLength)) {
            return std::string(buf, res.ptr);
        }
        for (int p = 10; p >= 0; --p) {
            std::string s = charsText(v, std::chars_format::scientific, p);
            if (!s.empty() && s.size() <= kMaxDecimalStringLength) return s;
        }
        return {};
    }

    void append(uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void appendTag(uint16_t group, uint16_t element) {
        append(group, 2);
        append(element, 2);
    }

    void writeElement(uint16_t group, uint16_t element, const char vr[3], const uint8_t* value, size_t length,
                      bool emptyKept = false) {
        if (length == 0 && !emptyKept) return;
        static constexpr const char* kShortLengthVrs[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS", "LO",
                                                          "LT", "PN", "SH", "SL", "SS", "ST", "TM", "UI", "UL", "US"};
        bool shortLength = false;
        for (const char* s : kShortLengthVrs) shortLength = shortLength || std::strcmp(s, vr) == 0;
        if (length > (shortLength && explicitVr_ ? 0xFFFFu : 0xFFFFFFFEu)) {
            refuse("value " + tagText(group, element) + " is too long for its length field");
            return;
        }
        appendTag(group, element);
        if (explicitVr_) {
            bytes_.push_back(static_cast<uint8_t>(vr[0]));
            bytes_.push_back(static_cast<uint8_t>(vr[1]));
            if (shortLength) {
                append(static_cast<uint32_t>(length), 2);
            } else {
                append(0, 2);
                append(static_cast<uint32_t>(length), 4);
            }
        } else {
            append(static_cast<uint32_t>(length), 4);
        }
        bytes_.insert(bytes_.end(), value, value + length);
    }

    bool explicitVr_;
    std::vector<uint8_t> bytes_;
    size_t groupLengthAt_ = 0;
    std::string refusal_;
    bool nonAscii_ = false;
};

// The three acquisition conditions round to the nearest integer with halves to even, so
// 0.5 counts as 0.
bool roundsToNonZero(float v) { return std::nearbyint(v) != 0.0f; }

constexpr std::string_view kCtImageStorage = "1.2.840.10008.5.1.4.1.1.2";

// The elements of the header. `utf8`: the texts are UTF-8 and the header says so.
void writeHeader(HeaderWriter& w, const DICOMdata& d, bool dicom3, bool utf8) {
    const std::string sopInstance = d.SOPUID + std::to_string(d.IMAGENUM);
    const bool ctImage = withoutUidPadding(d.MEDIAUID) == kCtImageStorage;
    // Type 2 elements are written, empty when unknown; Type 3 ones only with a value.
    constexpr bool type2 = true;

    if (dicom3) {
        w.bytes().assign(128, 0);
        for (char c : std::string_view("DICM")) w.bytes().push_back(static_cast<uint8_t>(c));
        w.openGroup(0x0002);
        const uint8_t version[2] = {0x00, 0x01};
        w.writeOB(0x0002, 0x0001, version, 2);
        w.writeText(0x0002, 0x0002, "UI", d.MEDIAUID);
        w.writeText(0x0002, 0x0003, "UI", sopInstance);
        // Every element below is little-endian, so that is the transfer syntax to name,
        // whatever byte order the record gives for its source's pixels.
        w.writeText(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1");
        w.writeText(0x0002, 0x0012, "UI", std::string(IMPLEMENTATIONCLASSUID));
        w.closeGroup();
    }

    w.openGroup(0x0008);
    if (utf8) w.writeText(0x0008, 0x0005, "CS", "ISO_IR 192");
    w.writeText(0x0008, 0x0008, "CS", d.IMAGETYPE);
    if (!dicom3) w.writeText(0x0008, 0x0010, "LO", "ACR-NEMA 2.0");
    w.writeText(0x0008, 0x0016, "UI", d.MEDIAUID);
    w.writeText(0x0008, 0x0018, "UI", sopInstance);
    w.writeText(0x0008, 0x0020, "DA", d.STUDYDATE, type2);
    const std::string& contentDate = d.contentDate.empty() ? d.STUDYDATE : d.contentDate;
    for (uint16_t element : {0x0021, 0x0022, 0x0023}) w.writeText(0x0008, element, "DA", contentDate);
    // Times as DICOM writes them, HHMMSS.FFFFFF, whatever form the record holds; a time that is
    // none (a study time of 12:45:67) is unknown.
    w.writeText(0x0008, 0x0030, "TM", dicomTimeText(d.STUDYTIME), type2);
    w.writeText(0x0008, 0x0031, "TM", dicomTimeText(d.ACQTIME));
    w.writeText(0x0008, 0x0032, "TM", dicomTimeText(d.ACQTIME));
    w.writeText(0x0008, 0x0033, "TM", dicomTimeText(d.IMGTIME));
    w.writeText(0x0008, 0x0050, "SH", d.ACCESSION, type2);
    w.writeText(0x0008, 0x0060, "CS", d.MODALITY);
    w.writeText(0x0008, 0x0064, "CS", d.conversionType);
    w.writeText(0x0008, 0x0070, "LO", "MARVOLT");
    // Institution name and address (0008,0080), (0008,0081): nothing supplies them.
    w.writeText(0x0008, 0x0090, "PN", d.REFERRINGPHYSICIAN, type2);
    w.writeText(0x0008, 0x1030, "LO", d.STUDDESCRIPT);
    w.writeText(0x0008, 0x103E, "LO", d.SERIENAME);
    w.writeText(0x0008, 0x1090, "LO", "QUOVERA");
    w.closeGroup();

    w.openGroup(0x0010);
    w.writeText(0x0010, 0x0010, "PN", d.PATIENTNAME.empty() ? "NO NAME" : d.PATIENTNAME);
    w.writeText(0x0010, 0x0020, "LO", d.PATIENTID.empty() ? "NO ID" : d.PATIENTID);
    w.writeText(0x0010, 0x0030, "DA", d.PATBIRTHDAY, type2);
    w.writeText(0x0010, 0x0040, "CS", d.PATSEX, type2);
    w.closeGroup();

    w.openGroup(0x0018);
    w.writeText(0x0018, 0x0023, "CS", "2D");
    w.writeDS(0x0018, 0x0050, {d.XYZMM[3]}, 6);
    // A CT image states its kVp, if only as unknown.
    if (roundsToNonZero(d.KV))
        w.writeDS(0x0018, 0x0060, {d.KV}, 6);
    else if (ctImage)
        w.writeText(0x0018, 0x0060, "DS", "", type2);
    if (roundsToNonZero(d.TR)) {
        w.writeDS(0x0018, 0x0080, {d.TR}, 6);
        w.writeDS(0x0018, 0x0081, {d.TE}, 6);
        w.writeDS(0x0018, 0x0082, {d.TI}, 6);
    }
    w.writeDS(0x0018, 0x0088, {static_cast<double>(d.SPACING) + d.XYZMM[3]}, 6);
    w.writeText(0x0018, 0x1030, "LO", d.SERIENAME);
    w.writeDS(0x0018, 0x1100, {d.XYZDIM[1] * d.XYZMM[1]}, 6);
    if (roundsToNonZero(d.MA)) w.writeText(0x0018, 0x1151, "IS", dicomFixedText(d.MA, 0));
    w.writeText(0x0018, 0x5100, "CS", "HFS");
    w.closeGroup();

    w.openGroup(0x0020);
    w.writeText(0x0020, 0x000D, "UI", d.STUDYTAG);
    w.writeText(0x0020, 0x000E, "UI", d.SERIETAG);
    w.writeText(0x0020, 0x0010, "SH", d.STUDYID, type2);
    w.writeText(0x0020, 0x0011, "IS", std::to_string(d.SERIESNUM));
    w.writeText(0x0020, 0x0012, "IS", "1");
    w.writeText(0x0020, 0x0013, "IS", std::to_string(d.IMAGENUM));
    w.writeText(0x0020, 0x0020, "CS", d.CTPATIENTORIENT, type2);
    w.writeDS(0x0020, 0x0032, {d.XYZLOC[1], d.XYZLOC[2], d.XYZLOC[3]}, 6);
    w.writeDS(0x0020, 0x0037, {d.XYZXYZ[1], d.XYZXYZ[2], d.XYZXYZ[3], d.XYZXYZ[4], d.XYZXYZ[5], d.XYZXYZ[6]}, 6);
    w.writeText(0x0020, 0x0052, "UI", d.FRAMEOFREF);
    // Position Reference Indicator: nothing tells it.
    w.writeText(0x0020, 0x1040, "LO", "", type2);
    w.writeDS(0x0020, 0x1041, {d.LOCATION}, 6);
    w.closeGroup();

    const bool rgb = d.SAMPLESPERPIXEL == 3;
    w.openGroup(0x0028);
    w.writeUS(0x0028, 0x0002, d.SAMPLESPERPIXEL);
    w.writeText(0x0028, 0x0004, "CS", rgb ? "RGB" : "MONOCHROME2");
    if (rgb) w.writeUS(0x0028, 0x0006, d.PLANARCONFIG);
    w.writeText(0x0028, 0x0008, "IS", std::to_string(d.FRAMES));
    w.writeUS(0x0028, 0x0010, d.XYZDIM[2]);
    w.writeUS(0x0028, 0x0011, d.XYZDIM[1]);
    w.writeDS(0x0028, 0x0030, {d.XYZMM[2], d.XYZMM[1]}, 6);  // row spacing first
    w.writeUS(0x0028, 0x0100, d.ALLOCBITS_PER_PIXEL);
    w.writeUS(0x0028, 0x0101, d.STOREDBITS_PER_PIXEL);
    // The pixels are always written little-endian, so the high bit is that of little-endian
    // data whatever the record's byte order.
    w.writeUS(0x0028, 0x0102, d.STOREDBITS_PER_PIXEL - 1);
    const int pixelRepresentation = rgb ? 0 : 1;
    w.writeUS(0x0028, 0x0103, pixelRepresentation);
    // The smallest and largest pixel values take the pixels' own sign, so that a reader going
    // by the VR sees -1024, not 64512.
    const char* extremeVr = pixelRepresentation == 1 ? "SS" : "US";
    w.writeUS(0x0028, 0x0106, d.MININTENSITY, extremeVr);
    w.writeUS(0x0028, 0x0107, d.MAXINTENSITY, extremeVr);
    // Colour pixels are shown as they are: no window and no rescale, which DICOM allows on
    // grey pixels only.
    if (!rgb) {
        // A width of 0 is the record's "no window given", and no valid width.
        if (d.WINDOWWIDTH >= 1) {
            w.writeDS(0x0028, 0x1050, {static_cast<double>(d.WINDOWCENTER)}, 1);
            w.writeDS(0x0028, 0x1051, {static_cast<double>(d.WINDOWWIDTH)}, 1);
        }
        w.writeDS(0x0028, 0x1052, {d.INTENINTERCEPT}, 3);
        w.writeDSGeneral(0x0028, 0x1053, d.INTENSCALE);
        w.writeText(0x0028, 0x1054, "LO", d.rescaleType);
    }
    w.closeGroup();

    if (d.IMAGESZ < 0) w.refuse("the image size " + std::to_string(d.IMAGESZ) + " is negative");
    const uint32_t pixelLength = static_cast<uint32_t>(std::max(d.IMAGESZ, 0));
    // Group 7FE0 counts the pixel element's own header and the pixel bytes still to come.
    w.writeUL(0x7FE0, 0x0000, pixelLength + (dicom3 ? 12u : 8u));
    // Words for anything wider than a byte: 12 of 16 bits stored are still 16-bit words.
    w.writePixelElementHeader(d.ALLOCBITS_PER_PIXEL > 8 ? "OW" : "OB", pixelLength);
}

}  // namespace

std::string dicomFixedText(double value, int decimals) {
    std::string s = formatFixed(value, decimals);
    // A value that rounds to zero is "0.000000", never "-0.000000".
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
    return s;
}

std::string dicomTimeText(std::string_view time) {
    while (!time.empty() && (time.front() == ' ' || time.front() == '\0')) time.remove_prefix(1);
    while (!time.empty() && (time.back() == ' ' || time.back() == '\0')) time.remove_suffix(1);
    std::string t(time);
    // The old "hh:mm:ss" form loses its colons; a colon after the seconds is the reader's form
    // of the fraction's dot.
    if (t.size() >= 5 && t[2] == ':') {
        t.erase(2, 1);
        if (t.size() >= 7 && t[4] == ':') t.erase(4, 1);
    }
    if (t.size() > 6 && t[6] == ':') t[6] = '.';
    const size_t dot = t.find('.');
    const std::string_view whole = std::string_view(t).substr(0, dot);
    const bool wholeOk = allDigits(whole) && (whole.size() == 2 || whole.size() == 4 || whole.size() == 6);
    bool fractionOk = dot == std::string::npos;
    if (!fractionOk) {
        const std::string_view fraction = std::string_view(t).substr(dot + 1);
        fractionOk = whole.size() == 6 && !fraction.empty() && fraction.size() <= 6 && allDigits(fraction);
    }
    if (!wholeOk || !fractionOk) return {};
    auto field = [&](size_t at) { return whole.size() > at ? (whole[at] - '0') * 10 + (whole[at + 1] - '0') : 0; };
    // Seconds go to 60 for a leap second.
    if (field(0) > 23 || field(2) > 59 || field(4) > 60) return {};
    return t;
}

std::string dicomGeneralText(double value) {
    std::string s = charsText(value, std::chars_format::general, 8);
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
    return s;
}

DicomHeaderBytes buildDicomHeader(const DICOMdata& d, bool dicom3) {
    HeaderWriter w(dicom3);
    writeHeader(w, d, dicom3, false);
    // A text beyond ASCII (the reader gives every text as UTF-8) needs the character set named.
    if (w.refusal().empty() && w.wroteNonAscii()) {
        w = HeaderWriter(dicom3);
        writeHeader(w, d, dicom3, true);
    }
    DicomHeaderBytes result;
    if (!w.refusal().empty()) {
        result.refusal = w.refusal();
        return result;
    }
    result.bytes = std::move(w.bytes());
    return result;
}

bool WRITE_DICOM(const std::string& LFILENAME, const DICOMdata& LINPUTDICOMDATA, int32_t& LSZ, bool LDICOM3,
                 std::span<const uint8_t> pixels) {
    LSZ = 0;
    auto fail = [&](const std::string& why) {
        SHOWMESSAGE("Unable to write DICOM file " + LFILENAME + ": " + why);
        return false;
    };
    DicomHeaderBytes header = buildDicomHeader(LINPUTDICOMDATA, LDICOM3);
    if (!header.refusal.empty()) return fail(header.refusal);
    if (!pixels.empty() && pixels.size() != static_cast<size_t>(LINPUTDICOMDATA.IMAGESZ)) {
        return fail("the image holds " + std::to_string(pixels.size()) + " pixel bytes, the header announces " +
                    std::to_string(LINPUTDICOMDATA.IMAGESZ));
    }
    if (!LFILENAME.empty()) {
        std::string error = writeFileAtomically(LFILENAME, {std::span<const uint8_t>(header.bytes), pixels});
        if (!error.empty()) return fail(error);
    }
    LSZ = static_cast<int32_t>(header.bytes.size());
    return true;
}

}  // namespace qv
