#pragma once
// MTTirelo's work on one slab: every selected voxel's signal turned into a concentration curve
// (the subtraction formula for CT, else the log formula) and replaced by its gamma-variate fit
// over the bolus passage. The subtraction fit is the perfusion program's own per-voxel
// function, so the program's maps are the same whichever side fitted them.
#include <cstdint>
#include <span>
#include <vector>

#include "workers/WorkerArguments.h"
#include "workers/WorkerFiles.h"

namespace qv {

struct TireloSettings {
    bool CTSTATE = false;  // argument 9 "CT": subtraction formula
    int32_t FMODAL = 1;    // factor of the log formula: −1 for "T2", else 1
    int32_t PERFOFFSET = 0;
    int32_t LOWDISPTHR = 0, HIGHDISPTHR = 0;
};
TireloSettings tireloSettings(const WorkerArguments& args);

// C(t) = factor × ln(S(t) / S0), S0 the mean of the first `baseline` samples (summed and
// divided in single precision); 0 in frames with S(t) ≤ 0, and in every frame when S0 ≤ 0.
// Throws WorkerError when the baseline is not 1 … T frames long.
void logConcentrationCurve(std::span<const int16_t> samples, int32_t baseline, int32_t factor, std::span<float> curve);

// The log formula's fit: as the subtraction fit, without its test for a zero parameter, under
// the same write-back rule (a fit that ends with success or at its iteration limit is written
// back; another code, an arithmetic fault or a non-finite value keeps the curve). Returns true
// when the curve was replaced.
bool fitLogCurve(std::span<float> curve, int32_t battime, int32_t returntime);

// The result curves of the whole slab, in slab order: the fitted curves of the selected
// voxels (LOWDISPTHR < S(0) < HIGHDISPTHR), 0 for every other voxel. The voxels' fits are
// independent of each other, so the share's threads split the rows and the result is the same
// for any number of them.
std::vector<float> fitSlab(const SlabShape& shape, std::span<const int16_t> samples, std::span<const float> ttp,
                           const TireloSettings& settings, const ProcessorShare& share);

}  // namespace qv
