#pragma once
// Picker MR images: an 8192-byte header holding a small directory of named text records, then
// one square image of 16-bit big-endian pixels whose size the file length tells.
#include <string>

#include "common/DicomData.h"

namespace qv {

// `verbose` lists every directory record in the description.
void READ_PICKER_DATA(bool verbose, DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                      const std::string& fileName);

}  // namespace qv
