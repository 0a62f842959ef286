#pragma once
// SaveVolToHDR: the Analyze 7.5 header describing a loaded slot, for the raw volume that the
// caller writes beside it (16-bit signed, little-endian, x fastest) for the registration tools.
#include <cstdint>
#include <string>

#include "viewer/core/state/VolumeData.h"

namespace qv {

// Writes FILESRC with its extension replaced by ".hdr": the slot's XDIM, YDIM, ZDIM with
// TDIM volumes and its voxel size. Creates the file's folder (one level) when missing. False
// after a one-line message when the header cannot be written.
bool SaveVolToHDR(const std::string& FILESRC, const VolumeData& slot, int32_t TDIM);

}  // namespace qv
