#pragma once
// The 348-byte Analyze 7.5 header, written beside the raw volumes handed to the outside
// brain-extraction and motion-correction tools. Each caller writes the voxels itself.
#include <array>
#include <cstdint>
#include <string>

#include "common/DicomData.h"
#include "common/OneBased.h"

namespace qv {

// The header's fields in file order. In memory the record is ordinary (aligned); the file
// layout, with ORIGINATOR at the odd offset 253, is made by analyzeHeaderBytes.
struct AHdr {
    int32_t HDRSZ;
    std::array<char, 10> DATA_TYPE;
    std::array<char, 18> DB_NAME;
    int32_t EXTENTS;
    int16_t SESSION_ERROR;
    char REGULAR;
    char HKEY_UN0;
    std::array<int16_t, 8> DIM;  // DIM[0] is the number of dimensions
    std::array<char, 4> VOX_UNITS;
    std::array<char, 8> CAL_UNITS;
    int16_t UNUSED1;
    int16_t DATATYPE;
    int16_t BITPIX;
    int16_t DIM_UN0;
    std::array<float, 8> PIXDIM;
    float VOX_OFFSET;
    float ROI_SCALE;
    float FUNUSED1;
    float FUNUSED2;
    float CAL_MAX;
    float CAL_MIN;
    int32_t COMPRESSED;
    int32_t VERIFIED;
    int32_t GLMAX;
    int32_t GLMIN;
    std::array<char, 80> DESCRIP;
    std::array<char, 24> AUX_FILE;
    char ORIENT;
    OneBased<int16_t, 5> ORIGINATOR;
    std::array<char, 10> GENERATED;
    std::array<char, 10> SCANNUM;
    std::array<char, 10> PATIENT_ID;
    std::array<char, 10> EXP_DATE;
    std::array<char, 10> EXP_TIME;
    std::array<char, 3> HIST_UN0;
    int32_t VIEWS;
    int32_t VOLS_ADDED;
    int32_t START_FIELD;
    int32_t FIELD_SKIP;
    int32_t OMAX;
    int32_t OMIN;
    int32_t SMAX;
    int32_t SMIN;
};

inline constexpr size_t kAnalyzeHeaderSize = 348;

// The header as the file holds it: each field at its published offset, numbers in the
// byte order they have in memory (SWAPBYTES first for the other order).
std::array<uint8_t, kAnalyzeHeaderSize> analyzeHeaderBytes(const AHdr& h);

// The header read back from the file's bytes, numbers as they lie (SWAPBYTES for the other order).
AHdr analyzeHeaderFromBytes(const std::array<uint8_t, kAnalyzeHeaderSize>& bytes);

// Every field 0 except HDRSZ 348, REGULAR "r", DIM 4, 91, 109, 91, 1, DATATYPE 2, BITPIX 8,
// PIXDIM[0..3] 2.0, ROI_SCALE 1/255 and GLMAX 255: an 8-bit 91 x 109 x 91 volume of 2 mm.
void CLEARHDR(AHdr& LHDR);

// Reverses the byte order of every numeric field in place, and sets ORIENT to 0.
void SWAPBYTES(AHdr& LAHDR);

// Writes the header for the image LHDRNAME (its last extension replaced by ".hdr") from the
// record's dimensions, voxel size, bits allocated, image start and scale, in the byte order
// of the record's LITTLE_ENDIAN_. Returns false after a one-line message when the bits per
// voxel have no Analyze data type, a dimension does not fit the header's 16 bits, or the
// file cannot be written; an existing header of that name is then left as it was.
bool SAVEANALYZEHDR(const std::string& LHDRNAME, const DICOMdata& LDICOMDATA);

// Reads the Analyze header LFILENAME (in either byte order) into the record's dimensions,
// voxel size, scale, bit counts, float flag (data types 16 and 64), image start and byte order, after resetting those and the
// compression, sample, colour and window fields. On success both flags are set, LDYNSTR
// describes the header in carriage-return separated lines and LFILENAME becomes the image's
// name (".img"). A missing file gives false; a file that is not a 348 to 352 byte Analyze
// header gives false after a one-line message. No program of the system calls it.
bool OPENANALYZE(bool& LHDROK, bool& LIMGOK, std::string& LDYNSTR, std::string& LFILENAME, DICOMdata& LDICOMDATA);

// The Analyze unit's own file-name and byte-order routines. They sit in their own namespace
// because general routines of the same names behave differently (a PARSEFILENAME that takes
// a compound extension such as ".nii.gz" whole; a SWAP2 that returns its result). The
// unit's SWAP4 and SWAP64R are the general ones of common/ByteOrder.h, its FSIZE that of
// common/FileAccess.h.
namespace analyze {

// The name without its last extension: everything before the last "." of the file name
// (a "." in a folder name does not count). A name without ".", or whose only "." is its
// first character, is returned whole.
std::string PARSEFILENAME(const std::string& LFILEWEXT);

void SWAP2(int16_t& v);  // in place
void SWAP4R(float& v);   // in place
int32_t FSWAP4(int32_t v);
float FSWAP4R(float v);
double FSWAP8(double v);
int32_t SWAP32I(int32_t v);

}  // namespace analyze

}  // namespace qv
