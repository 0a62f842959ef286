#pragma once
// A volume tool run on one viewer slot: its voxels copied into working memory, the tool run
// there, and only a real result written back as the slot's voxels and its undo copy, so that a
// tool that did not run leaves the slot (and "Undo Stripping") as it was.
#include "tools/VolumeToolRun.h"
#include "viewer/core/state/VolumeData.h"

namespace qv {

// An empty slot, or one whose voxels do not fill its grid, is left alone.
VolumeToolOutcome runToolOnSlot(VolumeData& slot, VolumeTool tool, const VolumeToolValues& values);

}  // namespace qv
