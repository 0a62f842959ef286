#pragma once
// Vista images: a "V-data" text header of nested name: value items, ended by a line feed,
// a form feed and a line feed, then the voxels of every object.
#include <string>

#include "common/DicomData.h"

namespace qv {

// Reads the first image object's attributes.
void READ_VISTA_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                     const std::string& fileName);

}  // namespace qv
