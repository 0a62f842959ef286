/*
 * Deconvolves a slab's curves in place, row block by row block, against an arterial spectrum
 * computed once and only read by the blocks.
 */
#include "workers/SlabDeconvolution.h"

#include <vector>

#include "perfusion/CurveDeconvolution.h"

namespace qv {

void deconvolveSlab(const SlabShape& shape, std::span<float> curves, std::span<const float> bat,
                    std::span<const float> aif, const ProcessorShare& share) {
    const ArterialSpectrum arterial = arterialSpectrum(aif);
    forEachSlabRow(shape, share, [&](std::size_t first, std::size_t end) {
        std::vector<float> curve(static_cast<std::size_t>(shape.T));
        for (std::size_t v = first; v < end; ++v) {
            gatherCurve<float, float>(shape, curves, v, curve);
            // When deconvolveCurve returns false, nothing is scattered and the voxel keeps its
            // input curve.
            if (deconvolveCurve(curve, arterial, bat[v])) scatterCurve(shape, curve, v, curves);
        }
    });
}

}  // namespace qv
