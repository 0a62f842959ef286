/*
 * Reverses the bytes of each voxel in place, so a second call restores the buffer; the 16-bit and
 * float versions take their element count from checkedVoxelCount.
 */
#include "tools/ByteOrderSwap.h"

#include <bit>

#include "tools/VoxelBuffer.h"

namespace qv {

// Works on the bit pattern, not the number: 1.0f is 0x3F800000 and becomes the float with the bits
// 0x0000803F.
float FSWAP4R(float value) { return std::bit_cast<float>(__builtin_bswap32(std::bit_cast<uint32_t>(value))); }

void SWAPBUFF8(std::span<uint8_t>, int32_t, int32_t, int32_t, int32_t) {}

void SWAPBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T) {
    const int64_t n = checkedVoxelCount<int16_t>(buffer, X, Y, Z, T);
    for (int64_t i = 0; i < n; ++i) {
        auto& v = buffer[static_cast<size_t>(i)];
        v = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(v)));
    }
}

void SWAPBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T) {
    const int64_t n = checkedVoxelCount<float>(buffer, X, Y, Z, T);
    for (int64_t i = 0; i < n; ++i) buffer[static_cast<size_t>(i)] = FSWAP4R(buffer[static_cast<size_t>(i)]);
}

}  // namespace qv
