/*
 * Finds the Resources folder and remembers it. The process's facts are gathered into a
 * ResourceSearch, the search works on that alone, and a cache runs both on first use.
 */
#include "gpu/core/ResourceFolder.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "common/ConsoleDialogs.h"

namespace qv::gpu {

namespace {

// The system candidates in search order: prefix outermost, then name, then ending.
std::vector<std::string> systemCandidates(const std::string& executableName) {
    std::vector<std::string> candidates;
    for (const char* prefix : {"/opt/", "/usr/local/", "/usr/local/share/", "/usr/share/"})
        for (const std::string& name : {executableName, std::string("VistrelGL")})
            for (const char* ending : {"/Resources", ""}) candidates.push_back(prefix + name + ending);
    return candidates;
}

}  // namespace

ResourceSearch processResourceSearch() {
    ResourceSearch search;
    std::error_code ec;
    // If the link cannot be read, the path is empty, so the folder becomes "/" and the name "".
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    search.executableFolder = exe.parent_path().string() + "/";
    search.executableName = exe.filename().string();
    if (const char* value = std::getenv(kResourceFolderVariable)) search.VISTRELGL_DIR = value;
    search.isFolder = [](const std::string& path) {
        std::error_code error;
        return std::filesystem::is_directory(path, error);
    };
    return search;
}

// The first existing folder wins: beside the executable, then the environment's, then the system
// candidates. When none exists, the last candidate is still returned, so a result does not prove
// that the folder is there.
std::string searchResourceFolder(const ResourceSearch& search) {
    const std::string beside = search.executableFolder + "Resources";
    if (search.isFolder(beside)) return beside;
    if (search.VISTRELGL_DIR && !search.VISTRELGL_DIR->empty() && search.isFolder(*search.VISTRELGL_DIR))
        return *search.VISTRELGL_DIR;
    const std::vector<std::string> candidates = systemCandidates(search.executableName);
    for (const std::string& candidate : candidates)
        if (search.isFolder(candidate)) return candidate;
    MSG(" Unable to find Resources folder:");
    for (const std::string& candidate : candidates) MSG("  " + candidate);
    return candidates.back();
}

std::string ResourceFolderCache::get(const std::function<ResourceSearch()>& search) {
    // A fallback path is kept too, so a folder created later goes unnoticed.
    if (GRESOURCEDIR.empty()) GRESOURCEDIR = searchResourceFolder(search());
    return GRESOURCEDIR;
}

std::string RESOURCEDIR() {
    // One cache per thread needs no lock; each thread searches once.
    thread_local ResourceFolderCache cache;
    return cache.get(processResourceSearch);
}

}  // namespace qv::gpu
