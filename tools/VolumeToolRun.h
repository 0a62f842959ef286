#pragma once
// The volume tools the viewer's tool button runs on one series: its voxels copied into a flat
// working buffer (x fastest, then y, slice, phase), the tool run on it with the viewer's
// values, and whether the voxels changed, so that the caller writes back only a real result.
#include <cstdint>
#include <span>
#include <string>

#include "tools/FslLauncher.h"
#include "tools/WorkingVolume.h"

namespace qv {

enum class VolumeTool {
    None,
    BrainExtraction,
    BaselineCloning,
    EndlineCloning,
    GaussianSmoothing,
    Movie3D,  // the movies are made by the viewer; they leave the voxels as they are
    Movie2D,
    MedianFilter,
    Dilate,
    Erode,
    Expand,
    Close,
    Open,
    MotionCorrection,
    RevertX,
    RevertY,
    RevertZ,
    RevertT,
};

// One series' working copy: X·Y·Z·T voxels.
struct ToolVolume {
    WorkingVolume<int16_t> voxels;
    int32_t X = 0, Y = 0, Z = 0, T = 0;
    int64_t count() const { return int64_t{X} * Y * Z * T; }
};

// Fresh working memory for a volume of these sizes (not initialised).
ToolVolume makeToolVolume(int32_t X, int32_t Y, int32_t Z, int32_t T);

struct VolumeToolValues {
    float XMM = 1, YMM = 1, ZMM = 1;
    bool ct = false;            // the series' modality is "CT"
    int32_t LOWDISPTHR = 0;     // the viewport's lower display threshold
    int32_t NBCPU = 1;          // the viewer's processor count
    int32_t addedPhases = 0;    // phases a cloning adds
    FslSettings fsl;            // brain extraction and motion correction
};

struct VolumeToolOutcome {
    bool changed = false;  // the tool ran and the buffer holds its result
    std::string message;   // why it did not run, for the user; empty otherwise
};

// The most phases a cloning may add to such a series while the grown volume stays within the
// 32-bit index of the stored volumes; 0 for an empty one.
int32_t maxAddedPhases(int32_t X, int32_t Y, int32_t Z, int32_t T);

// Mirrors the voxels when the tool is one of the four mirrors; false for any other tool. A
// mirror swaps voxels in place and allocates nothing, so it can work on a volume's own storage.
bool mirrorVoxels(VolumeTool tool, std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);

// Runs the tool on the volume in place; a cloning replaces the buffer with a longer one.
VolumeToolOutcome applyVolumeTool(VolumeTool tool, ToolVolume& volume, const VolumeToolValues& values);

}  // namespace qv
