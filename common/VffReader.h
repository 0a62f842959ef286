#pragma once
// Sun VFF volumes: an "ncaa" text header of key=value; lines ended by a form feed, then voxels.
#include <string>

#include "common/DicomData.h"

namespace qv {

void READ_VFF_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                   const std::string& fileName);

}  // namespace qv
