#include "tools/FslLauncher.h"

#include <charconv>
#include <cstdlib>

#include "common/FileNames.h"

namespace qv {

std::string GETFSLDIR(const FslSettings& settings) { return settings.appFolder; }

std::string fslBinFolder(const FslSettings& settings) { return GETFSLDIR(settings) + "/bin"; }

std::vector<std::string> fslEnvironment(const FslSettings& settings) {
    const std::string base = GETFSLDIR(settings);
    const char* path = std::getenv("PATH");
    return {
        "FSLDIR=" + base,
        "LD_LIBRARY_PATH=" + fslBinFolder(settings),
        "PATH=" + std::string(path ? path : "") + ":" + base + ":" + fslBinFolder(settings),
        "FSLCLUSTER_MAILOPTS=\"n\"",
        "FSLOUTPUTTYPE=NIFTI_GZ",
    };
}

RunResult FSLCMD(const FslSettings& settings, const std::string& tool, const std::vector<std::string>& words) {
    ProcessOptions options;
    options.program = fslBinFolder(settings) + "/" + tool;
    options.arguments = words;
    options.environment = fslEnvironment(settings);
    options.output = ChildOutput::Relay;
    options.mergeStderr = true;
    options.onLine = [&settings](const std::string& line) {
        if (settings.riteln) settings.riteln(line);
    };
    if (settings.riteln) {
        std::string commandLine = options.program;
        for (const auto& w : words) commandLine += " " + w;
        settings.riteln(commandLine);
    }
    return runProcess(options, settings.timeLimit, settings.pump);
}

std::string fslNumber(float value) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

namespace {

FslRun runBet(const FslSettings& settings, const std::string& input, const std::vector<std::string>& last) {
    FslRun r;
    r.output = CHANGEFILEPREFIX(input, "b");
    std::vector<std::string> words{input, r.output};
    if (settings.brainMask) words.push_back("-m");
    words.insert(words.end(), {"-S", "-B", "-R"});
    words.insert(words.end(), last.begin(), last.end());
    r.run = FSLCMD(settings, "bet", words);
    return r;
}

}  // namespace

FslRun FSLBET(const FslSettings& settings, const std::string& input, float fraction) {
    return runBet(settings, input, {"-f", fslNumber(fraction)});
}

FslRun FSLBETF(const FslSettings& settings, const std::string& input) { return runBet(settings, input, {"-F"}); }

FslRun FSLMCFLIRT(const FslSettings& settings, const std::string& input) {
    FslRun r;
    r.output = CHANGEFILEPREFIX(input, "r");
    r.run = FSLCMD(settings, "mcflirt", {"-in", input, "-o", r.output, "-cost", "mutualinfo"});
    return r;
}

}  // namespace qv
