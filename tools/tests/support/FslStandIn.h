#pragma once
// Stand-ins for FSL's tools, written into an application folder's bin/ at test time. Each
// records its argument vector and environment. bet and mcflirt write a gzip NIfTI result made
// from the Analyze volume they are given: bet each non-zero voxel plus 0.5 as floats (and a
// 16-bit mask for "-m"), mcflirt the phases in reverse order as 16-bit values. flirt,
// fslmaths, convert_xfm, fast and cluster write placeholder files under the names the tools
// write (40000 bytes; an Analyze pair when FSLOUTPUTTYPE asks for one).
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

// How the next runs of a stand-in behave: "ok", "fail" (exit 3, no result), "nooutput" (exit
// 0, no result), "wrongsize" (a result one column wider), "notgzip" (uncompressed result),
// "truncated" (result cut short), "chatty" (4 MB of output first), "hang" (sleeps a minute),
// "int16" (bet result as 16-bit), "small" (placeholder results of 100 bytes).
void installFslStandIns(const std::filesystem::path& binFolder);
void setStandInMode(const std::filesystem::path& binFolder, const std::string& tool, const std::string& mode);

// What the last run of the tool received; empty when it never ran.
std::vector<std::string> standInArguments(const std::filesystem::path& binFolder, const std::string& tool);
// Every run of the tool so far, in the order they started writing their records.
std::vector<std::vector<std::string>> standInRuns(const std::filesystem::path& binFolder, const std::string& tool);
std::vector<std::string> standInEnvironment(const std::filesystem::path& binFolder, const std::string& tool);

}  // namespace qv::test
