/*
 * Runs one chosen tool on a series' working copy and tells the caller whether to write the result
 * back. applyVolumeTool lays a span over the voxels and dispatches on the tool: filters and
 * mirrors rewrite that buffer in place, a cloning builds a longer volume and moves it into the
 * caller's, and the two FSL steps pass on their own status and message. The movies, an empty
 * volume and a cloning of zero phases come back unchanged with no message.
 */
#include "tools/VolumeToolRun.h"

#include <algorithm>
#include <limits>
#include <span>

#include "tools/BrainExtraction.h"
#include "tools/LabelExpandFilter.h"
#include "tools/MedianFilter.h"
#include "tools/MorphologyFilter.h"
#include "tools/MotionCorrection.h"
#include "tools/PhaseCloning.h"
#include "tools/SmoothingFilter.h"
#include "tools/VolumeMirroring.h"

namespace qv {

namespace {

// The morphology tools' passes and radius.
constexpr int32_t kMorphologyCycles = 2;
constexpr int32_t kMorphologyRadius = 3;
// The smoothing kernel's side and sigma.
constexpr int32_t kSmoothingSide = 3;
constexpr float kSmoothingSigma = 2.0f;

VolumeToolOutcome clonePhases(ToolVolume& volume, int32_t added, bool baseline) {
    if (added == 0) return {};
    // Checked before the sizes are added: the limit keeps volume.T + added and the grown voxel
    // count within 32 bits.
    if (added < 0 || added > maxAddedPhases(volume.X, volume.Y, volume.Z, volume.T))
        return {false, "The number of phases must lie between 0 and " +
                           std::to_string(maxAddedPhases(volume.X, volume.Y, volume.Z, volume.T)) + "."};
    ToolVolume grown = makeToolVolume(volume.X, volume.Y, volume.Z, volume.T + added);
    const int64_t phase = int64_t{volume.X} * volume.Y * volume.Z;
    // Baseline phases go in front of the old ones, endline phases behind. With 4 voxels a phase, T
    // = 5 and added = 2, a baseline keeps the old voxels from index 8 and clears 0 to 7; an
    // endline keeps them from 0 and clears 20 to 27.
    int16_t* kept = grown.voxels.get() + (baseline ? added * phase : 0);
    int16_t* fresh = grown.voxels.get() + (baseline ? 0 : volume.T * phase);
    std::copy_n(volume.voxels.get(), volume.count(), kept);
    // makeToolVolume leaves its memory uninitialised, so the new phases are cleared before the
    // cloning gets the buffer.
    std::fill_n(fresh, added * phase, int16_t{0});
    std::span<int16_t> all(grown.voxels.get(), static_cast<size_t>(grown.count()));
    if (baseline)
        BCLONEBUFF16(all, grown.X, grown.Y, grown.Z, grown.T, 0, added);
    else
        ECLONEBUFF16(all, grown.X, grown.Y, grown.Z, grown.T, 0, added);
    // The move frees the old voxels: a span or pointer taken from the volume earlier must not be
    // used after this.
    volume = std::move(grown);
    return {true, {}};
}

// A step that is not done gives changed = false, so its buffer is not written back, and its
// message goes to the user.
VolumeToolOutcome fslOutcome(const FslStepResult& r) { return {r.done(), r.message}; }

}  // namespace

ToolVolume makeToolVolume(int32_t X, int32_t Y, int32_t Z, int32_t T) {
    ToolVolume v;
    v.X = X, v.Y = Y, v.Z = Z, v.T = T;
    // A negative count would wrap to a huge size_t, so it is raised to 0 first.
    v.voxels = makeWorkingVolume<int16_t>(static_cast<size_t>(std::max<int64_t>(v.count(), 0)));
    return v;
}

int32_t maxAddedPhases(int32_t X, int32_t Y, int32_t Z, int32_t T) {
    const int64_t phase = int64_t{X} * Y * Z;
    if (phase <= 0 || T < 0) return 0;
    // A phase of 512 x 512 x 30 is 7,864,320 voxels, and 273 of them fit in the index; with T = 10
    // that leaves 263. A series already past the limit gives a negative number, which the clamp
    // turns into 0.
    const int64_t most = std::numeric_limits<int32_t>::max() / phase - T;
    return static_cast<int32_t>(std::clamp<int64_t>(most, 0, std::numeric_limits<int32_t>::max()));
}

VolumeToolOutcome applyVolumeTool(VolumeTool tool, ToolVolume& volume, const VolumeToolValues& values) {
    const int32_t X = volume.X, Y = volume.Y, Z = volume.Z, T = volume.T;
    // This has to come before the span, whose size cast would wrap a negative count.
    if (volume.count() <= 0) return {};
    std::span<int16_t> buffer(volume.voxels.get(), static_cast<size_t>(volume.count()));
    // A processor count of 0 or less still gives one thread.
    const int threads = std::max(values.NBCPU, 1);
    const Neighbourhood morphology = morphologyNeighbourhood(values.NBCPU, X, Y, Z, T);
    switch (tool) {
        case VolumeTool::None:
        case VolumeTool::Movie3D:
        case VolumeTool::Movie2D:
            return {};
        case VolumeTool::BrainExtraction:
            return fslOutcome(DOBET(buffer, X, Y, Z, T, values.XMM, values.YMM, values.ZMM, values.ct, values.fsl));
        case VolumeTool::BaselineCloning:
            return clonePhases(volume, values.addedPhases, true);
        case VolumeTool::EndlineCloning:
            return clonePhases(volume, values.addedPhases, false);
        case VolumeTool::GaussianSmoothing:
            SMOOTHBUFF16(buffer, X, Y, Z, T, values.LOWDISPTHR, kSmoothingSide, kSmoothingSigma,
                         desktopSmoothingMode(values.NBCPU), threads);
            break;
        case VolumeTool::MedianFilter:
            MEDIANBUFF16(buffer, X, Y, Z, T, values.LOWDISPTHR, desktopMedianNeighbourhood(values.NBCPU), threads);
            break;
        case VolumeTool::Dilate:
            MORPHDILATEBUFF16(buffer, X, Y, Z, T, kMorphologyCycles, kMorphologyRadius, morphology, threads);
            break;
        case VolumeTool::Erode:
            MORPHERODEBUFF16(buffer, X, Y, Z, T, kMorphologyCycles, kMorphologyRadius, morphology, threads);
            break;
        case VolumeTool::Expand:
            MORPHEXPANDBUFF16(buffer, X, Y, Z, T, kMorphologyRadius, threads);
            break;
        case VolumeTool::Close:
            MORPHCLOSEBUFF16(buffer, X, Y, Z, T, kMorphologyCycles, kMorphologyRadius, morphology, threads);
            break;
        case VolumeTool::Open:
            MORPHOPENBUFF16(buffer, X, Y, Z, T, kMorphologyCycles, kMorphologyRadius, morphology, threads);
            break;
        case VolumeTool::MotionCorrection:
            return fslOutcome(DOMOCO(buffer, X, Y, Z, T, values.XMM, values.YMM, values.ZMM, values.fsl));
        case VolumeTool::RevertX:
        case VolumeTool::RevertY:
        case VolumeTool::RevertZ:
        case VolumeTool::RevertT:
            // The result needs no check, since these four tools are the ones mirrorVoxels handles.
            mirrorVoxels(tool, buffer, X, Y, Z, T);
            break;
    }
    return {true, {}};
}

bool mirrorVoxels(VolumeTool tool, std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T) {
    switch (tool) {
        case VolumeTool::RevertX: XREVERTBUFF16(buffer, X, Y, Z, T); return true;
        case VolumeTool::RevertY: YREVERTBUFF16(buffer, X, Y, Z, T); return true;
        case VolumeTool::RevertZ: ZREVERTBUFF16(buffer, X, Y, Z, T); return true;
        case VolumeTool::RevertT: TREVERTBUFF16(buffer, X, Y, Z, T); return true;
        default: return false;
    }
}

}  // namespace qv
