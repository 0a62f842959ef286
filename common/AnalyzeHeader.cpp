/*
 * Converts the 348-byte Analyze header between an AHdr in memory and its packed bytes on file, and
 * maps it to and from a DICOMdata record. Both directions walk one shared field list, so the
 * layout is stated once. Saving starts from a cleared header, fills it from the record, swaps it
 * if the voxels need the other byte order, and only then serialises and writes it. Opening runs
 * the other way: bytes to AHdr, byte order judged from HDRSZ, swap, then the fields are read. A
 * header swapped for the file no longer holds usable numbers in memory, so the swap comes last on
 * saving and first on opening.
 */
#include "common/AnalyzeHeader.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>

#include "common/AtomicFileWrite.h"
#include "common/ByteOrder.h"
#include "common/ConsoleDialogs.h"
#include "common/FileAccess.h"
#include "common/NumberConversion.h"

namespace qv {

namespace {

// Every field in file order, so that writing and reading share one list.
template <typename Header, typename Visit>
void forEachField(Header& h, Visit&& v) {
    // Header is deduced as const AHdr when writing and as AHdr when reading, so one list serves
    // both. The visitor adds up the field sizes to find each offset, so a field that is moved,
    // dropped or resized here shifts all that follow it.
    v(h.HDRSZ);
    v(h.DATA_TYPE);
    v(h.DB_NAME);
    v(h.EXTENTS);
    v(h.SESSION_ERROR);
    v(h.REGULAR);
    v(h.HKEY_UN0);
    v(h.DIM);  // offset 40
    v(h.VOX_UNITS);
    v(h.CAL_UNITS);
    v(h.UNUSED1);
    v(h.DATATYPE);
    v(h.BITPIX);
    v(h.DIM_UN0);
    v(h.PIXDIM);  // offset 76
    v(h.VOX_OFFSET);
    v(h.ROI_SCALE);
    v(h.FUNUSED1);
    v(h.FUNUSED2);
    v(h.CAL_MAX);
    v(h.CAL_MIN);
    v(h.COMPRESSED);
    v(h.VERIFIED);
    v(h.GLMAX);
    v(h.GLMIN);
    v(h.DESCRIP);  // offset 148
    v(h.AUX_FILE);
    v(h.ORIENT);
    v(h.ORIGINATOR.values);  // offset 253: the published layout is packed
    v(h.GENERATED);
    v(h.SCANNUM);
    v(h.PATIENT_ID);
    v(h.EXP_DATE);
    v(h.EXP_TIME);
    v(h.HIST_UN0);
    v(h.VIEWS);  // offset 316
    v(h.VOLS_ADDED);
    v(h.START_FIELD);
    v(h.FIELD_SKIP);
    v(h.OMAX);
    v(h.OMIN);
    v(h.SMAX);
    v(h.SMIN);
}

}  // namespace

std::array<uint8_t, kAnalyzeHeaderSize> analyzeHeaderBytes(const AHdr& h) {
    std::array<uint8_t, kAnalyzeHeaderSize> out{};
    size_t at = 0;
    // Copying field by field leaves out the padding the compiler puts into AHdr. ORIENT ends at
    // byte 253, for example, and ORIGINATOR follows at once, although an int16_t in memory needs
    // an even address. A single memcpy of the whole struct would misplace ORIGINATOR and what
    // comes after it.
    forEachField(h, [&](const auto& field) {
        std::memcpy(out.data() + at, &field, sizeof field);
        at += sizeof field;
    });
    if (at != kAnalyzeHeaderSize) std::abort();  // a field list that no longer matches the layout
    return out;
}

AHdr analyzeHeaderFromBytes(const std::array<uint8_t, kAnalyzeHeaderSize>& bytes) {
    AHdr h{};
    size_t at = 0;
    forEachField(h, [&](auto& field) {
        // memcpy also copes with source offsets that are not aligned for the field's type, which a
        // cast pointer would not.
        std::memcpy(&field, bytes.data() + at, sizeof field);
        at += sizeof field;
    });
    if (at != kAnalyzeHeaderSize) std::abort();
    return h;
}

void CLEARHDR(AHdr& LHDR) {
    // Value initialisation zeroes the character arrays and unused fields too, so no leftover
    // memory reaches a file.
    LHDR = AHdr{};
    LHDR.HDRSZ = static_cast<int32_t>(kAnalyzeHeaderSize);
    LHDR.REGULAR = 'r';
    // SAVEANALYZEHDR overwrites entries 1 to 4 but relies on the 4 in DIM[0] staying as set here.
    LHDR.DIM = {4, 91, 109, 91, 1, 0, 0, 0};
    LHDR.DATATYPE = 2;
    LHDR.BITPIX = 8;
    for (int i = 0; i <= 3; ++i) LHDR.PIXDIM[i] = 2.0f;
    LHDR.ROI_SCALE = 0.00392157f;
    LHDR.GLMAX = 255;
}

// The using declarations pick the in-place routines of the analyze namespace. The general SWAP2
// returns its result, so a bare call to it would leave the field unchanged. Character fields are
// left out because single bytes have no order.
void SWAPBYTES(AHdr& h) {
    using analyze::SWAP2;
    using analyze::SWAP4R;
    SWAP4(h.HDRSZ);
    SWAP4(h.EXTENTS);
    SWAP2(h.SESSION_ERROR);
    for (auto& d : h.DIM) SWAP2(d);
    SWAP2(h.UNUSED1);
    SWAP2(h.DATATYPE);
    SWAP2(h.BITPIX);
    SWAP2(h.DIM_UN0);
    // All eight voxel sizes: a header with a time step in PIXDIM[4] must survive the swap too.
    for (auto& p : h.PIXDIM) SWAP4R(p);
    for (float* f : {&h.VOX_OFFSET, &h.ROI_SCALE, &h.FUNUSED1, &h.FUNUSED2, &h.CAL_MAX, &h.CAL_MIN}) SWAP4R(*f);
    for (int32_t* i : {&h.COMPRESSED, &h.VERIFIED, &h.GLMAX, &h.GLMIN}) SWAP4(*i);
    h.ORIENT = 0;
    // ORIGINATOR is indexed from 1, unlike DIM and PIXDIM.
    for (int i = 1; i <= 5; ++i) SWAP2(h.ORIGINATOR[i]);
    for (int32_t* i : {&h.VIEWS, &h.VOLS_ADDED, &h.START_FIELD, &h.FIELD_SKIP, &h.OMAX, &h.OMIN, &h.SMAX, &h.SMIN}) {
        SWAP4(*i);
    }
}

bool SAVEANALYZEHDR(const std::string& LHDRNAME, const DICOMdata& LDICOMDATA) {
    const std::string headerName = analyze::PARSEFILENAME(LHDRNAME) + ".hdr";
    AHdr h;
    CLEARHDR(h);
    for (int i = 1; i <= 4; ++i) {
        // The header holds 16-bit dimensions; a cut one would describe another volume.
        if (LDICOMDATA.XYZDIM[i] < 0 || LDICOMDATA.XYZDIM[i] > 32767) {
            SHOWMESSAGE("Unable to save Analyze header " + LHDRNAME + ": dimension " + std::to_string(i) + " is " +
                        std::to_string(LDICOMDATA.XYZDIM[i]) + ", Analyze allows 0 to 32767");
            return false;
        }
        h.DIM[i] = static_cast<int16_t>(LDICOMDATA.XYZDIM[i]);
    }
    for (int i = 1; i <= 3; ++i) h.PIXDIM[i] = static_cast<float>(LDICOMDATA.XYZMM[i]);
    h.BITPIX = static_cast<int16_t>(LDICOMDATA.ALLOCBITS_PER_PIXEL);
    h.VOX_OFFSET = static_cast<float>(LDICOMDATA.IMAGESTART);
    h.ROI_SCALE = LDICOMDATA.INTENSCALE;
    // The data type follows from the bits per voxel alone: 8 gives 2 and 16 gives 4. An unlisted
    // count such as 24 ends here, before anything is written.
    switch (LDICOMDATA.ALLOCBITS_PER_PIXEL) {
        case 1: h.DATATYPE = 1; break;
        case 8: h.DATATYPE = 2; break;
        case 16: h.DATATYPE = 4; break;
        case 32: h.DATATYPE = 16; break;
        case 64: h.DATATYPE = 64; break;
        default:
            SHOWMESSAGE("Unable to save Analyze header " + LHDRNAME + "\r" +
                        "Use Vistrel to convert this image (Scantor can only convert files with 8/16/32/64 bits per "
                        "voxel.");
            return false;
    }
    // The header takes the byte order of the voxels the caller writes beside it.
    const bool wantLittle = LDICOMDATA.LITTLE_ENDIAN_ == 1;
    // Swaps only when the wanted order differs from the host's. On a little-endian host with
    // LITTLE_ENDIAN_ 0, HDRSZ 348 (0x15C) changes from bytes 5C 01 00 00 to 00 00 01 5C. No field
    // may be set by value after this point.
    if (wantLittle != (std::endian::native == std::endian::little)) SWAPBYTES(h);

    const auto bytes = analyzeHeaderBytes(h);
    std::string error = writeFileAtomically(headerName, {std::span<const uint8_t>(bytes)});
    if (!error.empty()) {
        SHOWMESSAGE("Unable to save Analyze header " + headerName + ": " + error);
        return false;
    }
    return true;
}

bool OPENANALYZE(bool& LHDROK, bool& LIMGOK, std::string& LDYNSTR, std::string& LFILENAME, DICOMdata& LDICOMDATA) {
    // Both flags stay false through every early return and are set only once the header has been
    // accepted. The record is reset before the file is opened, so a failed call still changes it.
    LHDROK = false;
    LIMGOK = false;
    LDYNSTR.clear();
    DICOMdata& d = LDICOMDATA;
    d.XYZDIM.fill(1);
    d.XYZMM.fill(1.0);
    d.RUNLENGTHENCODING = d.GENESISCPT = d.JPEGLOSSLESSCPT = d.JPEGLOSSYCPT = d.ELSCINTCOMPRESS = false;
    d.SAMPLESPERPIXEL = 1;
    d.MONOCHROME = 2;
    d.WINDOWCENTER = 0;
    d.WINDOWWIDTH = 0;
    d.IMAGESTART = 0;
    d.LITTLE_ENDIAN_ = 1;

    std::ifstream in(LFILENAME, std::ios::binary);
    if (!in) return false;
    // One byte more than the largest accepted size: a longer file fills all 353 bytes and is
    // recognised without asking for its length. A 348-byte file ends the read early, but gcount
    // still gives the bytes received.
    std::array<uint8_t, kAnalyzeHeaderSize + 5> buffer{};
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    const auto size = static_cast<size_t>(in.gcount());
    // A NIfTI header is 352 bytes with its extension flag; a shorter file cannot hold the
    // header at all.
    if (size > 352 || size < kAnalyzeHeaderSize) {
        // At most 353 bytes were read, so the message needs the real length from the file itself.
        const int64_t fileSize = FSIZE(LFILENAME);
        SHOWMESSAGE("This header file is the wrong size to be in Analyze format. Required: 348  Selected:" +
                    std::to_string(fileSize));
        return false;
    }
    std::array<uint8_t, kAnalyzeHeaderSize> bytes;
    std::copy_n(buffer.begin(), kAnalyzeHeaderSize, bytes.begin());
    AHdr h = analyzeHeaderFromBytes(bytes);
    const bool hostLittle = std::endian::native == std::endian::little;
    // HDRSZ doubles as the byte-order mark. A header in the other order reads as 0x5C010000
    // (1543569408) instead of 348, and matches only after byteSwapped.
    if (h.HDRSZ == static_cast<int32_t>(kAnalyzeHeaderSize)) {
        d.LITTLE_ENDIAN_ = hostLittle ? 1 : 0;
    } else if (byteSwapped(h.HDRSZ) == static_cast<int32_t>(kAnalyzeHeaderSize)) {
        // Must come before any other field is used. LITTLE_ENDIAN_ then records the order found in
        // the file, not the order the numbers now have in memory.
        SWAPBYTES(h);
        d.LITTLE_ENDIAN_ = hostLittle ? 0 : 1;
    } else {
        SHOWMESSAGE("This software can not read this header file.The header file is not in Analyze format.");
        return false;
    }
    const auto imageStart = roundToInt<int32_t>(h.VOX_OFFSET);
    // Tests for a missing result, not for zero: an offset of 0 is accepted.
    if (!imageStart) {
        SHOWMESSAGE("This software can not read this header file.The header file is not in Analyze format.");
        return false;
    }
    for (int i = 1; i <= 4; ++i) d.XYZDIM[i] = h.DIM[i];
    for (int i = 1; i <= 3; ++i) d.XYZMM[i] = h.PIXDIM[i];
    d.INTENSCALE = h.ROI_SCALE;
    d.ALLOCBITS_PER_PIXEL = h.BITPIX;
    d.STOREDBITS_PER_PIXEL = h.BITPIX;
    // Float data read as integers would be garbage.
    d.FLOAT = h.DATATYPE == 16 || h.DATATYPE == 64;
    d.IMAGESTART = *imageStart;
    LHDROK = true;
    LIMGOK = true;
    LDYNSTR = "Analyze format\rXYZ dim:" + std::to_string(d.XYZDIM[1]) + "/" + std::to_string(d.XYZDIM[2]) + "/" +
              std::to_string(d.XYZDIM[3]) + "\rXYZ mm:" + formatFixed(d.XYZMM[1], 2) + "/" + formatFixed(d.XYZMM[2], 2) +
              "/" + formatFixed(d.XYZMM[3], 2) + "\rBits per pixel: " + std::to_string(h.BITPIX);
    // Replaced last, so after a failure the caller's name still points at the header.
    LFILENAME = analyze::PARSEFILENAME(LFILENAME) + ".img";
    return true;
}

namespace analyze {

std::string PARSEFILENAME(const std::string& LFILEWEXT) {
    size_t slash = LFILEWEXT.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = LFILEWEXT.rfind('.');
    // Comparing the dot with nameStart keeps folder names out: in "/data.v2/scan" the dot at 5
    // lies before the name's start at 9, so the whole path is returned. Only the last extension
    // goes, so "scan.nii.gz" becomes "scan.nii".
    if (dot == std::string::npos || dot < nameStart || dot == nameStart) return LFILEWEXT;
    return LFILEWEXT.substr(0, dot);
}

// The qualified name is required: a plain SWAP2 would find this function itself instead of the
// general one that returns the swapped value.
void SWAP2(int16_t& v) { v = qv::SWAP2(v); }
void SWAP4R(float& v) { XSWAP4R(v); }
// From here on the argument is a copy, so the caller must store the returned value.
int32_t FSWAP4(int32_t v) { return byteSwapped(v); }
float FSWAP4R(float v) { return byteSwapped(v); }
double FSWAP8(double v) { return byteSwapped(v); }
int32_t SWAP32I(int32_t v) { return byteSwapped(v); }

}  // namespace analyze

}  // namespace qv
