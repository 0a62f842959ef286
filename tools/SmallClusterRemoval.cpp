/*
 * Clears nearly isolated voxels in place through one template for three voxel types, so each
 * decision sees the clearings made before it.
 */
#include "tools/SmallClusterRemoval.h"

#include "tools/VoxelBuffer.h"

namespace qv {

namespace {

template <VoxelType V>
void removeSmallClusters(std::span<V> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t cycles) {
    if (checkedVoxelCount<V>(buffer, X, Y, Z, T) <= 0) return;
    const int64_t plane = int64_t{X} * Y;
    // A further pass can clear voxels whose neighbours went only after their own visit.
    for (int32_t pass = 0; pass < cycles; ++pass)
        for (int32_t t = 0; t < T; ++t)
            for (int32_t z = 1; z < Z - 1; ++z)
                for (int32_t y = 1; y < Y - 1; ++y)
                    for (int32_t x = 1; x < X - 1; ++x) {
                        // The loops stop one voxel short of each face, which keeps the cube inside
                        // this phase.
                        const int64_t at = (int64_t{t} * Z + z) * plane + int64_t{y} * X + x;
                        if (buffer[static_cast<size_t>(at)] == V{0}) continue;
                        int count = 0;
                        for (int32_t dz = -1; dz <= 1; ++dz)
                            for (int32_t dy = -1; dy <= 1; ++dy)
                                for (int32_t dx = -1; dx <= 1; ++dx)
                                    if (buffer[static_cast<size_t>(at + dz * plane + int64_t{dy} * X + dx)] != V{0})
                                        ++count;
                        // With only x = 5, 6, 7 set in a row, 5 counts 2 and goes, 6 then counts 2
                        // and goes, and 7 counts 1; three voxels that all touch one another count
                        // 3 and stay.
                        if (count < 3) buffer[static_cast<size_t>(at)] = V{0};
                    }
}

}  // namespace

void REMOVESMALLCLUSTERSBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB) {
    removeSmallClusters(buffer, X, Y, Z, T, CYCLENB);
}
void REMOVESMALLCLUSTERSBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB) {
    removeSmallClusters(buffer, X, Y, Z, T, CYCLENB);
}
void REMOVESMALLCLUSTERSBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB) {
    removeSmallClusters(buffer, X, Y, Z, T, CYCLENB);
}

}  // namespace qv
