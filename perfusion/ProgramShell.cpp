/*
 * Turns the command line and two environment variables into one pipeline run and an exit status.
 * Options are checked before anything else, so a bad option or a help request ends the program
 * without starting the pipeline. Exceptions derived from std::exception are caught here and become
 * a printed message and a failure status.
 */
#include "perfusion/ProgramShell.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <ostream>

#include "common/NumberConversion.h"
#include "perfusion/PipelineDriver.h"

namespace qv {

namespace {

std::string executableFolder(const std::string& argv0) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable /proc link, the name the program was started with is resolved against the
    // current folder.
    if (ec) exe = std::filesystem::absolute(argv0, ec);
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

int runHemora(const std::vector<std::string>& args, std::ostream& out) {
    const std::string program = args.empty() ? std::string("Hemora") : std::filesystem::path(args[0]).filename().string();
    bool help = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.empty() || a[0] != '-') continue;
        if (a == "-h" || a == "--help") {
            // The scan goes on after a help option, so "-h -x" still reports "-x" at position 2
            // and returns kHemoraBadOption.
            help = true;
            continue;
        }
        out << "Invalid option at position " << i << ": \"" << a << "\"" << std::endl;
        return kHemoraBadOption;
    }
    if (help) {
        out << "Usage: " << program << " -h" << std::endl;
        return 0;
    }

    HemoraRunOptions options;
    options.executableFolder = executableFolder(args.empty() ? std::string() : args[0]);
    if (const char* cpus = std::getenv(kHemoraCpuCountVariable); cpus != nullptr && *cpus != '\0') {
        const auto n = parseInt32(cpus);
        if (!n || *n < 1) {
            out << kHemoraCpuCountVariable << " must be a whole number of at least 1" << std::endl;
            return kHemoraFailed;
        }
        options.processorCount = *n;
    }
    if (const char* folder = std::getenv(kHemoraRawMapsVariable); folder != nullptr) options.rawDumpFolder = folder;

    HemoraState state;
    state.out = &out;
    try {
        HMRINITIALIZE(state, args.size() > 1 ? args[1] : std::string(), options);
    } catch (const std::exception& e) {
        // The leading line break ends a progress text such as "Computing CBV..." that a failing
        // step left open.
        out << std::endl << e.what() << std::endl;
        return kHemoraFailed;
    }
    return 0;
}

}  // namespace qv
