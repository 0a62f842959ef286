#include "workers/SlabDeconvolution.h"

#include <algorithm>
#include <vector>

#include "perfusion/CurveDeconvolution.h"
#include "tools/SliceRuns.h"

namespace qv {

void deconvolveSlab(const SlabShape& shape, std::span<float> curves, std::span<const float> bat,
                    std::span<const float> aif, int threads) {
    const ArterialSpectrum arterial = arterialSpectrum(aif);
    const std::size_t X = static_cast<std::size_t>(shape.X);
    forEachClaimedItem(static_cast<int64_t>(shape.voxels() / std::max<std::size_t>(X, 1)), threads, [&](int64_t row) {
        std::vector<float> curve(static_cast<std::size_t>(shape.T));
        for (std::size_t v = static_cast<std::size_t>(row) * X; v < static_cast<std::size_t>(row + 1) * X; ++v) {
            gatherCurve<float, float>(shape, curves, v, curve);
            if (deconvolveCurve(curve, arterial, bat[v])) scatterCurve(shape, curve, v, curves);
        }
    });
}

}  // namespace qv
