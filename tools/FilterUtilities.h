#pragma once
// Small utilities of the volume tools: a plain pause and the file-readiness test.
#include <string>

namespace qv {

// Sleeps round(seconds × 1000) milliseconds (halves to even); nothing else runs meanwhile.
void DELAY(float seconds);

// True when the file opens for reading and writing and a non-blocking exclusive advisory lock
// (flock) on it succeeds: no other holder has it locked. The file is closed again at once.
bool ISFILEREADY(const std::string& fileName);

}  // namespace qv
