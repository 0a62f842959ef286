#pragma once
// Writes little DICOM series for the loader tests through the system's own DICOM writer, and
// runs the pydicom fixtures for what that writer does not write.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/DicomData.h"

namespace qv::testing {

// A record for one slice of X columns and Y rows.
DICOMdata sliceRecord(const std::string& modality, int32_t X, int32_t Y);

// Writes one file with the given pixels (X * Y values) and returns its path.
std::string writeSlice(const std::filesystem::path& file, DICOMdata record, const std::vector<int16_t>& pixels);

// Runs series_fixtures.py KIND FOLDER [EXTRA] with Debian's python; returns the sorted files.
std::vector<std::string> pythonSeries(const std::string& kind, const std::filesystem::path& folder,
                                      const std::string& extra = {});

// A fresh empty folder under the test's temporary folder.
std::filesystem::path freshFolder(const std::string& name);

}  // namespace qv::testing
