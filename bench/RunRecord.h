#pragma once
// Figures that vary with the machine (software rendering) are kept in a file beside the
// benchmark program, and each run is compared with the one before it: a benchmark more than
// 25 % slower is flagged.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace qv::bench {

// Prints each figure against the previous run's and keeps this run's in its place.
inline void compareWithPreviousRun(const std::map<std::string, double>& milliseconds) {
    const std::filesystem::path recordFile = std::filesystem::read_symlink("/proc/self/exe").string() + ".record";
    std::map<std::string, double> previous;
    {
        std::ifstream in(recordFile);
        std::string name;
        double ms = 0;
        while (in >> name >> ms) previous[name] = ms;
    }
    if (!previous.empty()) std::printf("\nagainst the previous run (%s):\n", recordFile.c_str());
    for (const auto& [name, now] : milliseconds) {
        const auto before = previous.find(name);
        if (before == previous.end()) continue;
        const double change = now / before->second - 1;
        std::printf("%-32s %9.1f ms, was %9.1f ms: %+5.0f %%%s\n", name.c_str(), now, before->second, change * 100,
                    change > 0.25 ? "  SLOWER by more than 25 %" : "");
    }
    std::ofstream out(recordFile);
    for (const auto& [name, now] : milliseconds) out << name << ' ' << now << '\n';
}

}  // namespace qv::bench
