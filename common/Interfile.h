#pragma once
// Interfile: a text header of "key := value" lines naming a separate voxel file.
#include <string>

#include "common/DicomData.h"

namespace qv {

// Fills `d` from the Interfile header `fileName`; on return `fileName` names the voxel file
// when the header gives one. `hdrOk`: the header was read; `imageFormatOk`: the voxels can be
// shown as described. `description`: the header lines, each ended by a carriage return.
void READ_INTERFILE_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                         std::string& fileName);

// Writes a new Interfile 3.3 header `hdrName` for the voxels of `imgName` as `d` describes them.
// Never replaces an existing file; returns whether the header was written.
bool WRITE_INTERFILE_HDR(const std::string& hdrName, const std::string& imgName, const DICOMdata& d);

}  // namespace qv
