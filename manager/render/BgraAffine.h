#pragma once
// Zoom, rotation and pan of a viewport's picture, about the picture's centre, keeping its size.
#include <QImage>
#include <QPoint>

namespace qv {

// Leaves the bitmap as it is when the angle is 0, the zoom 1 and the pan (0, 0); otherwise
// redraws it rotated by AROT degrees and scaled by AZOOM about its centre, moved by APAN
// pixels, on opaque black of the same size. Nearest-neighbour: no grey is invented.
void BGRAAffine(QImage& ABGRA, float AROT, float AZOOM, QPoint APAN);

}  // namespace qv
