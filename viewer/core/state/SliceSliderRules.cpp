/*
 * Turns slider positions, wheel turns and orientations into whole slice numbers and
 * half-thicknesses. The limit from maxSlabThickness is the shared rule: the clamp, the wheel step
 * and the rendered slice go through it, so they agree on one bound.
 */
#include "viewer/core/state/SliceSliderRules.h"

#include <algorithm>
#include <cmath>

namespace qv {

int32_t maxSlabThickness(double max) {
    // The negated test also sends NaN to 0; the cap below keeps the cast within int32_t.
    if (!(max > 0)) return 0;
    return static_cast<int32_t>(std::trunc(std::min(max, 1.0e9) * 0.5));
}

int32_t clampSlabThickness(int32_t SLDTHICK, double max) {
    return std::clamp(SLDTHICK, 0, maxSlabThickness(max));
}

int32_t stepSlabThickness(int32_t SLDTHICK, int wheelDelta, double max) {
    if (wheelDelta < 0) return SLDTHICK > 0 ? SLDTHICK - 1 : SLDTHICK;
    return SLDTHICK < maxSlabThickness(max) ? SLDTHICK + 1 : SLDTHICK;
}

int32_t sliderKnobLength(int32_t SLDTHICK) { return 32 + 6 * SLDTHICK; }

int32_t slabRenderSlice(double position, int32_t SLDTHICK, double max) {
    const double top = max > 0 ? std::min(max, 1.0e9) : 0.0;
    int32_t s = static_cast<int32_t>(std::trunc(std::clamp(position, 0.0, top)));
    const int32_t thick = clampSlabThickness(SLDTHICK, top);
    if (thick > 0) {
        // One more than the half-thickness at the low end: the slab renderer projects only
        // while the half-thickness lies below the slice.
        if (s < thick + 1) s = thick + 1;
        // With max 20 and half-thickness 3, position 0 gives slice 4, and position 19.6 gives 19,
        // then 17. This test runs last, so the upper bound wins in a short range.
        if (top - thick < s) s = static_cast<int32_t>(std::trunc(top)) - thick;
    }
    return s;
}

SliderRange orientationRange(ViewportOrientation orientation, size_t fileCount, const VolumeData& slot) {
    if (orientation == ViewportOrientation::AsStored) {
        if (fileCount == 0) return {};
        // An even count starts differently here than below: 4 files start at 2, while 4 slices
        // (range 0..3) start at trunc(1.5) = 1.
        return {static_cast<double>(fileCount - 1), std::trunc(static_cast<double>(fileCount) * 0.5)};
    }
    if (!slot.LOADEDSTATE || slot.DATA.empty()) return {};
    int32_t size = 0;
    switch (orientation) {
        case ViewportOrientation::Coronal: size = slot.YDIM; break;
        case ViewportOrientation::Sagittal: size = slot.XDIM; break;
        case ViewportOrientation::Transversal: size = slot.ZDIM; break;
        case ViewportOrientation::AsStored: break;
    }
    if (size < 1) return {};
    const double max = size - 1;
    return {max, std::trunc(max * 0.5)};
}

}  // namespace qv
