/*
 * Reads one voxel's value out of every frame of a slot whose frames lie one after another along
 * the slice axis. The point becomes three indices first, and a single index or read outside the
 * volume gives up the whole curve, never a shortened one.
 */
#include "viewer/core/state/VoxelTimeCurve.h"

#include <cmath>

namespace qv {

namespace {

// The voxel whose span i..i+1 holds v, within [0, size), if any.
std::optional<int32_t> indexIn(float v, int32_t size) {
    const float r = std::floor(v);
    // Written as !(r >= 0) because a NaN fails every comparison: it is refused here, before the
    // cast to an integer.
    if (!(r >= 0) || r >= static_cast<float>(size)) return std::nullopt;
    return static_cast<int32_t>(r);
}

}  // namespace

std::optional<std::vector<float>> voxelTimeCurve(const VolumeData& slot, const Point3D& VOLLOC) {
    const std::optional<int32_t> x = indexIn(VOLLOC.X, slot.XDIM);
    const std::optional<int32_t> y = indexIn(VOLLOC.Y, slot.YDIM);
    const std::optional<int32_t> z = indexIn(VOLLOC.Z, slot.ZDIM);
    if (!x || !y || !z || slot.TDIM < 1) return std::nullopt;
    std::vector<float> values;
    values.reserve(static_cast<size_t>(slot.TDIM));
    for (int32_t t = 0; t < slot.TDIM; ++t) {
        // With ZDIM 20, slice 3 of frame 2 is stored slice 43.
        const int32_t s = t * slot.ZDIM + *z;
        if (!slot.DATA.contains(s, *y, *x)) return std::nullopt;
        values.push_back(static_cast<float>(slot.DATA(s, *y, *x)));
    }
    return values;
}

}  // namespace qv
