#include "tools/VolumeMirroring.h"

#include <algorithm>

#include "tools/VoxelBuffer.h"

namespace qv {

namespace {

enum class Axis { X, Y, Z, T };

// Every mirror reverses runs of equal blocks: the elements of a row (x), the rows of a slice
// (y), the slices of a phase (z) or the phases (t).
template <VoxelType V>
void mirror(std::span<V> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, Axis axis) {
    const int64_t n = checkedVoxelCount<V>(buffer, X, Y, Z, T);
    if (n <= 0) return;
    int64_t block = 1;
    int64_t count = X;
    switch (axis) {
        case Axis::X: block = 1; count = X; break;
        case Axis::Y: block = X; count = Y; break;
        case Axis::Z: block = int64_t{X} * Y; count = Z; break;
        case Axis::T: block = int64_t{X} * Y * Z; count = T; break;
    }
    const int64_t run = block * count;
    if (block == 1) {  // single elements: a plain reversal, which the compiler vectorises
        for (int64_t start = 0; start < n; start += run) std::reverse(buffer.data() + start, buffer.data() + start + run);
        return;
    }
    for (int64_t start = 0; start < n; start += run)
        for (int64_t i = 0, j = count - 1; i < j; ++i, --j)
            std::swap_ranges(buffer.data() + start + i * block, buffer.data() + start + (i + 1) * block,
                             buffer.data() + start + j * block);
}

}  // namespace

#define QV_MIRROR(NAME, TYPE, AXIS) \
    void NAME(std::span<TYPE> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T) { mirror(buffer, X, Y, Z, T, AXIS); }
QV_MIRROR(XREVERTBUFF8, uint8_t, Axis::X)
QV_MIRROR(XREVERTBUFF16, int16_t, Axis::X)
QV_MIRROR(XREVERTBUFF32, float, Axis::X)
QV_MIRROR(YREVERTBUFF8, uint8_t, Axis::Y)
QV_MIRROR(YREVERTBUFF16, int16_t, Axis::Y)
QV_MIRROR(YREVERTBUFF32, float, Axis::Y)
QV_MIRROR(ZREVERTBUFF8, uint8_t, Axis::Z)
QV_MIRROR(ZREVERTBUFF16, int16_t, Axis::Z)
QV_MIRROR(ZREVERTBUFF32, float, Axis::Z)
QV_MIRROR(TREVERTBUFF8, uint8_t, Axis::T)
QV_MIRROR(TREVERTBUFF16, int16_t, Axis::T)
QV_MIRROR(TREVERTBUFF32, float, Axis::T)
#undef QV_MIRROR

}  // namespace qv
