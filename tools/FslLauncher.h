#pragma once
// Runs FSL's command-line tools from <application folder>/bin with the environment FSL needs.
// Every command is an argument vector: a path with blanks stays one argument.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tools/ProcessLauncher.h"

namespace qv {

struct FslSettings {
    // The application folder, ending with "/": FSLDIR, and the bin folder below it.
    std::string appFolder;
    // The perfusion program asks bet for the brain mask too ("-m"); the desktop program not.
    bool brainMask = false;
    // A tool still running after this long is stopped and its step fails.
    std::chrono::milliseconds timeLimit = std::chrono::minutes(30);
    // Called while a tool runs, so that a window can stay responsive.
    WaitPump pump;
    // Message sink (RITELN): each command line before its start and each output line of the
    // tool. Without one, the text is discarded.
    std::function<void(const std::string&)> riteln;
    // The maker's contact address in the tool-missing messages.
    std::string contactAddress = "support@marvolt.example";
};

// The base folder of the tools: the application folder.
std::string GETFSLDIR(const FslSettings& settings);
// The bin folder: the base folder followed by "/bin" (the doubled separator is harmless).
std::string fslBinFolder(const FslSettings& settings);

// Exactly what a tool's process gets as its environment: FSLDIR, LD_LIBRARY_PATH, PATH (ours
// followed by the base and the bin folder), FSLCLUSTER_MAILOPTS="n" with its quotes, and
// FSLOUTPUTTYPE=NIFTI_GZ.
std::vector<std::string> fslEnvironment(const FslSettings& settings);

// Runs bin/<tool> with the words and waits for its end, standard error merged into standard
// output and every line handed to the message sink.
RunResult FSLCMD(const FslSettings& settings, const std::string& tool, const std::vector<std::string>& words);

// A builder's output name (what the tool was told to write) and how the tool ended.
struct FslRun {
    std::string output;
    RunResult run;
};

// bet on one volume: output b<input>, words input, output, [-m,] -S, -B, -R, -f, fraction.
FslRun FSLBET(const FslSettings& settings, const std::string& input, float fraction);
// bet on every volume of a 4D file: the same with -F in place of -f and the fraction.
FslRun FSLBETF(const FslSettings& settings, const std::string& input);
// mcflirt: output r<input>, words -in, input, -o, output, -cost, mutualinfo.
FslRun FSLMCFLIRT(const FslSettings& settings, const std::string& input);

// A float in plain decimal notation with ".", as short as reads back the same value (0.5, 0.1).
std::string fslNumber(float value);

}  // namespace qv
