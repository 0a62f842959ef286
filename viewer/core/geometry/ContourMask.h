#pragma once
// A contour drawn on a viewport's picture as the voxels of the shown plane it encloses. The
// outline is carried back through the inverse of the view that drew the picture, so the mask
// is the same at every zoom and pan and holds no gaps where a picture pixel covers several
// voxels.
#include <cstdint>
#include <vector>

#include "viewer/core/geometry/ViewportGeometry.h"
#include "viewer/core/state/ContourRegion.h"
#include "viewer/core/state/VolumeData.h"

namespace qv {

// The closed polygon `outline` (plane points: voxel i spans i..i+1) on a plane of columns x
// rows voxels: the voxels whose centres it encloses under the non-zero winding rule, and the
// voxels its edges pass through. Whatever lies outside the plane is left out.
PlaneMask rasterizeContour(const std::vector<Point2D>& outline, int32_t columns, int32_t rows);

// The contour's points, picture pixels of a pictureWidth x pictureHeight picture made through
// `frame` (a point names the centre of its pixel), closed by the first point and rasterized on
// the plane of columns x rows voxels. Nothing is inside when the view cannot be undone or no
// point was drawn.
PlaneMask contourMask(const PictureFrame& frame, const std::vector<VPoint>& contour, int32_t pictureWidth,
                      int32_t pictureHeight, int32_t columns, int32_t rows);

}  // namespace qv
