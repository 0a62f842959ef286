#pragma once
// What a header reader tells its caller: one status, the reason when nothing usable was read,
// and every console message of the read in order. Readers return it instead of throwing.
#include <string>
#include <vector>

namespace qv {

enum class ReadStatus {
    Usable,      // a header was read and the image can be used in place
    HeaderOnly,  // a header was read; the image cannot be used in place (compressed, unsupported depth)
    Refused,     // the file's format was recognised, but its reader refused the header
    NotRead,     // the file is missing or empty, or no header was recognised
    IoError,     // the file exists but could not be read
};

struct ReadResult {
    ReadStatus status = ReadStatus::NotRead;
    // Why no header was read (the input/output error's text for IoError); empty once one was.
    std::string message;
    std::vector<std::string> messages;

    bool headerRead() const { return status == ReadStatus::Usable || status == ReadStatus::HeaderOnly; }
    bool usable() const { return status == ReadStatus::Usable; }
};

// The status that a reader's header-read and image-format flags stand for.
inline ReadStatus statusOfFlags(bool headerOk, bool imageFormatOk) {
    if (headerOk) return imageFormatOk ? ReadStatus::Usable : ReadStatus::HeaderOnly;
    return imageFormatOk ? ReadStatus::Refused : ReadStatus::NotRead;
}

// The two flags of the system's reader signatures: a refused header keeps the image-format
// flag set, as the foreign readers leave it.
inline void flagsOfStatus(ReadStatus status, bool& headerOk, bool& imageFormatOk) {
    headerOk = status == ReadStatus::Usable || status == ReadStatus::HeaderOnly;
    imageFormatOk = status == ReadStatus::Usable || status == ReadStatus::Refused;
}

}  // namespace qv
