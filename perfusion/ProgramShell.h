#pragma once
// The perfusion program's command line: "Hemora <index.ind>", or "-h"/"--help" for the usage
// line. Exit status 0 after a complete run or the usage line, non-zero after any failure.
#include <iosfwd>
#include <string>
#include <vector>

namespace qv {

inline constexpr int kHemoraFailed = 1;
inline constexpr int kHemoraBadOption = 2;

// Environment names of the two developer hooks.
inline constexpr const char* kHemoraCpuCountVariable = "HEMORA_CPU_COUNT";
inline constexpr const char* kHemoraRawMapsVariable = "HEMORA_RAW_MAPS";

// args[0] is the program as started. Reads the two hooks from the environment.
int runHemora(const std::vector<std::string>& args, std::ostream& out);

}  // namespace qv
