#include "common/AnalyzeHeader.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <span>

#include "common/AtomicFileWrite.h"
#include "common/ByteOrder.h"
#include "common/ConsoleDialogs.h"

namespace qv {

namespace {

class ByteLayout {
public:
    template <typename T>
    void put(const T& field) {
        std::memcpy(out_.data() + at_, &field, sizeof(T));
        at_ += sizeof(T);
    }
    template <typename T, size_t N>
    void put(const std::array<T, N>& field) {
        for (const T& v : field) put(v);
    }
    size_t at() const { return at_; }
    const std::array<uint8_t, kAnalyzeHeaderSize>& bytes() const { return out_; }

private:
    std::array<uint8_t, kAnalyzeHeaderSize> out_{};
    size_t at_ = 0;
};

}  // namespace

std::array<uint8_t, kAnalyzeHeaderSize> analyzeHeaderBytes(const AHdr& h) {
    ByteLayout b;
    b.put(h.HDRSZ);
    b.put(h.DATA_TYPE);
    b.put(h.DB_NAME);
    b.put(h.EXTENTS);
    b.put(h.SESSION_ERROR);
    b.put(h.REGULAR);
    b.put(h.HKEY_UN0);
    b.put(h.DIM);  // offset 40
    b.put(h.VOX_UNITS);
    b.put(h.CAL_UNITS);
    b.put(h.UNUSED1);
    b.put(h.DATATYPE);
    b.put(h.BITPIX);
    b.put(h.DIM_UN0);
    b.put(h.PIXDIM);  // offset 76
    b.put(h.VOX_OFFSET);
    b.put(h.ROI_SCALE);
    b.put(h.FUNUSED1);
    b.put(h.FUNUSED2);
    b.put(h.CAL_MAX);
    b.put(h.CAL_MIN);
    b.put(h.COMPRESSED);
    b.put(h.VERIFIED);
    b.put(h.GLMAX);
    b.put(h.GLMIN);
    b.put(h.DESCRIP);  // offset 148
    b.put(h.AUX_FILE);
    b.put(h.ORIENT);
    b.put(h.ORIGINATOR.values);  // offset 253: the published layout is packed
    b.put(h.GENERATED);
    b.put(h.SCANNUM);
    b.put(h.PATIENT_ID);
    b.put(h.EXP_DATE);
    b.put(h.EXP_TIME);
    b.put(h.HIST_UN0);
    b.put(h.VIEWS);  // offset 316
    b.put(h.VOLS_ADDED);
    b.put(h.START_FIELD);
    b.put(h.FIELD_SKIP);
    b.put(h.OMAX);
    b.put(h.OMIN);
    b.put(h.SMAX);
    b.put(h.SMIN);
    if (b.at() != kAnalyzeHeaderSize) std::abort();  // a field list that no longer matches the layout
    return b.bytes();
}

void CLEARHDR(AHdr& LHDR) {
    LHDR = AHdr{};
    LHDR.HDRSZ = static_cast<int32_t>(kAnalyzeHeaderSize);
    LHDR.REGULAR = 'r';
    LHDR.DIM = {4, 91, 109, 91, 1, 0, 0, 0};
    LHDR.DATATYPE = 2;
    LHDR.BITPIX = 8;
    for (int i = 0; i <= 3; ++i) LHDR.PIXDIM[i] = 2.0f;
    LHDR.ROI_SCALE = 0.00392157f;
    LHDR.GLMAX = 255;
}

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
    if (wantLittle != (std::endian::native == std::endian::little)) SWAPBYTES(h);

    const auto bytes = analyzeHeaderBytes(h);
    std::string error = writeFileAtomically(headerName, {std::span<const uint8_t>(bytes)});
    if (!error.empty()) {
        SHOWMESSAGE("Unable to save Analyze header " + headerName + ": " + error);
        return false;
    }
    return true;
}

namespace analyze {

std::string PARSEFILENAME(const std::string& LFILEWEXT) {
    size_t slash = LFILEWEXT.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = LFILEWEXT.rfind('.');
    if (dot == std::string::npos || dot < nameStart || dot == nameStart) return LFILEWEXT;
    return LFILEWEXT.substr(0, dot);
}

void SWAP2(int16_t& v) { v = qv::SWAP2(v); }
void SWAP4R(float& v) { XSWAP4R(v); }
int32_t FSWAP4(int32_t v) { return byteSwapped(v); }
float FSWAP4R(float v) { return byteSwapped(v); }
double FSWAP8(double v) { return byteSwapped(v); }
int32_t SWAP32I(int32_t v) { return byteSwapped(v); }

}  // namespace analyze

}  // namespace qv
