#pragma once
// The image files that a DICOMDIR lists: a walk over its elements that enters the directory
// record sequence and its items (of explicit or undefined length, implicit or explicit VR,
// either byte order) and takes the Referenced File ID (0004,1500) of each IMAGE record.
// Lengths from the file are trusted only inside the file.
#include <string>
#include <vector>

namespace qv {

struct DicomDirListing {
    bool read = false;   // the directory was read to its end
    std::string error;   // why not
    // The Referenced File IDs of the IMAGE records in file order, as stored: components
    // separated by "\", padding removed.
    std::vector<std::string> imageFileIds;
};

DicomDirListing readDicomDir(const std::string& path);

}  // namespace qv
