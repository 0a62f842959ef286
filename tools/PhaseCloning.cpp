/*
 * Overwrites a run of phases at the start or end of a voxel series with one neighbouring phase, in
 * place. A macro generates both variants for three voxel types; each turns its arguments into a
 * source phase and a half-open target range, and clonePhase checks, clamps and copies.
 */
#include "tools/PhaseCloning.h"

#include <algorithm>

#include "tools/VoxelBuffer.h"

namespace qv {

namespace {

// Copies phase `source` over phases first .. last - 1. Phases outside the series are never
// touched: a source outside it leaves the buffer as it was.
template <VoxelType V>
void clonePhase(std::span<V> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t source, int64_t first,
                int64_t last) {
    if (checkedVoxelCount<V>(buffer, X, Y, Z, T) <= 0 || source < 0 || source >= T) return;
    // Phases lie one after another, so phase d starts at voxel d * phase; the product is formed in
    // 64 bits.
    const int64_t phase = int64_t{X} * Y * Z;
    const V* src = buffer.data() + source * phase;
    for (int64_t d = std::max<int64_t>(first, 0); d < std::min<int64_t>(last, T); ++d)
        if (d != source) std::copy(src, src + phase, buffer.data() + d * phase);
}

}  // namespace

// With T = 10, TSTART = 0 and CYCLENB = 3, B copies phase 3 over 0 .. 2 and E copies phase 6 over
// 7 .. 9. E does nothing when no phase precedes its first target.
#define QV_CLONE(B, E, TYPE)                                                                                  \
    void B(std::span<TYPE> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t TSTART, int32_t CYCLENB) { \
        clonePhase(buffer, X, Y, Z, T, TSTART + CYCLENB, TSTART, CYCLENB);                                     \
    }                                                                                                         \
    void E(std::span<TYPE> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t TSTART, int32_t CYCLENB) { \
        const int64_t first = int64_t{T} - CYCLENB - TSTART;                                                  \
        if (first - 1 < 0) return;                                                                            \
        clonePhase(buffer, X, Y, Z, T, static_cast<int32_t>(first - 1), first, T);                             \
    }
QV_CLONE(BCLONEBUFF8, ECLONEBUFF8, uint8_t)
QV_CLONE(BCLONEBUFF16, ECLONEBUFF16, int16_t)
QV_CLONE(BCLONEBUFF32, ECLONEBUFF32, float)
#undef QV_CLONE

}  // namespace qv
