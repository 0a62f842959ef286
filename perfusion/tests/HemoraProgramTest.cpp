// The command line and the folders the program works in.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "perfusion/PipelineDriver.h"
#include "perfusion/ProgramShell.h"
#include "support/PerfusionPhantom.h"

namespace qv {
namespace {

using test::runHemoraProgram;
using test::TempFolder;

TEST(HemoraProgram, HelpUnknownOptionAndMissingArgument) {
    TempFolder dir;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string output;  // exact, or a prefix when it ends in "*"
    };
    // Positions count from 1 without the program name, so "--bogus" after "index.ind" is at
    // position 2. That file does not exist here, yet the option error is what gets reported.
    const Case cases[] = {
        {{"-h"}, 0, "Usage: Hemora -h\n"},
        {{"--help"}, 0, "Usage: Hemora -h\n"},
        {{"-x"}, kHemoraBadOption, "Invalid option at position 1: \"-x\"\n"},
        {{"index.ind", "--bogus"}, kHemoraBadOption, "Invalid option at position 2: \"--bogus\"\n"},
    };
    for (const Case& c : cases) {
        const auto run = runHemoraProgram(dir.path(), c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_EQ(run.output, c.output) << c.args[0];
    }
    // No dbdefaults.ini here: neither help nor the option error read any file, and without an
    // argument the run fails after "Initializing...".
    const auto missing = runHemoraProgram(dir.path(), {});
    // The failure must come from the absent dbdefaults.ini, named in the output, and before any
    // loading starts.
    EXPECT_EQ(missing.status, kHemoraFailed);
    EXPECT_NE(missing.output.find("Initializing..."), std::string::npos);
    EXPECT_NE(missing.output.find("dbdefaults.ini"), std::string::npos);
    EXPECT_EQ(missing.output.find("Loading Volume"), std::string::npos);

    std::ofstream(dir.path() / "dbdefaults.ini") << "@" << dir.path().string() << "/Incoming/\n";
    std::filesystem::create_directories(dir.path() / "dcmshare" / "dcmdata");
    const auto noList = runHemoraProgram(dir.path(), {});
    EXPECT_EQ(noList.status, kHemoraFailed);
    EXPECT_NE(noList.output.find("Unable to open file"), std::string::npos);
    EXPECT_EQ(noList.output.find("Process ended"), std::string::npos);
}

// The maps could not be stored: the run ends before it loads the series, names the folder and
// leaves nothing behind.
TEST(HemoraProgram, StoreFolderThatCannotTakeTheMapsEndsTheRunBeforeLoading) {
    // Two ways the store path can be unusable: nothing there, or a regular file where the folder
    // should be.
    enum class Store { Missing, AFile };
    for (const Store kind : {Store::Missing, Store::AFile}) {
        TempFolder dir;
        test::PhantomConfig c;
        c.T = 2;
        const test::Phantom p = test::writePhantom(c, dir.path());
        // Both cases start without the store folder, whatever the phantom writer set up.
        std::filesystem::remove_all(dir.path() / "dcmshare");
        if (kind == Store::AFile) {
            // The parent has to exist first, since an output stream creates no folders and would
            // fail silently.
            std::filesystem::create_directories(dir.path() / "dcmshare");
            std::ofstream(p.storeFolder) << "not a folder";
        }
        const auto run = runHemoraProgram(p.appFolder, {p.indexFile.string()}, {"HEMORA_CPU_COUNT=1"});
        EXPECT_EQ(run.status, kHemoraFailed) << run.output;
        // The message shows the path in the program's own form, with a trailing slash, hence the
        // slash added here.
        EXPECT_NE(run.output.find("The store folder \"" + p.storeFolder.string() + "/\" does not exist or cannot be written"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("Loading Volume"), std::string::npos) << run.output;
        // The program must neither create the missing folder nor remove the file that stands in
        // its place.
        EXPECT_EQ(std::filesystem::exists(p.storeFolder), kind == Store::AFile);
        EXPECT_FALSE(std::filesystem::exists(p.appFolder / "Temp"));
    }
}

// Calls findFolders directly, without starting the program, and checks the paths it leaves in the
// state.
TEST(HemoraProgram, FoldersFromLineZeroOfDbdefaults) {
    TempFolder dir;
    const std::string app = dir.path().string() + "/";
    struct Case {
        std::string line0;
        std::string store;
        bool defaultMessage;
    };
    // The fallback store lies under HOME, or under the root when HOME is unset. The slash is added
    // only if missing, so the joined path has no double slash.
    const std::string home = [] {
        const char* h = std::getenv("HOME");
        std::string s = h ? h : "/";
        return s.back() == '/' ? s : s + "/";
    }();
    const Case cases[] = {
        {"@/data/Incoming/", "/data/dcmshare/dcmdata/", false},
        {"@/data/Incoming", "/data/dcmshare/dcmdata/", false},
        {"@/data/Incoming/\r", "/data/dcmshare/dcmdata/", false},
        {"/data/Incoming/", home + "Documents/dcmshare/dcmdata/", true},
        {"", home + "Documents/dcmshare/dcmdata/", true},
    };
    for (const Case& c : cases) {
        // Opening the file truncates it, so each case replaces the previous one's text.
        std::ofstream(dir.path() / "dbdefaults.ini") << c.line0 << "\n0\n";
        HemoraState state;
        std::ostringstream out;
        state.out = &out;
        // The last argument is the program's own folder. It must be ignored here because the
        // starting folder is not the root.
        findFolders(state, dir.path().string(), "/opt/elsewhere/");
        EXPECT_EQ(state.APPFOLDERPATH, app);
        EXPECT_EQ(state.STOREPATH, c.store) << c.line0;
        EXPECT_EQ(state.DBPATH, c.store);
        EXPECT_EQ(out.str().find("Default Database Directory selected: ") != std::string::npos, c.defaultMessage);
    }
    // Started from the root folder, the program's own folder is the application folder.
    HemoraState state;
    std::ostringstream out;
    state.out = &out;
    findFolders(state, "/", app);
    EXPECT_EQ(state.APPFOLDERPATH, app);
    // An empty dbdefaults.ini has no line 0.
    std::ofstream(dir.path() / "dbdefaults.ini", std::ios::trunc).flush();
    // Unlike the blank line above, which falls back to the home folder, a file of zero bytes is an
    // error.
    EXPECT_THROW(findFolders(state, dir.path().string(), "/"), HemoraError);
}

}  // namespace
}  // namespace qv
