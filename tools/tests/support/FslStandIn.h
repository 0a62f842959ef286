#pragma once
// Stand-ins for FSL's bet and mcflirt, written into an application folder's bin/ at test
// time. Each records its argument vector and environment and writes a gzip NIfTI result made
// from the Analyze volume it is given: bet writes each non-zero voxel plus 0.5 as floats
// (and a 16-bit mask for "-m"), mcflirt the phases in reverse order as 16-bit values.
#include <filesystem>
#include <string>
#include <vector>

#include "support/FreshFolder.h"
#include "tools/FslLauncher.h"

namespace qv::test {

// An application folder whose bin/ links our own programs of the build (bet, mcflirt), as
// the system finds them.
struct BuiltToolsApp {
    FreshFolder root;
    FslSettings settings;
    explicit BuiltToolsApp(const std::vector<std::string>& tools);
};

// How the next runs of a stand-in behave: "ok", "fail" (exit 3, no result), "wrongsize"
// (a result one column wider), "notgzip" (uncompressed result), "truncated" (result cut short),
// "chatty" (4 MB of output first), "hang" (sleeps a minute), "int16" (bet result as 16-bit).
void installFslStandIns(const std::filesystem::path& binFolder);
void setStandInMode(const std::filesystem::path& binFolder, const std::string& tool, const std::string& mode);

// What the last run of the tool received; empty when it never ran.
std::vector<std::string> standInArguments(const std::filesystem::path& binFolder, const std::string& tool);
std::vector<std::string> standInEnvironment(const std::filesystem::path& binFolder, const std::string& tool);

}  // namespace qv::test
