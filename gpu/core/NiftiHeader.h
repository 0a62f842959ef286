#pragma once
// The 348-byte NIfTI-1 header with the published layout and field names. Here it only
// describes a volume held in memory; it is never read from or written to a file.
#include <array>
#include <cstddef>
#include <cstdint>

namespace qv::gpu {

inline constexpr int16_t kNiftiUInt8 = 2;  // DATATYPE of 8-bit unsigned voxels
inline constexpr int16_t kNiftiInt16 = 4;  // DATATYPE of 16-bit signed voxels

struct TNIFTIHDR {
    int32_t HDRSZ = 0;
    std::array<char, 10> DATA_TYPE{};
    std::array<char, 18> DB_NAME{};
    int32_t EXTENTS = 0;
    int16_t SESSION_ERROR = 0;
    char REGULAR = 0;
    char DIM_INFO = 0;
    std::array<int16_t, 8> DIM{};
    float INTENT_P1 = 0, INTENT_P2 = 0, INTENT_P3 = 0;
    int16_t INTENT_CODE = 0;
    int16_t DATATYPE = 0;
    int16_t BITPIX = 0;
    int16_t SLICE_START = 0;
    std::array<float, 8> PIXDIM{};
    float VOX_OFFSET = 0;
    float SCL_SLOPE = 0;
    float SCL_INTER = 0;
    int16_t SLICE_END = 0;
    char SLICE_CODE = 0;
    char XYZT_UNITS = 0;
    float CAL_MAX = 0;
    float CAL_MIN = 0;
    float SLICE_DURATION = 0;
    float TOFFSET = 0;
    int32_t GLMAX = 0;
    int32_t GLMIN = 0;
    std::array<char, 80> DESCRIP{};
    std::array<char, 24> AUX_FILE{};
    int16_t QFORM_CODE = 0;
    int16_t SFORM_CODE = 0;
    float QUATERN_B = 0, QUATERN_C = 0, QUATERN_D = 0;
    float QOFFSET_X = 0, QOFFSET_Y = 0, QOFFSET_Z = 0;
    std::array<float, 4> SROW_X{}, SROW_Y{}, SROW_Z{};
    std::array<char, 16> INTENT_NAME{};
    std::array<char, 4> MAGIC{};
};

static_assert(sizeof(TNIFTIHDR) == 348);
static_assert(offsetof(TNIFTIHDR, DIM) == 40 && offsetof(TNIFTIHDR, PIXDIM) == 76 &&
              offsetof(TNIFTIHDR, CAL_MAX) == 124 && offsetof(TNIFTIHDR, DESCRIP) == 148 &&
              offsetof(TNIFTIHDR, SROW_X) == 280 && offsetof(TNIFTIHDR, MAGIC) == 344);

// Sets the header rows of the identity: SROW_X (1, 0, 0, 0), SROW_Y (0, 1, 0, 0), SROW_Z (0, 0, 1, 0).
void NII_SETIDENTITYMATRIX(TNIFTIHDR& h);
// The defaults of a new volume: 256 x 256 x 1 16-bit voxels of 1 mm, slope 1, magic "ni1".
void NII_CLEAR(TNIFTIHDR& h);

}  // namespace qv::gpu
