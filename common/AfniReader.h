#pragma once
// AFNI datasets: a ".HEAD" text header of typed attributes beside a ".BRIK" voxel file.
#include <string>

#include "common/DicomData.h"

namespace qv {

// Fills `d` from the AFNI header `fileName` (".HEAD" in any case); once the dimensions are
// read, `fileName` names the voxel file. Flags and description as for every header reader.
void READ_AFNI_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                    std::string& fileName);

}  // namespace qv
