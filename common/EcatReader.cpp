/*
 * Turns an ECAT 6 or ECAT 7 file into a DICOMdata record plus a list of byte offsets, one per
 * slice. The main header block settles the variant, byte order and file type; the directory chain
 * then leads to one subheader per matrix, whose dimensions say how many slices follow it. The
 * offsets gather in one vector, and their spacing decides at the end whether one start offset
 * describes the image or the offset tables are needed. Once the file is open and readable, every
 * exit passes through finish(), which sets the record's counts from what was gathered so far.
 */
#include "common/EcatReader.h"

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "common/BoundedFile.h"
#include "common/ByteOrder.h"
#include "common/ConsoleDialogs.h"
#include "common/NumberConversion.h"
#include "common/TextHeader.h"

namespace qv {

namespace {

constexpr uint64_t kBlock = 512;
// Upper bound on slices over all matrices together; reaching it with more to come clears hdrOk.
constexpr std::size_t kMaxSlices = 6000;

using Block = std::array<uint8_t, kBlock>;

// Reads numbers at byte positions of one block. It keeps a reference, so the block must outlive
// it, and it checks no bounds: a position plus the field's width must stay within 512.
struct Reader {
    const Block& b;
    bool little;
    uint16_t word(std::size_t p) const { return loadValue<uint16_t>(&b[p], little); }
    int32_t int32(std::size_t p) const { return static_cast<int32_t>(loadValue<uint32_t>(&b[p], little)); }
    float single(std::size_t p) const { return std::bit_cast<float>(loadValue<uint32_t>(&b[p], little)); }
    // VAX F-floating: two little-endian words, high word first, exponent biased by 2 more.
    float vax(std::size_t p) const {
        // The words are little-endian here whatever `little` says. Bytes 80 40 00 00 give the high
        // word 0x4080, so bits is 0x40800000, which would read as 4.0; taking 2 off the exponent
        // gives 0x3F800000, which is 1.0.
        const uint32_t high = loadLE<uint16_t>(&b[p]);
        const uint32_t low = loadLE<uint16_t>(&b[p + 2]);
        const uint32_t bits = (high << 16) | low;
        // With an exponent of 0 or 1 the subtraction below would borrow from the sign bit, and
        // with 2 it would leave a denormal.
        if (((bits >> 23) & 0xFF) <= 2) return 0.0f;  // zero, or too small for a single
        return std::bit_cast<float>(bits - (2u << 23));
    }
    // A text field of n bytes: of its first n - 1 bytes, those that belong in a name.
    std::string text(std::size_t p, std::size_t n) const {
        if (n > 40) return {};
        std::string out;
        // Written as i + 1 < n so that n = 0 runs no pass instead of wrapping around.
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const char c = static_cast<char>(b[p + i]);
            // Other bytes are dropped, not replaced, and a zero does not end the text: "AB", a
            // zero and "C" give "ABC".
            const bool keep = c == ' ' || c == '+' || c == '-' || c == '.' || c == '/' || (c >= '0' && c <= '9') ||
                              (c >= 'A' && c <= 'Z') || c == '[' || c == '\\' || c == ']' || (c >= 'a' && c <= 'z') ||
                              c == '~';
            if (keep) out += c;
        }
        return out;
    }
};

bool readBlock(BoundedFile& f, uint64_t offset, Block& out) { return f.seek(offset) && f.read(out.data(), kBlock); }

// The caller has already turned away other types, so the default case stands for type 7.
const char* fileTypeName(int type) {
    switch (type) {
        case 1: return "File type: Scan File";
        case 2: return "File type: Image File";
        case 3: return "File type: Attn File";
        case 4: return "File type: Norm File";
        default: return "File type: Volume 16";
    }
}

const char* acquisitionName(int type) {
    static constexpr const char* names[] = {"Blank", "Transmission", "Static Emission", "Dynamic Emission",
                                            "Gated Emission", "Transmission Rect", "Emission Rect",
                                            "Whole Body Transm", "Whole Body Static"};
    return type >= 1 && type <= 9 ? names[type - 1] : "Undefined";
}

}  // namespace

