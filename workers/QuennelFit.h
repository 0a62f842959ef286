#pragma once
// Quennel's work on one slab: the log-formula concentration curves of the selected voxels,
// each fitted with the gamma variate. Unlike MTTirelo it keeps one set of fit parameters for
// the whole run, so every fit starts where the previous voxel's fit ended, and it evaluates
// the model in every frame.
#include <cstdint>
#include <span>
#include <vector>

#include "numerics/MathTypes.h"
#include "workers/WorkerArguments.h"
#include "workers/WorkerFiles.h"

namespace qv {

struct QuennelSettings {
    int32_t FMODAL = 1;  // argument 9: the factor of the log formula
    int32_t PERFOFFSET = 0;
    int32_t LOWDISPTHR = 0, HIGHDISPTHR = 0;
};
// Throws WorkerError when argument 9 is not a whole number.
QuennelSettings quennelSettings(const WorkerArguments& args);

class QuennelFit {
public:
    QuennelFit();
    // One voxel's log curve, fitted when its window lies inside the curve (0 < start < end < T)
    // and it has a non-zero value: every frame in increasing order becomes the model's value;
    // an arithmetic fault keeps the frames not yet written, and a failed fit the whole curve.
    void fitCurve(std::span<float> curve, float ttp, int32_t baseline);
    // The parameters the last fit left (elements 1 … 4); all 0 before the first.
    const TVector& parameters() const { return B_; }

private:
    TVector X_, Y_, B_;
    TMatrix V_;
};

// The result curves of the whole slab in slab order: 0 for the voxels that are not selected.
std::vector<float> quennelSlab(const SlabShape& shape, std::span<const int16_t> samples, std::span<const float> ttp,
                               const QuennelSettings& settings);

}  // namespace qv
