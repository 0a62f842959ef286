#pragma once
// The slab rules of a viewport's slice slider, shared by the slider's wheel, the image's wheel
// and the render entry: the slab half-thickness stepped by Alt with the wheel, the knob that
// shows it, the limit a slider range puts on it and the slice a slab render shows.
#include <cstddef>
#include <cstdint>

#include "viewer/core/state/ViewCodes.h"
#include "viewer/core/state/VolumeData.h"

namespace qv {

// The largest half-thickness a slider range 0..max allows: trunc(max / 2), 0 for an empty range.
int32_t maxSlabThickness(double max);

// SLDTHICK limited by the range 0..max, for when the range shrinks.
int32_t clampSlabThickness(int32_t SLDTHICK, double max);

// Alt with the wheel: a turn towards the user (negative delta) thins the slab down to 0, a
// turn away from the user thickens it up to maxSlabThickness(max).
int32_t stepSlabThickness(int32_t SLDTHICK, int wheelDelta, double max);

// The knob's length along the groove: 32 pixels, 6 more per slice of half-thickness.
int32_t sliderKnobLength(int32_t SLDTHICK);

// The slice rendered for a slider position: trunc(position), kept SLDTHICK + 1 from the low end
// and SLDTHICK from max so that the whole slab lies in the volume. A half-thickness beyond
// maxSlabThickness(max) counts as that limit, so the slice always lies in 0..max.
int32_t slabRenderSlice(double position, int32_t SLDTHICK, double max);

// A slice slider's range 0..max and the position it takes.
struct SliderRange {
    double max = 0;
    double position = 0;
    friend bool operator==(const SliderRange&, const SliderRange&) = default;
};

// The range an orientation gives a viewport: in "O" its files (0..count - 1 at trunc(count / 2)),
// in "C", "S" and "T" the rows, columns or slices of its slot (at the middle one). A viewport
// with nothing to walk (no file, or no loaded volume) gets 0..0 at 0 and reads no slice.
SliderRange orientationRange(ViewportOrientation orientation, size_t fileCount, const VolumeData& slot);

}  // namespace qv
