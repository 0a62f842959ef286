#pragma once
// Reading of gzip-compressed files (the NIfTI results of the FSL tools) through zlib.
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Appends the whole decompressed content of the gzip file to stream. False, with the reason
// in error, for a missing file, a file that is not gzip data, or damaged or truncated data;
// stream then holds what was appended before the fault.
bool DECOMPRESSGZIP(const std::string& fileName, std::vector<uint8_t>& stream, std::string* error = nullptr);

}  // namespace qv
