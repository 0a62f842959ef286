#pragma once
// Bio-Rad PIC confocal stacks: a 76-byte little-endian header, 8- or 16-bit voxels, then a
// chain of 96-byte notes, some of which give the voxel size along each axis.
#include <string>

#include "common/DicomData.h"

namespace qv {

void READ_BIORAD_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                      const std::string& fileName);

}  // namespace qv
