#pragma once
// Stripping a slot's voxels to 0 in every frame: an octant bounded by the cursor voxel, or
// everything outside (or inside) the 3D-stripping box, and the way back from BCKDATA. Only
// DATA is written; BCKDATA, the slot's backup, is made by the first change and then stays.
//
// Every region here is a run along each axis, so the loops fill or copy whole runs of a row
// instead of testing each voxel against the bounds.
#include <array>
#include <cstdint>

#include "viewer/core/state/VolumeData.h"

namespace qv {

// The four octants of the stripping-from-cross commands, all from the cursor slice to the last
// slice. The cursor row belongs to the posterior octants, the cursor column to the left ones;
// Postero-Right also takes the cursor column.
enum class Octant { AnteroLeft, AnteroRight, PosteroLeft, PosteroRight };

// Zeroes the octant of the slot's cursor voxel VOLLOC (each coordinate truncated toward zero),
// clipped to the volume: a cursor beyond an edge acts as that edge. Nothing is written when
// DATA does not hold the slot's dimensions or the cursor is not a number.
void stripOctant(VolumeData& slot, Octant octant);

// DATA := BCKDATA, voxel for voxel. A slot whose DATA and BCKDATA do not both hold its
// dimensions, in storage of their own, is skipped: nothing is written (a slot without a
// backup has not been changed since its load).
void restoreFromBackup(VolumeData& slot);

// The box bounds of one axis of D voxels for the thumbs lower and upper (percent): a coordinate
// c is inside when lower < c < upper.
struct BoxBounds {
    int32_t lower = 0;
    int32_t upper = 0;
};

// trunc(P x 0.01 x D) for each thumb, in extended precision with 0.01 the extended value
// nearest to 1/100 (just below it), so an exact percentage can come out one lower: 20 % of 100
// gives 19.
BoxBounds boxBounds(int32_t lowerPercent, int32_t upperPercent, int32_t D);

enum class BoxPart { Inside, Outside };

// Rewrites every voxel of DATA: the kept part of the box takes its BCKDATA value, the rest
// becomes 0. thumbs holds X lower, X upper, Y lower, Y upper, Z lower, Z upper in percent, as
// VOLBORDER does; z counts slices from the last one down. Skipped like restoreFromBackup.
void keepBoxPart(VolumeData& slot, const std::array<int32_t, 6>& thumbs, BoxPart keep);

}  // namespace qv
