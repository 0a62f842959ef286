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
};

// What a read produced beyond the record and the two validity flags.
struct DicomReadResult {
    // The file exists but could not be opened or read; both flags are then false.
    bool ioError = false;
    std::string ioErrorText;
    // Why no header was read, for the caller to show: the file is empty, not DICOM, or ends
    // (or is damaged) before the pixel data. Empty when a header was read; an input/output
    // error is told by ioErrorText instead.
    std::string failure;
    // Every console message of the read, in order.
    std::vector<std::string> messages;
    // Offsets and lengths of compressed frames (with LREADJPEGTABLES): entry i at [i - 1].
    std::vector<int32_t> GECATJPEG_POS_TABLE;
    std::vector<int32_t> GECATJPEG_SIZE_TABLE;
    // Palette colour tables (with LREADCOLORTABLES): the high byte of each entry.
    std::vector<uint8_t> RED_TABLE, GREEN_TABLE, BLUE_TABLE;
};

// Every caller of the system passes the switches false, true, false, false, true, true,
// false. LHDROK/LIMAGEFORMATOK: true/true a usable image; true/false a header that was read
// but whose image the system cannot use in place (JPEG, deflated or unknown transfer
// syntax, unsupported bit depth); false/false no header was recognised. LDYNSTR receives
// one line per element ("GGGG,EEEE,description=value" and a carriage return) when
// LVERBOSEREAD is set. Never throws.
DicomReadResult READ_DICOM_DATA(bool LREADJPEGTABLES, bool LVERBOSEREAD, bool LAUTODECAT7, bool LREADECATOFFSETTABLES,
                                bool LAUTODETECTINTERFILE, bool LAUTODETECTGENESIS, bool LREADCOLORTABLES,
                                DICOMdata& LDICOMDATA, bool& LHDROK, bool& LIMAGEFORMATOK, std::string& LDYNSTR,
                                std::string& LFILENAME, const DicomReadOptions& options = {});

// The same with the switches every caller of the system passes.
DicomReadResult readDicomHeader(const std::string& fileName, DICOMdata& data, bool& headerOk, bool& imageOk,
                                const DicomReadOptions& options = {});

// A number written as text from the file's position on (the Siemens Somatom headers): the
// bytes + - . 0-9 E e are kept; the scan stops after a "/" or a zero byte, once 64 characters
// are kept, or at the end of the file, and leaves the position behind the last byte read.
// Nothing kept gives 0; kept characters that are not a number give nothing.
std::optional<double> SOMATOMFLOAT(BoundedFile& file);

}  // namespace qv
