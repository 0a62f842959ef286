#pragma once
// Zoom, rotation and pan of a viewport's picture, about the picture's centre, keeping its size.
#include <QImage>
#include <QPoint>

namespace qv {

// Leaves the bitmap as it is when the angle is 0, the zoom 1 and the pan (0, 0); otherwise
// redraws it through the view transform of the viewport geometry (viewTransform: the pan
// counts twice, so at zoom 1 the picture moves by 2·APAN − (1, 1) pixels), resampled
// bilinearly, on opaque black of the same size.
void BGRAAffine(QImage& ABGRA, float AROT, float AZOOM, QPoint APAN);

}  // namespace qv
