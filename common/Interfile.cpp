/*
 * Reads Interfile headers into a DICOMdata and writes new ones from it. The reader takes the text
 * line by line, matches each key against the known ones and stores its value at once, but judges
 * the voxel type after the last line, because number format and bytes per pixel may come in either
 * order. A refusal inside the loop returns early with hdrOk false, whereas a doubtful voxel type
 * keeps the header and clears imageFormatOk. The writer builds the whole text in memory first and
 * then creates the file, so its refusals over depth or an existing name leave nothing on disk.
 */
#include "common/Interfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "common/ConsoleDialogs.h"
#include "common/ForeignFormat.h"
#include "common/NumberConversion.h"
#include "common/TextHeader.h"

namespace qv {

namespace {

// The key names compared below contain these characters, as in MATRIXSIZE[1] and
// SCALINGFACTOR(MM/PIXEL)[1]; dropping one from the set would stop such keys from matching.
constexpr std::string_view kKeyPunctuation = "()+-/[]";
constexpr const char* kProgramAuthor = "QV Workstation";

// Value words are compared without their blanks: "unsigned integer" is UNSIGNEDINTEGER.
std::string compactUpper(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t') out += upperAscii(c);
    return out;
}

bool isAny(const std::string& key, std::initializer_list<std::string_view> names) {
    for (auto n : names)
        if (key == n) return true;
    return false;
}

// A data file named by a header must stay inside the header's folder.
bool confinedRelativePath(std::string_view name) {
    // An empty name is refused as well, since it would leave just the folder as the data file.
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    // Compares whole components between slashes: "sub/../x.img" is refused at its second part,
    // while "a..b/x.img" passes. The <= admits an empty last part, as after a trailing slash, for
    // which substr at the end of the view is still valid.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

void READ_INTERFILE_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                         std::string& fileName) {
    hdrOk = false;
    imageFormatOk = true;
    CLEAR_DICOM_DATA(d);
    description.clear();
    // Copied because fileName is overwritten by the data file's name, while later messages and the
    // folder lookup still need the header's own path.
    const std::string headerName = fileName;
    const FilePrefix file = readFilePrefix(headerName, kTextHeaderLimit);
    if (file.status != FileStatus::ok) {
        reportUnreadable(headerName, file.status, imageFormatOk);
        return;
    }
    if (file.short_) SHOWMESSAGE("Disk error: Unable to read full input file.");

    bool valid = false;
    bool isUnsigned = false;
    bool isFloat = false;
    LineReader lines(file.bytes);
    std::string_view line;
    while (lines.next(line)) {
        const LineKey lk = readLineKey(line, kKeyPunctuation, ";=", "INTERFILE");
        const std::string& key = lk.key;
        const std::string_view rawValue = upTo(skipBlanks(lk.rest), ";");
        const std::string text = upperAscii(rawValue);
        const std::string numberText = keepChars(upTo(lk.rest, ";"), kNumberChars);
        // Evaluated on demand, so the number conversion runs for the keys that hold a number and
        // not for text values.
        auto number = [&] { return numberOrOne(numberText); };
        auto rounded = [&] { return roundedOrOne(number(), numberText); };
        bool end = false;
        if (key == "INTERFILE") {
            // Stays true for the rest of the file, so the test of valid below in effect asks
            // whether the first line delivered was the INTERFILE key.
            valid = true;
            // Big-endian is the starting assumption; a later byte order line can switch it.
            d.LITTLE_ENDIAN_ = 0;
        } else if (key == "DATASTARTINGBLOCK") {
            const int32_t block = rounded();
            // Blocks are 2048 bytes, so block 3 starts at byte 6144. The range test comes before
            // the multiplication to keep it from overflowing, and -1 marks a block number that
            // cannot be converted.
            d.IMAGESTART = (block >= 0 && block <= INT32_MAX / 2048) ? block * 2048 : -1;
        } else if (key == "DATAOFFSETINBYTES") {
            d.IMAGESTART = rounded();
        } else if (isAny(key, {"MATRIXSIZE[1]", "MATRIXSIZE[X]"})) {
            d.XYZDIM[1] = rounded();
        } else if (isAny(key, {"MATRIXSIZE[2]", "MATRIXSIZE[Y]"})) {
            d.XYZDIM[2] = rounded();
        } else if (isAny(key, {"MATRIXSIZE[3]", "MATRIXSIZE[Z]", "NUMBEROFSLICES", "TOTALNUMBEROFIMAGES"})) {
            d.XYZDIM[3] = rounded();
        } else if (key == "IMAGEDATABYTEORDER") {
            if (text == "LITTLEENDIAN") d.LITTLE_ENDIAN_ = 1;
        } else if (key == "NUMBERFORMAT") {
            const std::string word = compactUpper(text);
            if (word == "ASCII" || word == "BIT") {
                SHOWMESSAGE("This software can not convert " + text + " data type.");
                // Earlier lines have already set hdrOk to true, so a refusal here has to take it
                // back.
                hdrOk = false;
                return;
            }
            if (word == "UNSIGNEDINTEGER") isUnsigned = true;
            if (word == "FLOAT" || word == "SHORTFLOAT" || word == "LONGFLOAT") isFloat = true;
        } else if (key == "NAMEOFDATAFILE") {
            // The name keeps its letter case: file names on this system are case-sensitive.
            std::string_view name = rawValue;
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
            if (!confinedRelativePath(name)) {
                SHOWMESSAGE("The data file " + std::string(name) + " lies outside the folder of " + headerName);
                imageFormatOk = false;
                hdrOk = false;
                return;
            }
            // The name is resolved against the header's folder, not the current directory.
            fileName = folderOf(headerName) + std::string(name);
        } else if (key == "NUMBEROFBYTESPERPIXEL") {
            const int32_t bytes = rounded();
            // Two bytes give 16 bits. The upper bound keeps absurd counts out of the
            // multiplication, and -1 stands for a count outside the range.
            d.ALLOCBITS_PER_PIXEL = (bytes >= 0 && bytes <= 1024) ? bytes * 8 : -1;
        } else if (isAny(key, {"SCALINGFACTOR(MM/PIXEL)[1]", "SCALINGFACTOR(MM/PIXEL)[X]"})) {
            d.XYZMM[1] = number();
        } else if (isAny(key, {"SCALINGFACTOR(MM/PIXEL)[2]", "SCALINGFACTOR(MM/PIXEL)[Y]"})) {
            d.XYZMM[2] = number();
        } else if (isAny(key, {"SCALINGFACTOR(MM/PIXEL)[3]", "SCALINGFACTOR(MM/PIXEL)[Z]", "SLICETHICKNESS"})) {
            d.XYZMM[3] = number();
        } else if (key == "ENDOFINTERFILE") {
            end = true;
        }
        // Without the INTERFILE key on the first line the file counts as another format, and the
        // return is silent.
        if (!valid) {
            description.clear();
            hdrOk = false;
            return;
        }
        // Appended before the test of end, so the closing line is part of the description too.
        if (!line.empty()) appendLine(description, line);
        hdrOk = true;
        if (end) break;
    }

    // Copied after the loop, when the last bytes-per-pixel line has had its effect.
    d.STOREDBITS_PER_PIXEL = d.ALLOCBITS_PER_PIXEL;
    imageFormatOk = true;
    // Integer voxels that may display wrongly clear imageFormatOk: unsigned 16-bit ones here, and
    // those wider than 16 bits below, such as 4 bytes per pixel giving 32. Float voxels skip both
    // tests whatever their width.
    if (!isFloat && isUnsigned && d.STOREDBITS_PER_PIXEL == 16) {
        SHOWMESSAGE(
            "Warning: this Interfile image uses UNSIGNED 16-bit data [values 0..65535]. Analyze specifies SIGNED "
            "16-bit data [-32768..32767]. Some images may not transfer well. [Future versions of Vistrel should fix "
            "this].");
        imageFormatOk = false;
    } else if (!isFloat && d.STOREDBITS_PER_PIXEL > 16) {
        const std::string bits = std::to_string(d.STOREDBITS_PER_PIXEL);
        SHOWMESSAGE("WARNING: The image " + fileName + " is a " + bits +
                    "-bit integer data type. This software may display this as SIGNED data. Bits per voxel: " + bits);
        imageFormatOk = false;
    } else if (isFloat) {
        d.FLOAT = true;
    }
    // Skipped once the type is rejected, so one warning is not followed by a second about the
    // size.
    if (imageFormatOk) checkImageExtent(d, fileName, imageFormatOk);
}

bool WRITE_INTERFILE_HDR(const std::string& hdrName, const std::string& imgName, const DICOMdata& d) {
    const int bits = d.ALLOCBITS_PER_PIXEL;
    // The number format line further down knows two cases, unsigned for 8 bits and signed for 16,
    // so other depths have to stop here.
    if (bits != 8 && bits != 16) {
        SHOWMESSAGE("Can only create Interfile headers for 8 or 16 bit images.");
        return false;
    }
    const std::string exists =
        "The file " + hdrName + " already exists. Unable to create Interfile format header.";
    if (regularFileSize(hdrName) >= 0) {
        SHOWMESSAGE(exists);
        return false;
    }
    // Just the last path component is written. The reader looks for the data file in the header's
    // folder, so header and voxel file belong in the same one.
    const std::size_t slash = imgName.rfind('/');
    const std::string imgFile = slash == std::string::npos ? imgName : imgName.substr(slash + 1);
    // Fixed notation with a period whatever the user's locale: 0.9375 becomes 0.9375000.
    auto mm = [](double v) { return formatFixed(v, 7); };
    std::string text;
    auto line = [&](const std::string& s) { text += s + "\n"; };
    // Has to stay first, because the reader gives up on a file whose first line is another key.
    line("!INTERFILE :=");
    line("!imaging modality:=nucmed");
    line("!originating system:=MS-DOS");
    line("!version of keys:=3.3");
    line("conversion program:=Pelvane");
    line(std::string("program author:=") + kProgramAuthor);
    line("!GENERAL DATA:=");
    line("!data offset in bytes:=" + std::to_string(d.IMAGESTART));
    line("!name of data file:=" + imgFile);
    line("data compression:=none");
    line("data encode:=none");
    line("!GENERAL IMAGE DATA :=");
    line(d.LITTLE_ENDIAN_ == 1 ? "imagedata byte order := LITTLEENDIAN" : "imagedata byte order := BIGENDIAN");
    line("!matrix size [1] :=" + std::to_string(d.XYZDIM[1]));
    line("!matrix size [2] :=" + std::to_string(d.XYZDIM[2]));
    line("!matrix size [3] :=" + std::to_string(d.XYZDIM[3]));
    line(bits == 8 ? "!number format := unsigned integer" : "!number format := signed integer");
    line(bits == 8 ? "!number of bytes per pixel := 1" : "!number of bytes per pixel := 2");
    line("scaling factor (mm/pixel) [1] :=" + mm(d.XYZMM[1]));
    line("scaling factor (mm/pixel) [2] :=" + mm(d.XYZMM[2]));
    line("scaling factor (mm/pixel) [3] :=" + mm(d.XYZMM[3]));
    // Repeats matrix size [3], as the next line repeats scaling factor [3]. The reader accepts
    // both spellings and the later line wins, so each pair must carry the same value.
    line("!number of slices :=" + std::to_string(d.XYZDIM[3]));
    line("slice thickness := " + mm(d.XYZMM[3]));
    line("!END OF INTERFILE:=");

    // Created exclusively, so a file that appears meanwhile is not replaced either.
    const int fd = ::open(hdrName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        // errno is read straight after open, before another call can change it.
        SHOWMESSAGE(errno == EEXIST ? exists : "Unable to create the file " + hdrName);
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A write may take just part of the text, hence the loop; a failure ends it and shows up
        // as done being short of the text's size.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // close stands first in the condition so that the descriptor is released even after a failed
    // write.
    const bool ok = ::close(fd) == 0 && done == text.size();
    if (!ok) {
        ::unlink(hdrName.c_str());  // our own partial file, never a user's
        SHOWMESSAGE("Unable to write the file " + hdrName);
    }
    return ok;
}

}  // namespace qv
