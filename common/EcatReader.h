#pragma once
// ECAT 6 and ECAT 7 PET matrix files: a 512-byte main header, a chain of matrix directory
// blocks, and per matrix a 512-byte subheader followed by 16-bit voxels.
#include <string>

#include "common/DicomData.h"
#include "common/FrameOffsetTables.h"

namespace qv {

// Fills `d` from the ECAT file `fileName`. `verbose` builds the description; with
// `readOffsetTables`, slices that do not follow each other are listed in `tables` instead of
// being refused.
void READ_ECAT_DATA(DICOMdata& d, bool verbose, bool readOffsetTables, bool& hdrOk, bool& imageFormatOk,
                    std::string& description, const std::string& fileName, FrameOffsetTables& tables);

}  // namespace qv
