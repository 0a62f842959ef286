#pragma once
// The resident memory of this process, from /proc: a field of its status, and the reset of
// its peak (VmHWM) so that a step's own peak can be read.
#include <fstream>
#include <string>

namespace qv::bench {

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in bytes.
inline double statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) * 1024.0;
    return 0;
}

// From here on VmHWM is the highest resident size since this call.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace qv::bench
