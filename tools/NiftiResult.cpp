/*
 * Decompresses a tool's NIfTI-1 result and turns its voxels into 16-bit integers in the caller's
 * buffer. The header's shape, type and offset are all checked before the first voxel is stored, so
 * a refused file leaves the buffer unchanged. The header's scaling fields are not applied.
 */
#include "tools/NiftiResult.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "tools/GzipReader.h"

namespace qv {

namespace {

// Copies the bytes because p need not be aligned for V.
template <typename V>
V loadLE(const uint8_t* p) {
    V v;
    std::memcpy(&v, p, sizeof v);  // the machine is little-endian, as the files are
    return v;
}

// A value's low 16 bits, floats first rounded to the nearest whole number, halves to even.
int16_t low16(double v) {
    if (!std::isfinite(v)) return 0;
    const double r = std::nearbyint(v);
    // Keeps the value inside the 64-bit range, about 9.22e18, beyond which the cast below is
    // undefined.
    if (std::fabs(r) >= 9.0e18) return 0;
    // Values outside 16 bits wrap and do not saturate: 40000 becomes -25536 and 70000 becomes
    // 4464.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(r))));
}

}  // namespace

std::string readNiftiGzInt16(const std::string& fileName, int32_t X, int32_t Y, int32_t Z, int32_t T,
                             std::span<int16_t> out) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!DECOMPRESSGZIP(fileName, bytes, &error)) return error;
    // 352 bytes cover each header field read below. A file in the other byte order fails here too,
    // as its size field does not read as 348.
    if (bytes.size() < 352 || loadLE<int32_t>(bytes.data()) != 348) return fileName + ": not a NIfTI-1 header";
    // dim[0..7] at byte 40, datatype at 70, vox_offset at 108 (float).
    int16_t dim[8];
    for (int i = 0; i < 8; ++i) dim[i] = loadLE<int16_t>(bytes.data() + 40 + 2 * i);
    const int16_t datatype = loadLE<int16_t>(bytes.data() + 70);
    const float voxOffset = loadLE<float>(bytes.data() + 108);
    if (dim[0] < 3 || dim[0] > 7) return fileName + ": unexpected number of dimensions";
    // Stays 1 for a three-dimensional file, which therefore matches T = 1 alone; higher dimensions
    // are multiplied together.
    int64_t volumes = 1;
    for (int i = 4; i <= dim[0]; ++i) volumes *= dim[i];
    if (dim[1] != X || dim[2] != Y || dim[3] != Z || volumes != T)
        return fileName + ": its size is not that of the volume handed to the tool";
    int bytesPerVoxel = 0;
    switch (datatype) {
        case 2: bytesPerVoxel = 1; break;    // unsigned char
        case 4: bytesPerVoxel = 2; break;    // signed short
        case 8: bytesPerVoxel = 4; break;    // signed int
        case 16: bytesPerVoxel = 4; break;   // float
        case 64: bytesPerVoxel = 8; break;   // double
        default: return fileName + ": unsupported data type " + std::to_string(datatype);
    }
    // The negated comparison also refuses NaN.
    if (!(voxOffset >= 352.0f) || voxOffset != std::floor(voxOffset) || voxOffset > 1.0e9f)
        return fileName + ": unexpected voxel offset";
    const int64_t count = int64_t{X} * Y * Z * T;
    const uint64_t offset = static_cast<uint64_t>(voxOffset);
    if (static_cast<uint64_t>(count) > out.size()) return fileName + ": the volume does not fit the buffer";
    if (offset + static_cast<uint64_t>(count) * static_cast<uint64_t>(bytesPerVoxel) > bytes.size())
        return fileName + ": the voxel data is incomplete";
    const uint8_t* p = bytes.data() + offset;
    for (int64_t i = 0; i < count; ++i, p += bytesPerVoxel) {
        int16_t v = 0;
        switch (datatype) {
            case 2: v = *p; break;
            case 4: v = loadLE<int16_t>(p); break;
            // Keeps the low 16 bits, the same wrapping as low16 gives for floats.
            case 8: v = static_cast<int16_t>(static_cast<uint16_t>(loadLE<int32_t>(p))); break;
            case 16: v = low16(loadLE<float>(p)); break;
            case 64: v = low16(loadLE<double>(p)); break;
        }
        out[static_cast<size_t>(i)] = v;
    }
    return {};
}

}  // namespace qv
