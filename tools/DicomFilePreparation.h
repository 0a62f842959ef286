#pragma once
// Preparing a DICOM file for the voxel readers: repairs of Siemens headers that the header
// reader left incomplete, diffusion values from the Siemens CSA header, decompression in
// place through gdcmconv, and the byte swap of big-endian pixel words. Used by the desktop
// program's loader, sorter and renderers and by the perfusion program.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/DicomData.h"
#include "tools/ProcessLauncher.h"

namespace qv {

enum class SiemensHeaderStatus {
    Corrected,
    WrongFormat,  // no usable field of view or pixel size: the header is unchanged
    Failed,       // unreadable file, or no Pixel Spacing element: the header is unchanged
};

// The message the desktop program shows for WrongFormat.
inline constexpr const char* kWrongDicomFileFormat = "Wrong Dicom File Format!";

// Recovers pixel spacing, image size (from the protocol's fields of view), window, rescale
// and pixel range of a Siemens file whose image size the header reader left at 0 or 1, by
// searching the file's first bytes. message receives what the caller shows or logs.
SiemensHeaderStatus correctsiemensHDR(DICOMdata& d, const std::string& fileName, std::string* message = nullptr);

// Completes the b-value and gradient direction of a Siemens MR image from its CSA header
// and, without a b-value there, from the sequence name (ep_b1000#2). Does nothing when the
// record already holds a b-value and a gradient. False when the file cannot be read.
bool ReadSiemensDiff(DICOMdata& d, const std::string& fileName);

// Replaces a compressed DICOM file by its uncompressed form, made by
// <appFolder>/bin/gdcmconv. The result is written beside the file, checked, and only then
// renamed over it: on any failure (tool missing, failing, hanging, bad result) the file is
// left byte for byte as it was and error says why.
bool UncompressDcm(const std::string& fileName, const std::filesystem::path& appFolder, std::string* error = nullptr,
                   const WaitPump& pump = {}, std::chrono::milliseconds limit = std::chrono::minutes(2));

// w with its two bytes exchanged (big-endian pixel words).
constexpr uint16_t ENDIANWORD(uint16_t w) { return static_cast<uint16_t>((w >> 8) | (w << 8)); }

}  // namespace qv
