#pragma once
// VoxBo CUB1 volumes: a "VB98" text header ended by a form feed and a line feed, then voxels.
#include <string>

#include "common/DicomData.h"

namespace qv {

void READ_VOXBO_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                     const std::string& fileName);

}  // namespace qv
