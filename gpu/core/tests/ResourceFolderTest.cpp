/*
 * Checks how a resource folder is chosen among candidates, how the choice is cached, and how a
 * texel's colour bytes lie in memory. The search tests run on a made-up set of folders, handed to
 * the search as a predicate, so they touch no disk and can count how often a search is requested.
 * The test of the process-wide lookup instead uses a real temporary folder and the real
 * environment variable. Console output is captured as well, because a failed search has to report
 * its candidates once and a successful one has to stay silent.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "gpu/core/PixelTypes.h"
#include "gpu/core/ResourceFolder.h"

namespace qv::gpu {
namespace {

// A search over made-up folders that counts how often it was asked for.
struct FakeFolders {
    // Paths match as exact strings, so "/env/shaders" and "/env/shaders/" are different folders
    // here.
    std::set<std::string> existing;
    int searches = 0;

    ResourceSearch search(std::optional<std::string> variable) {
        ++searches;
        ResourceSearch s;
        s.executableFolder = "/apps/qv/";
        s.executableName = "QVManager";
        s.VISTRELGL_DIR = std::move(variable);
        // The predicate holds a pointer to this object, so the object must outlive the returned
        // search. It reads the set at call time and therefore sees folders inserted later.
        s.isFolder = [this](const std::string& path) { return existing.count(path) > 0; };
        return s;
    }
};

TEST(ResourceFolder, SearchOrder) {
    struct Case {
        const char* what;
        std::set<std::string> existing;
        std::optional<std::string> variable;
        std::string expected;
    } cases[] = {
        {"beside the executable wins over the variable", {"/apps/qv/Resources", "/env/shaders"}, "/env/shaders",
         "/apps/qv/Resources"},
        {"the variable, as written", {"/env/shaders/"}, "/env/shaders/", "/env/shaders/"},
        {"a variable naming a missing folder is skipped", {"/usr/share/VistrelGL"}, "/missing", "/usr/share/VistrelGL"},
        {"an empty variable is skipped", {"/opt/VistrelGL"}, "", "/opt/VistrelGL"},
        {"the program's own name before VistrelGL", {"/usr/local/QVManager", "/opt/VistrelGL/Resources"}, std::nullopt,
         "/opt/VistrelGL/Resources"},
        {"Resources before the bare folder", {"/usr/local/QVManager", "/usr/local/QVManager/Resources"}, std::nullopt,
         "/usr/local/QVManager/Resources"},
    };
    for (const Case& c : cases) {
        // Fresh folders for each case, so no case sees the folders of another.
        FakeFolders folders{c.existing};
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(searchResourceFolder(folders.search(c.variable)), c.expected) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
    }
}

TEST(ResourceFolder, NothingFoundIsToldOnceAndCached) {
    FakeFolders folders;
    ResourceFolderCache cache;
    ::testing::internal::CaptureStdout();
    const std::string first = cache.get([&] { return folders.search("/missing"); });
    const std::string firstOutput = ::testing::internal::GetCapturedStdout();
    // With no candidate present the result is still a path, the last one tried, and not an empty
    // string.
    EXPECT_EQ(first, "/usr/share/VistrelGL");
    // The listing gives four candidates per root, the program's own name before VistrelGL and
    // Resources before the bare folder. The variable's folder and the one beside the executable
    // are tried but not listed.
    EXPECT_EQ(firstOutput,
              " Unable to find Resources folder:\n"
              "  /opt/QVManager/Resources\n  /opt/QVManager\n  /opt/VistrelGL/Resources\n  /opt/VistrelGL\n"
              "  /usr/local/QVManager/Resources\n  /usr/local/QVManager\n  /usr/local/VistrelGL/Resources\n"
              "  /usr/local/VistrelGL\n"
              "  /usr/local/share/QVManager/Resources\n  /usr/local/share/QVManager\n"
              "  /usr/local/share/VistrelGL/Resources\n  /usr/local/share/VistrelGL\n"
              "  /usr/share/QVManager/Resources\n  /usr/share/QVManager\n  /usr/share/VistrelGL/Resources\n"
              "  /usr/share/VistrelGL\n");

    folders.existing.insert("/apps/qv/Resources");  // created later: not found until a restart
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(cache.get([&] { return folders.search("/missing"); }), first);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The second get never ran its callback, so the cache also keeps the fallback of a failed
    // search.
    EXPECT_EQ(folders.searches, 1);
}

TEST(ResourceFolder, ThisProgramFindsTheVariablesFolder) {
    // No Resources folder lies beside a test program, so the variable decides.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("qv-resources-" + std::to_string(::getpid()));
    // The folder must exist before the first lookup, since a variable that names a missing folder
    // is skipped. The process id in its name keeps parallel runs apart.
    std::filesystem::create_directories(folder);
    ::setenv(kResourceFolderVariable, folder.c_str(), 1);
    EXPECT_EQ(RESOURCEDIR(), folder.string());
    std::filesystem::remove(folder);
    // The folder is gone by now, so the same answer can only come from the cached first lookup. An
    // earlier lookup in this process would likewise have fixed the answer before the variable was
    // set.
    EXPECT_EQ(RESOURCEDIR(), folder.string());
}

TEST(PixelTypes, SetRgbaKeepsTheByteOrderOfATexel) {
    const TRGBA p = SETRGBA(1, 2, 3, 4);
    // Looks at the texel as raw memory, where red must come first and alpha last whatever the
    // machine's byte order.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
    EXPECT_EQ((std::array<uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]}), (std::array<uint8_t, 4>{1, 2, 3, 4}));
    TVec3i d{3, 4, 5};
    d[2] = 6;
    EXPECT_EQ(d.Z, 6);
    EXPECT_EQ(d[0], 3);
}

}  // namespace
}  // namespace qv::gpu
