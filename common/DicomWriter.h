#pragma once
// WRITE_DICOM: the header of a one-image DICOM file (Part 10 preamble, file meta group, then a
// fixed element list in groups 0008 to 0028, every group length filled in), ending with the
// pixel data element's tag and length. The film-page export and the perfusion maps write
// through it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/DicomData.h"

namespace qv {

// Fixed-point text with `decimals` digits after a "." (F6, F3, F1, F0), whatever the locale.
std::string dicomFixedText(double value, int decimals);
// A time as DICOM writes it (HHMMSS, HHMM or HH, with up to six decimals of the second) from
// the forms a record may hold: itself, "hh:mm:ss" and the reader's "HHMMSS:FFFFFF"; empty when
// the text is no time of day.
std::string dicomTimeText(std::string_view time);
// The shortest text with at most 8 significant digits (G): 1 for 1.0, 0.5 for 0.5.
std::string dicomGeneralText(double value);

// The header bytes of `record` (the writer's whole output but the pixels), or, when the
// record cannot be written as valid DICOM (a UID longer than 64 characters, a number that
// no decimal string of 16 characters shows, a text too long for its length field), no
// bytes and the reason.
struct DicomHeaderBytes {
    std::vector<uint8_t> bytes;
    std::string refusal;
};
// `dicom3` true: Part 10 file, explicit VR little endian. False: ACR-NEMA style, implicit
// VR, no preamble and no meta group.
DicomHeaderBytes buildDicomHeader(const DICOMdata& record, bool dicom3);

// Sets LSZ to the header's length, the offset of the first pixel byte, and writes the file
// LFILENAME, replacing any file of that name; an empty name writes nothing but still sets
// LSZ. With `pixels` (exactly IMAGESZ bytes) the whole image is written at once and the
// file appears only when complete; without, the caller appends IMAGESZ pixel bytes itself.
// Every element is little-endian whatever the record's LITTLE_ENDIAN_ says, and the file
// names the explicit VR little endian transfer syntax.
// Returns false, after a one-line message, when the record is refused or the file cannot be
// written; LSZ is then 0 and no file of that name is created or changed.
bool WRITE_DICOM(const std::string& LFILENAME, const DICOMdata& LINPUTDICOMDATA, int32_t& LSZ, bool LDICOM3,
                 std::span<const uint8_t> pixels = {});

}  // namespace qv
