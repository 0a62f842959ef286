#pragma once
// Affine fusion through the outside programs elastix and transformix: the source series is
// registered onto the target series and resampled into the target's voxel grid. The exchange
// is by files in a private scratch folder under <application folder>/Temp/ and by argument
// vectors; nothing else of the application folder is touched.
#include <chrono>
#include <string>

#include "tools/ProcessLauncher.h"
#include "viewer/core/state/VolumeData.h"

namespace qv {

struct ElastixSettings {
    // The application folder, ending with "/": bin/elastix, bin/transformix and the
    // registration parameters bin/affine16.txt.
    std::string appFolder;
    // Each program still running after this long is stopped and the registration fails.
    std::chrono::milliseconds timeLimit = std::chrono::minutes(20);
    // Called while a program runs, so that a window can keep painting.
    WaitPump pump;
};

// Registers the first volume of source onto the first volume of target. On success the overlay
// becomes a copy of the target's record (its voxels and backup not shared) holding the
// registered source as one volume in the target's grid, every voxel at or below 0 set to 0,
// and the result is empty. Otherwise the overlay stays as it was and the result is the message
// for the user: a program missing, failing, hanging or leaving no readable result.
std::string ElastixReg(const VolumeData& target, const VolumeData& source, VolumeData& overlay,
                       const ElastixSettings& settings);

}  // namespace qv
