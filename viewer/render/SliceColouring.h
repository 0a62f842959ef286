#pragma once
// Colouring of a projected 16-bit plane into a viewport's canvas, set between the margins of the
// viewport geometry: the grey window or a colour table, and the 3D-stripping box.
#include <QImage>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "viewer/core/loading/PlaneProjection.h"
#include "viewer/core/geometry/ViewportGeometry.h"

namespace qv {

// A picture asked of more pixels than any view needs, and a picture whose memory cannot be had.
inline constexpr const char* kImageTooLargeToDraw = "This image is too large to be drawn.";
inline constexpr const char* kNoMemoryToDraw = "Not enough memory to display this image.";
// Far beyond any real plane or stored image (8192 x 8192): a canvas would take gigabytes.
inline constexpr int64_t kMostCanvasPixels = int64_t{1} << 26;

// Raised by a renderer whose canvas would exceed kMostCanvasPixels.
struct ImageTooLargeToDraw : std::runtime_error {
    ImageTooLargeToDraw() : std::runtime_error(kImageTooLargeToDraw) {}
};

// Grey level of a value through window centre C and width W; black at or below the lower
// threshold and for W = 0. A negative W inverts the ramp.
uint8_t windowGrey(int32_t v, int32_t C, int32_t W, int32_t lowThreshold);

// Colour of a value through a colour table: its place between VVMIN and VVMAX scaled by C/W.
// Black for W = 0, at or below the threshold, or for a table the colour tables do not know.
// A flat plane (VVMAX = VVMIN) takes fraction 0.
void tableColour(int32_t v, int32_t VVMIN, int32_t VVMAX, int32_t C, int32_t W, int32_t lowThreshold,
                 const std::string& lut, uint8_t& r, uint8_t& g, uint8_t& b);

// The plane set into an opaque black canvas (columns + across) × (rows + down), coloured in
// grey ("GrayScale") or through the named table. Raises ImageTooLargeToDraw for a canvas of
// more than kMostCanvasPixels, std::bad_alloc when its memory cannot be had.
QImage colourPlane(const PlaneBuffer& plane, PlaneMargins margins, int32_t C, int32_t W, int32_t lowThreshold,
                   const std::string& lut);

// The 3D-stripping box: VOLBORDER holds x from/to, y from/to, z from/to in percent of each
// dimension. Drawn in opaque blue on the canvas of a transversal, sagittal or coronal plane.
void drawStrippingBox(QImage& canvas, ViewportOrientation plane, const std::array<int32_t, 6>& VOLBORDER,
                      const SlotGeometry& slot, int32_t resFact, PlaneMargins margins);

}  // namespace qv