// Callers must test both flags. A file turned away by size or type leaves both false; a bad
// subheader or too many slices clears only hdrOk, and slices that cannot be reached clear
// imageFormatOk.
void READ_ECAT_DATA(DICOMdata& d, bool verbose, bool readOffsetTables, bool& hdrOk, bool& imageFormatOk,
                    std::string& description, const std::string& fileName, FrameOffsetTables& tables) {
    CLEAR_DICOM_DATA(d);
    tables.clear();
    hdrOk = false;
    imageFormatOk = false;
    description.clear();
    BoundedFile file;
    const auto status = file.open(fileName);
    if (status == BoundedFile::OpenStatus::Missing) {
        SHOWMESSAGE("Unable to find the image " + fileName);
        return;
    }
    if (status != BoundedFile::OpenStatus::Ok) {
        SHOWMESSAGE("Unable to read the file " + fileName);
        return;
    }

    bool little = true;
    bool ecat7 = false;
    int32_t volumes = 0;
    std::vector<int64_t> slices;
    // Captures by reference, so it sees the values at the moment of the call. XYZDIM[3] becomes
    // the total over all volumes: two ECAT 7 volumes of 47 planes give 94 there and 2 in
    // XYZDIM[4].
    auto finish = [&] {
        d.XYZDIM[3] = static_cast<int32_t>(slices.size());
        d.XYZDIM[4] = ecat7 ? volumes : 1;
        d.LITTLE_ENDIAN_ = little ? 1 : 0;
        d.STOREDBITS_PER_PIXEL = d.ALLOCBITS_PER_PIXEL;
    };
    Block main{};
    const uint64_t size = file.size();
    // 2048 bytes are four blocks: main header, directory, one subheader and one block of voxels.
    if (size < 2048 || !readBlock(file, 0, main)) {
        SHOWMESSAGE("This file is to small to be a ECAT format image.");
        finish();
        return;
    }

    std::string kind;
    // Anything but a letter becomes a blank, so only six letters, in either case, can match
    // "MATRIX".
    for (int i = 0; i < 6; ++i) {
        const char c = static_cast<char>(main[static_cast<std::size_t>(i)]);
        kind += ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) ? upperAscii(c) : ' ';
    }
    ecat7 = kind == "MATRIX";
    // First guess at the byte order: big-endian for ECAT 7, little-endian for ECAT 6.
    little = !ecat7;
    const std::size_t typeAt = ecat7 ? 50 : 54;
    // The file type is a small number, so a value above 255 means the bytes were read the wrong
    // way round: 7 would show as 0x0700, which is 1792.
    if (Reader{main, little}.word(typeAt) > 255) little = !little;
    const Reader m{main, little};
    int fileType = m.word(typeAt);
    const int acquisition = m.word(ecat7 ? 328 : 350);
    if (verbose) {
        std::string& s = description;
        s = ecat7 ? "ECAT 7 format" : "ECAT6 data";
        if (ecat7) s += "\rSerial Number:" + m.text(52, 10);
        s += "\rPatient Name:" + m.text(ecat7 ? 182 : 190, 32);
        s += "\rPatient ID:" + m.text(ecat7 ? 166 : 174, 16);
        s += "\rStudy Desc:" + m.text(ecat7 ? 296 : 318, 32);
        s += "\rFacility: " + m.text(ecat7 ? 332 : 356, 20);
        if (ecat7) s += "\rScanner: " + std::to_string(m.word(48));
        s += "\rPlanes: " + std::to_string(m.word(ecat7 ? 352 : 376));
        s += "\rFrames: " + std::to_string(m.word(ecat7 ? 354 : 378));
        s += "\rGates: " + std::to_string(m.word(ecat7 ? 356 : 380));
        if (ecat7)
            s += "\rCalibration: " + formatGeneral(m.single(144));
        else
            s += "\rDate DD/MM/YY: " + std::to_string(m.word(66)) + "/" + std::to_string(m.word(68)) + "/" +
                 std::to_string(m.word(70));
    }
    // Type 9 is handled as type 7 from here on, also in the description.
    if (fileType == 9) fileType = 7;
    if (fileType != 1 && fileType != 2 && fileType != 3 && fileType != 4 && fileType != 7) {
        SHOWMESSAGE("This software does not recognize the ECAT file type. Selected filetype: " +
                    std::to_string(fileType));
        finish();
        return;
    }
    if (verbose) {
        description += std::string("\r") + fileTypeName(fileType) + "\rAcquisition type: " + acquisitionName(acquisition);
    }
    // Only type 7, and type 2 in an ECAT 6 file, go on to the voxels; the other known types stop
    // here with both flags still false.
    if (!((!ecat7 && fileType == 2) || fileType == 7)) {
        SHOWMESSAGE("Unusual ECAT filetype. Please contact the author.");
        finish();
        return;
    }
    // Set before the walk; the checks below take them back when something does not fit.
    hdrOk = true;
    imageFormatOk = true;

    // The directory: blocks chained by number (counted from 1), each with 31 entries.
    d.ALLOCBITS_PER_PIXEL = 16;
    // Keeps the slice size of the last matrix accepted; the spacing test and the size table after
    // the walk use it.
    int64_t sliceBytes = 0;
    int used = 0;
    bool dataOutside = false;
    uint64_t blockAt = kBlock;
    bool walking = true;
    Block dir{};
    while (walking && readBlock(file, blockAt, dir)) {
        const Reader r{dir, little};
        // A break in this loop leaves the rest of this block only, while clearing `walking` also
        // ends the chain.
        for (int e = 0; walking && e < 31; ++e) {
            // Entries of 16 bytes follow 16 bytes of block header; the last one starts at 16 + 30
            // * 16 = 496 and just fills the block.
            const std::size_t at = 16 + static_cast<std::size_t>(e) * 16;
            const int64_t first = r.int32(at + 4);
            const int64_t last = r.int32(at + 8);
            const int32_t status = r.int32(at + 12);
            // Block numbers count from 1, so the subheader starts at (first - 1) * 512 and the
            // voxels right behind it at first * 512. With first = 3 these are 1024 and 1536. The
            // product is taken in 64 bits because a 32-bit one could overflow.
            const int64_t voxelsAt = first * static_cast<int64_t>(kBlock);
            const int64_t endAt = last * static_cast<int64_t>(kBlock);
            const auto fileSize = static_cast<int64_t>(size);
            // first >= 1 keeps the subheader's offset from going negative; the other two tests
            // keep the matrix inside the file.
            if (status == 1 && first >= 1 && fileSize > voxelsAt && fileSize >= endAt) {
                Block sub{};
                if (!readBlock(file, static_cast<uint64_t>(voxelsAt) - kBlock, sub)) break;
                const Reader s{sub, little};
                ++used;
                // The dimensions are unsigned 16-bit values, and an ECAT 6 matrix holds a single
                // plane.
                const int32_t x = ecat7 ? s.word(4) : s.word(132);
                const int32_t y = ecat7 ? s.word(6) : s.word(134);
                const int32_t z = ecat7 ? s.word(8) : 1;
                if (verbose) {
                    description += ecat7 ? "\rVolume: " + std::to_string(used) + " Scale Factor: " +
                                               formatGeneral(s.single(26))
                                         : "\rPlane " + std::to_string(used) + " Calibration/Scale Factor: " +
                                               formatGeneral(s.vax(388)) + "/" + formatGeneral(s.vax(172));
                }
                if (z < 1) {
                    hdrOk = false;
                    break;
                }
                // ECAT 6 planes are stacked into one volume, so each must match the first, whose
                // dimensions still stand in the record.
                if (!ecat7 && used > 1 && (x != d.XYZDIM[1] || y != d.XYZDIM[2] || z != d.XYZDIM[3])) {
                    SHOWMESSAGE(
                        "Error: different slices in this volume have different slice sizes. Please contact the "
                        "author.");
                    hdrOk = false;
                    break;
                }
                // In ECAT 7 every matrix overwrites these values, so the last volume's dimensions
                // and sizes remain.
                if (ecat7 || used == 1) {
                    d.XYZDIM[1] = x;
                    d.XYZDIM[2] = y;
                    d.XYZDIM[3] = z;
                    // The factor 10 turns centimetres into millimetres. ECAT 6 gives one in-plane
                    // size, used for both x and y.
                    d.XYZMM[1] = (ecat7 ? s.single(34) : s.vax(184)) * 10.0;
                    d.XYZMM[2] = ecat7 ? s.single(38) * 10.0 : d.XYZMM[1];
                    d.XYZMM[3] = (ecat7 ? s.single(42) : s.vax(188)) * 10.0;
                }
                // Two bytes a voxel: 128 x 128 gives 32768. The cast comes first because 65535 *
                // 65535 does not fit 32 bits.
                sliceBytes = static_cast<int64_t>(x) * y * 2;
                for (int32_t k = 0; k < z; ++k) {
                    if (slices.size() >= kMaxSlices) {
                        hdrOk = false;
                        walking = false;
                        break;
                    }
                    const int64_t offset = voxelsAt + k * sliceBytes;
                    // A slice that a damaged subheader places past the end is never handed on.
                    if (offset + sliceBytes > fileSize || offset > INT32_MAX) {
                        // An offset above INT32_MAX ends here too, since IMAGESTART and the offset
                        // table take 32-bit values.
                        dataOutside = true;
                        walking = false;
                        break;
                    }
                    slices.push_back(offset);
                }
                if (ecat7) ++volumes;
            }
            // A matrix that reaches the end of the file is the last one. An all-zero entry gives 0
            // for both offsets and does not stop the walk.
            if (fileSize < voxelsAt || fileSize <= endAt) walking = false;
        }
        if (!walking) break;
        // The next block's number becomes an offset: 3 gives 1024. Only a step forward is
        // followed, so the walk must end even on a damaged chain.
        const int64_t next = (static_cast<int64_t>(r.int32(4)) - 1) * static_cast<int64_t>(kBlock);
        if (next <= static_cast<int64_t>(blockAt)) break;  // the chain returns to its start
        blockAt = static_cast<uint64_t>(next);
    }
    if (dataOutside || (hdrOk && slices.empty())) {
        // A cut file whose directory names matrices past its end holds no image to show.
        SHOWMESSAGE("Unable to read the image data: " + fileName + " is shorter than its header says.");
        imageFormatOk = false;
    }

    bool staggered = false;
    if (!slices.empty() && hdrOk) {
        // The cast cannot lose anything, as larger offsets were kept out of the list.
        d.IMAGESTART = static_cast<int32_t>(slices.front());
        for (std::size_t i = 1; i < slices.size(); ++i)
            if (slices[i] != slices[i - 1] + sliceBytes) staggered = true;
        // The tables are filled only for staggered slices; they stay empty when IMAGESTART and the
        // slice size suffice. A subheader between two matrices is enough to stagger them by 512
        // bytes.
        if (staggered && readOffsetTables) {
            for (int64_t o : slices) {
                tables.GECATJPEG_POS_TABLE.push_back(static_cast<int32_t>(o));
                tables.GECATJPEG_SIZE_TABLE.push_back(static_cast<int32_t>(sliceBytes));
            }
            tables.GECATJPEG_TABLE_ENTRIES = static_cast<int32_t>(slices.size());
        } else if (staggered) {
            imageFormatOk = false;
        }
        if (verbose) {
            // Takes the count from `slices`, because XYZDIM[3] holds a single matrix's depth until
            // finish() runs.
            description += "\rXYZdim:" + std::to_string(d.XYZDIM[1]) + "/" + std::to_string(d.XYZDIM[2]) + "/" +
                           std::to_string(slices.size()) + "\rXYZmm: " + formatFixed(d.XYZMM[1], 7) + "/" +
                           formatFixed(d.XYZMM[2], 7) + "/" + formatFixed(d.XYZMM[3], 7) +
                           "\rBits per voxel: 16\rImage Start: " + std::to_string(d.IMAGESTART);
            if (staggered) description += "\rNote: staggered slice offsets";
        }
    }
    finish();
}

}  // namespace qv
