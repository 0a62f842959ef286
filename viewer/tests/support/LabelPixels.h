#pragma once
// Counting the pixels of a measurement's red label in a picture.
#include <QImage>
#include <QRect>

namespace qv::test {

// The pixels of `band` (clipped to the picture) coloured like a label: strong red, little green
// or blue. A translucent red overlay on grey is not counted.
int redPixels(const QImage& picture, QRect band);

}  // namespace qv::test
