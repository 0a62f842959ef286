/*
 * Sets the elements of a voxel buffer that lie below a limit to 0, in place; the three typed entry
 * points share one template that checks the sizes first.
 */
#include "tools/ThresholdFilter.h"

#include "tools/VoxelBuffer.h"

namespace qv {

namespace {

template <VoxelType V, typename Limit>
void cutBelow(std::span<V> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, Limit limit) {
    const int64_t n = checkedVoxelCount<V>(buffer, X, Y, Z, T);
    // A count of -1 from the size check skips the loop, so a mismatched buffer stays untouched.
    for (int64_t i = 0; i < n; ++i)
        if (buffer[static_cast<size_t>(i)] < limit) buffer[static_cast<size_t>(i)] = V{0};
}

}  // namespace

void THRBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t THRVAL) {
    cutBelow(buffer, X, Y, Z, T, THRVAL);
}
void THRBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t THRVAL) {
    cutBelow(buffer, X, Y, Z, T, THRVAL);
}
void THRBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t THRVAL) {
    cutBelow(buffer, X, Y, Z, T, static_cast<float>(THRVAL));
}

}  // namespace qv
