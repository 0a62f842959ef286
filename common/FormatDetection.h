#pragma once
// What an image file is, decided before it is walked as DICOM: eighteen other formats are
// recognised by extension, magic text, size or plausible header values. Fourteen go to their
// own readers; four small ones (8-bit BMP, two Siemens Somatom CT formats, an older Picker MR
// format) are read here. The first test that claims a file wins; "DICM" at offset 128, behind
// the 128-byte preamble of a Part 10 file, is tested before all others.
#include <cstdint>
#include <string>

#include "common/DicomData.h"
#include "common/FrameOffsetTables.h"

namespace qv {

class BoundedFile;

enum class ImageFormat {
    Unknown,  // no test claims it and it is not DICOM either
    Dicom,
    VoxBo,
    Elscint,
    Genesis,
    Tiff,
    Bmp8,
    BioRad,
    Afni,
    Vff,
    Interfile,
    ParRec,
    Somatom,
    SomatomPlus,
    Vision,
    Vista,
    Minc,
    Ecat,
    Picker,
    Picker2048,
};

struct DetectedFormat {
    ImageFormat format = ImageFormat::Unknown;
    uint64_t dicomStart = 0;  // where the DICOM walk starts
};

// The header to read for a data file: x.REC is read through x.par, x.BRIK through x.HEAD,
// when that file exists (names compared as the file system does). Any other name is kept.
std::string companionHeaderName(const std::string& fileName);

// Runs the tests in their order on an open, non-empty file. `genesis` enables the VoxBo,
// Elscint and GE tests, `interfile` the TIFF, BMP, Bio-Rad and text-header tests, `ecat7` the
// ECAT 7 test.
DetectedFormat detectImageFormat(BoundedFile& file, const std::string& fileName, bool genesis, bool interfile,
                                 bool ecat7);

// True for the four formats read inside the detection.
bool isBuiltInFormat(ImageFormat format);

// Reads one of the four small formats from the open file into a record cleared with its byte
// order set to little-endian; both flags come back true unless the image does not fit the file.
void readBuiltInFormat(ImageFormat format, BoundedFile& file, const std::string& fileName, DICOMdata& d,
                       bool& hdrOk, bool& imageFormatOk, std::string& description);

// Hands the file to its own reader, which opens and closes it itself; `fileName` may come back
// naming the voxel file.
void readForeignFormat(ImageFormat format, bool verbose, bool readOffsetTables, DICOMdata& d, bool& hdrOk,
                       bool& imageFormatOk, std::string& description, std::string& fileName,
                       FrameOffsetTables& tables);

// A short name for messages ("TIFF", "GE Genesis").
const char* formatName(ImageFormat format);

}  // namespace qv
