#pragma once
// How many processors the machine has: the logical processors online, and the distinct
// physical cores that /proc/cpuinfo lists.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// One logical processor as /proc/cpuinfo describes it.
struct TLogicalProcessor {
    uint32_t PROCESSORNUMBER = 0;
    uint32_t PHYSICALPROCESSORNUMBER = 0;  // core
    uint32_t PHYSICALPACKAGENUMBER = 0;    // socket
    static TLogicalProcessor CREATE(uint32_t processor, uint32_t core, uint32_t package) {
        return {processor, core, package};
    }
};

using TNUMCPULIBSTRINGARRAY = std::vector<std::string>;

struct TNumCPULib {
    // Processors online now (sysconf(_SC_NPROCESSORS_ONLN)), asked anew at every call. A failed
    // query answers -1, which reads as 4294967295 here and as -1 in a signed count.
    static uint32_t GETLOGICALCPUCOUNT();
    static uint32_t GETLOGICALCPUCOUNTLINUX();
    static int32_t GETAPPROPRIATESYSCONFNUMBER();
    // Distinct (core, package) pairs of /proc/cpuinfo, or of the given file; at least 1.
    static uint32_t GETPHYSICALCPUCOUNT();
    static uint32_t GETPHYSICALCPUCOUNTLINUX(const std::string& cpuinfoPath = "/proc/cpuinfo");
    static uint32_t physicalCountOfLines(const std::vector<std::string>& lines);

    static TNUMCPULIBSTRINGARRAY SPLITSTRING(std::string_view text, char delimiter);
    static std::string PARSELASTSTRING(std::string_view text);
    static int32_t PARSELASTINT32(std::string_view text, int32_t fallback);
    static bool BEGINSWITH(std::string_view text, std::string_view prefix, bool ignoreCase, int32_t start);
    // Fills the list with the file's lines; a missing file leaves the list as it was.
    static void READFILECONTENTS(const std::string& path, std::vector<std::string>& lines);
};

}  // namespace qv
