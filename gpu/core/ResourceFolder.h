#pragma once
// The resource folder that holds the shader files: beside the executable, then where
// VISTRELGL_DIR points, then under the system prefixes. Found once per run (per thread, as all
// process-wide state of the Qt-free libraries); callers append "/" and a file name.
#include <functional>
#include <optional>
#include <string>

namespace qv::gpu {

inline constexpr const char* kResourceFolderVariable = "VISTRELGL_DIR";

// What the search looks at, so that it can run against made-up folders.
struct ResourceSearch {
    std::string executableFolder;  // with its trailing "/"
    std::string executableName;
    std::optional<std::string> VISTRELGL_DIR;      // the variable's value; unset when absent
    std::function<bool(const std::string&)> isFolder;  // an existing directory, links followed
};

// The running program's search: /proc/self/exe, the environment, the real file system.
ResourceSearch processResourceSearch();

// The first candidate that is a folder. When none is, writes " Unable to find Resources
// folder:" and the sixteen system candidates to standard output and returns the last of them.
std::string searchResourceFolder(const ResourceSearch& search);

// The cache of the first answer: later calls return it without searching, writing or even
// asking for the search's inputs.
class ResourceFolderCache {
public:
    std::string get(const std::function<ResourceSearch()>& search);

private:
    std::string GRESOURCEDIR;
};

// The resource folder of this run, without a trailing "/".
std::string RESOURCEDIR();

}  // namespace qv::gpu
