#pragma once
// READ_DICOM_DATA: the header of a DICOM file (Part 10 or ACR-NEMA, implicit or explicit
// VR, either byte order) into a DICOMdata record. Pixel data are never read or decoded;
// compressed pixel data are only located. Every call is self-contained: several threads
// may read headers at once.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/DicomData.h"
#include "common/ReadResult.h"

namespace qv {

class BoundedFile;

// The desktop program and the perfusion program read three tags differently: the
// perfusion program fills CTPITCH from (0018,9311), ignores the effective echo time
// (0018,9082) and takes the gradient of (0018,9089) from TOSHIBA and SIEMENS files only.
enum class DicomReaderVariant { Manager, Perfusion };

struct DicomReadOptions {
    DicomReaderVariant variant = DicomReaderVariant::Manager;
    // Messages go to standard output through SHOWMESSAGE; they are also returned.
    bool showMessages = true;
    // Also tell how much of the pixel data the file holds (DicomReadResult::pixelData). It
    // costs a look at every fragment of encapsulated pixel data and, for a deflated data set,
    // inflating all of it, so only a caller that takes files still being written asks.
    bool checkPixelData = false;
};

// How much of its pixel data a DICOM file holds.
enum class PixelDataExtent {
    NotReached,  // not asked, no DICOM file, or the walk ended before the pixel data
    None,        // the data set ends whole at the end of the file, without pixel data
    Complete,    // the value, or every fragment and the closing delimiter, lies in the file
    Cut,         // the file ends inside the pixel data or inside its deflated data set
};

// What a read produced beyond the record: its status, the reason when no header was read
// (the file is empty, not DICOM, or ends or is damaged before the pixel data; an input/output
// error's text), and every console message of the read, the foreign readers' included.
struct DicomReadResult : ReadResult {
    // With DicomReadOptions::checkPixelData.
    PixelDataExtent pixelData = PixelDataExtent::NotReached;
    // Offsets and lengths of compressed frames (with LREADJPEGTABLES): entry i at [i - 1].
    std::vector<int32_t> GECATJPEG_POS_TABLE;
    std::vector<int32_t> GECATJPEG_SIZE_TABLE;
    // Palette colour tables (with LREADCOLORTABLES): the high byte of each entry.
    std::vector<uint8_t> RED_TABLE, GREEN_TABLE, BLUE_TABLE;
};

// The system's signature. Every caller of the system passes the switches false, true, false,
// false, true, true, false. LHDROK/LIMAGEFORMATOK: true/true a usable image; true/false a
// header that was read but whose image the system cannot use in place (JPEG, deflated or
// unknown transfer syntax, unsupported bit depth); false/false no header was recognised;
// false/true a foreign reader refused the header. LDYNSTR receives one line per element
// ("GGGG,EEEE,description=value" and a carriage return) when LVERBOSEREAD is set. A missing
// file leaves the record as it was passed; otherwise it is cleared first. Never throws.
DicomReadResult READ_DICOM_DATA(bool LREADJPEGTABLES, bool LVERBOSEREAD, bool LAUTODECAT7, bool LREADECATOFFSETTABLES,
                                bool LAUTODETECTINTERFILE, bool LAUTODETECTGENESIS, bool LREADCOLORTABLES,
                                DICOMdata& LDICOMDATA, bool& LHDROK, bool& LIMAGEFORMATOK, std::string& LDYNSTR,
                                std::string& LFILENAME, const DicomReadOptions& options = {});

// The header of `fileName` into `data` with the switches every caller of the system passes,
// in one call; the record is treated as READ_DICOM_DATA treats it.
DicomReadResult readDicomHeader(const std::string& fileName, DICOMdata& data, const DicomReadOptions& options = {});

// A number written as text from the file's position on (the Siemens Somatom headers): the
// bytes + - . 0-9 E e are kept; the scan stops after a "/" or a zero byte, once 64 characters
// are kept, or at the end of the file, and leaves the position behind the last byte read.
// Nothing kept gives 0; kept characters that are not a number give nothing.
std::optional<double> SOMATOMFLOAT(BoundedFile& file);

}  // namespace qv
