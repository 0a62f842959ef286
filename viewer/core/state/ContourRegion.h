#pragma once
// A region outlined on one plane of a slot: the plane's voxel mask, the values under it, their
// statistics and label texts, the region's time curve, and the stripping of the slot by it.
// Stripping writes DATA only, once the first change has made BCKDATA, the way back.
//
// A plane of a transversal, sagittal or coronal view has its own columns and rows, row 0 at
// the top of the picture: "T" runs x across and y down at slice z; "S" runs y across and z up
// at column x; "C" runs x across and z up at row y, so row r of "S" and "C" is the slice
// ZDIM - 1 - r.
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/core/state/ViewCodes.h"
#include "viewer/core/state/VolumeData.h"

namespace qv {

// One plane's voxels inside a contour: columns x rows cells, 1 inside, 0 not.
struct PlaneMask {
    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<uint8_t> cells;  // [row * columns + column]

    PlaneMask() = default;
    PlaneMask(int32_t columns, int32_t rows);
    bool inside(int32_t column, int32_t row) const {
        return cells[static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column)] != 0;
    }
    size_t count() const;
};

// Columns and rows of the plane of a slot shown in `plane` (none for "O"), and the number of
// its parallel planes (the slider's range).
struct PlaneExtent {
    int32_t columns = 0, rows = 0, slices = 0;
};
PlaneExtent planeExtent(const VolumeData& slot, ViewportOrientation plane);

// The values of frame `frame` under the mask on the plane at `slice`, in scan order (rows from
// the top, columns from the left). Nothing when the mask is not of that plane, the slice or
// frame lies outside the slot or DATA does not hold the slot's grid.
std::vector<float> valuesUnderMask(const VolumeData& slot, ViewportOrientation plane, int32_t slice,
                                   const PlaneMask& mask, int32_t frame = 0);
// The same for a stored image of mask.columns x mask.rows pixels, [row * columns + column];
// nothing when the image is not of the mask's size.
std::vector<float> pixelsUnderMask(const std::vector<int16_t>& pixels, const PlaneMask& mask);

// Statistics of the non-zero values, in extended precision: minimum, mean, maximum and the
// sample standard deviation (0 for a single value); all 0 when no value is kept.
struct VoiStatistics {
    size_t count = 0;
    long double VMIN = 0, VMEAN = 0, VMAX = 0, VSD = 0;
};
VoiStatistics voiStatistics(const std::vector<float>& values);

// The three lines of the region's label: "voi: <volume> mm3", "<min>/<mean>/<max>/<sd>" and
// "(Min/Mean/Max/SD)". The volume is the count of kept voxels times their size, in single
// precision.
struct VoiLabel {
    std::string volume, statistics, caption;
};
VoiLabel voiLabel(const VoiStatistics& statistics, float XMM, float YMM, float ZMM);
// Fixed point with one decimal, no exponent or grouping; a value written as 0.0 has no sign.
std::string oneDecimal(long double value);

// The mean over the mask's voxels (zeros included) in every frame, as the region's time curve;
// every mean is 0 for an empty mask. Nothing when valuesUnderMask would give nothing.
std::vector<float> regionCurve(const VolumeData& slot, ViewportOrientation plane, int32_t slice,
                               const PlaneMask& mask);

// Which voxels a stripping zeroes: those of the mask's cells, or all the others.
enum class StripSide { Inside, Outside };
// On the shown plane only, or on every plane parallel to it (the mask swept along the view).
enum class StripReach { ShownPlane, WholeVolume };

// Zeroes the voxels of `side` of the mask in every frame, on the plane at `slice` or on all
// its parallel planes. False, with nothing written, when the mask is not of the plane, the
// slice lies outside the slot or DATA does not hold the slot's grid.
bool stripByContour(VolumeData& slot, ViewportOrientation plane, int32_t slice, const PlaneMask& mask,
                    StripSide side, StripReach reach);

}  // namespace qv
