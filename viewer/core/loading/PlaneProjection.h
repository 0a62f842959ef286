#pragma once
// The projection of one plane of a loaded volume slot into a 16-bit buffer: transversal,
// sagittal or coronal, optionally tilted by the slot's oblique angles, as one slice or as a
// mean, maximum or minimum over a slab, at full or reduced resolution. No Qt: the colouring
// and framing of the buffer happen in the desktop program.
#include <array>
#include <cstdint>
#include <vector>

#include "common/Matrix4.h"
#include "viewer/core/state/ViewCodes.h"
#include "viewer/core/state/VolumeData.h"

namespace qv {

// x taken to the nearest integer, halves to the even neighbour.
int32_t nearestEven(double x);

// The oblique rotation R of the angles (degrees, about x, y and z) a, b, c: rows
// (cos a cos b, cos a sin b sin c - sin a cos c, cos a sin b cos c + sin a sin c),
// (sin a cos b, sin a sin b sin c + cos a cos c, sin a sin b cos c - cos a sin c),
// (-sin b, cos b sin c, cos b cos c). TRANSFORM with it applies the transpose of R.
BMatrix obliqueMatrix(const std::array<float, 3>& angles);

// A voxel position of the slot turned about the centre of its grid by the slot's ANGLE3D: the
// offset from the centre is rounded half to even and turned by the transpose of R (undoing R),
// or by R when INVERTSTATE is set; the centre is added back without rounding. The oblique
// planes sample the volume at the first form.
Point3D Conv3DAngle(const VolumeData& slot, const Point3D& INPT, bool INVERTSTATE);

// What a pixel holds when none of its voxels lies above the lower display threshold but its
// mode's start value (0, or MinIP's) would: a value at or below any threshold, so that every
// mapping draws it black, as the stored slice draws such voxels, rather than as a value no voxel
// has (air and fat as water on a CT). VVMIN and VVMAX count the start value all the same, so
// the colour tables keep their scale for the other pixels.
inline constexpr int16_t kNothingAboveThreshold = INT16_MIN;

// A projected plane: rows × columns of 16-bit values, row 0 on top, with the smallest and
// largest value stored.
struct PlaneBuffer {
    int rows = 0;
    int columns = 0;
    std::vector<int16_t> values;  // [row * columns + column]
    int32_t VVMIN = 999999999;
    int32_t VVMAX = -99999999;
};

// The resolution step RESFACT: 1 unless fast display is on; then 4 when XDIM or YDIM lies in
// 1024..2047, else 2 when either lies in 512..1023, else 1.
int32_t resolutionStep(int32_t XDIM, int32_t YDIM, bool fastDisplay);

// The buffer of a transversal, sagittal or coronal plane at resolution step RESFACT: one sample
// per RESFACT voxels, the counts rounded half to even; empty for the as-stored orientation.
struct PlaneSize {
    int rows = 0;
    int columns = 0;
};
PlaneSize planeSize(const VolumeData& slot, ViewportOrientation plane, int32_t RESFACT);

struct PlaneRequest {
    ViewportOrientation plane = ViewportOrientation::Transversal;  // as stored gives an empty buffer
    DisplayMode mode = DisplayMode::Mean;  // DISPMODE; the GPU volume gives an all-zero buffer
    int32_t SLDPOS = 0;     // slice along the slab axis (z for transversal, x for sagittal, y for coronal)
    int32_t SLDTHICK = 0;   // slab half-thickness in slices
    // The viewport's; for the fused layer the source viewport's, which there only decides
    // which pixels show nothing.
    int32_t LOWDISPTHR = 0;
    int32_t phase = 0;      // displayed phase, from 0
    int32_t RESFACT = 1;
    // The fused layer: first phase only, no oblique angles, every slab voxel counts and the
    // single slice is the voxel itself.
    bool fusedLayer = false;

    friend bool operator==(const PlaneRequest&, const PlaneRequest&) = default;
};

// The plane of the slot as the request asks. A slice outside the volume is taken as the
// nearest slice inside it; a slot whose voxels do not match its dimensions gives zeros.
PlaneBuffer projectPlane(const VolumeData& slot, const PlaneRequest& request);

}  // namespace qv
