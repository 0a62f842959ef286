#pragma once
// MINC 1 volumes: netCDF classic files whose dimensions "xspace", "yspace" and "zspace" and
// variable "image" describe the voxels.
#include <string>

#include "common/DicomData.h"

namespace qv {

void READ_MINC_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                    const std::string& fileName);

}  // namespace qv
