/*
 * Checks processor counting, the string helpers it relies on, and whether a file is ready when
 * another holder has locked it. A generator builds cpuinfo text, which goes straight to the line
 * counter and once through a real temporary file to the path version, so both entry points must
 * agree on the same input. Temporary names carry the process id, so test processes running at the
 * same time do not share a file.
 */
#include "tools/ProcessorCount.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tools/FilterUtilities.h"

#include <fcntl.h>
#include <sys/file.h>

namespace qv {
namespace {

// /proc/cpuinfo of `packages` sockets with `cores` cores of `threads` hardware threads each.
std::vector<std::string> cpuinfo(int packages, int cores, int threads, bool hexPackage = false) {
    std::vector<std::string> lines;
    int processor = 0;
    // Threads form the outer loop, so the second thread of a core comes a whole round later: with
    // 2 packages of 4 cores, processors 0 and 8 are both package 0, core 0. Counting changes
    // between neighbouring records would therefore give a wrong result.
    for (int t = 0; t < threads; ++t)
        for (int p = 0; p < packages; ++p)
            for (int c = 0; c < cores; ++c) {
                lines.push_back("processor\t: " + std::to_string(processor++));
                lines.push_back("vendor_id\t: GenuineIntel");
                // The digits after 0x are decimal, so the hexadecimal form is right only for
                // package numbers below 10.
                lines.push_back(hexPackage ? "physical id\t: 0x" + std::to_string(p) : "physical id\t: " + std::to_string(p));
                lines.push_back("siblings\t: " + std::to_string(cores * threads));
                lines.push_back("core id\t\t: " + std::to_string(c));
                lines.push_back("");
            }
    return lines;
}

TEST(ProcessorCount, PhysicalCountOfFixtures) {
    struct Case {
        std::vector<std::string> lines;
        uint32_t expected;
    };
    // Core ids start again in each package, so a core is known by the pair of package and core:
    // cpuinfo(2, 4, 2) lists 16 processors with 4 different core ids, but 8 pairs.
    const Case cases[] = {
        {cpuinfo(2, 4, 2), 8},
        {cpuinfo(1, 4, 2), 4},
        {cpuinfo(1, 1, 1), 1},
        {cpuinfo(2, 2, 1, true), 4},
        {{}, 1},  // empty: one record of zeros
        {{"processor : 0", "cpu number : 0", "processor : 1", "cpu number : 1"}, 2},
        {{"processor : 0", "core id : x", "processor : 1", "core id : 0"}, 1},  // not a number reads 0
    };
    for (const auto& c : cases) EXPECT_EQ(TNumCPULib::physicalCountOfLines(c.lines), c.expected);

    const auto path = std::filesystem::temp_directory_path() / ("cpuinfo-" + std::to_string(getpid()));
    {
        std::ofstream out(path);
        for (const auto& l : cpuinfo(2, 4, 2)) out << l << '\n';
    }
    EXPECT_EQ(TNumCPULib::GETPHYSICALCPUCOUNTLINUX(path), 8u);
    std::filesystem::remove(path);
    EXPECT_EQ(TNumCPULib::GETPHYSICALCPUCOUNTLINUX(path.string()), 1u);  // missing file
}

TEST(ProcessorCount, LogicalCountIsTheOnlineCount) {
    EXPECT_EQ(TNumCPULib::GETAPPROPRIATESYSCONFNUMBER(), 84);
    EXPECT_EQ(TNumCPULib::GETLOGICALCPUCOUNT(), static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
}

TEST(ProcessorCount, StringHelpers) {
    using V = std::vector<std::string>;
    EXPECT_EQ(TNumCPULib::SPLITSTRING("", ' '), V{});
    // Two separators in a row and one at the end each give an empty piece, yet an empty text gives
    // no piece at all.
    EXPECT_EQ(TNumCPULib::SPLITSTRING("a  b ", ' '), (V{"a", "", "b", ""}));
    EXPECT_EQ(TNumCPULib::PARSELASTSTRING("core id\t\t: 3 "), "");
    EXPECT_EQ(TNumCPULib::PARSELASTSTRING("core id\t\t: 3"), "3");
    struct IntCase {
        const char* text;
        int32_t expected;
    };
    // No text here spells -7, so getting it back proves that the default was returned. Only the
    // last word counts: "0x1 0x2" reads 2.
    const IntCase ints[] = {{"physical id : 0x1F", 31}, {"a : 0X10", 16}, {"a : 12", 12},   {"a : -4", -4},
                            {"a : x", -7},             {"a : 0x", -7},   {"a : 0x1 0x2", 2}, {"a : 0x10x2", -7},
                            {"a : 99999999999", -7}};
    for (const auto& c : ints) EXPECT_EQ(TNumCPULib::PARSELASTINT32(c.text, -7), c.expected) << c.text;
    EXPECT_TRUE(TNumCPULib::BEGINSWITH("processor : 1", "processor", false, 1));
    EXPECT_FALSE(TNumCPULib::BEGINSWITH("Processor : 1", "processor", false, 1));
    EXPECT_TRUE(TNumCPULib::BEGINSWITH("Processor : 1", "processor", true, 1));
    // The start position counts from 1, so 3 is the "c" of "a core".
    EXPECT_TRUE(TNumCPULib::BEGINSWITH("a core", "core", false, 3));
    EXPECT_FALSE(TNumCPULib::BEGINSWITH("a co", "core", false, 3));
    EXPECT_FALSE(TNumCPULib::BEGINSWITH("abc", "", false, 1));
}

TEST(FilterUtilities, FileIsReadyOnlyWhenNobodyHoldsItsLock) {
    const auto path = std::filesystem::temp_directory_path() / ("ready-" + std::to_string(getpid()));
    EXPECT_FALSE(ISFILEREADY(path));
    { std::ofstream(path) << "x"; }
    EXPECT_TRUE(ISFILEREADY(path));
    const int holder = open(path.c_str(), O_RDWR);
    // A flock lock belongs to the open file, not to the process, so a second open of the same path
    // conflicts with it even within this test.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    EXPECT_FALSE(ISFILEREADY(path));
    close(holder);
    EXPECT_TRUE(ISFILEREADY(path));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace qv
