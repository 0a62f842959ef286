/*
 * Turns a worker's argument list into checked values in two independent passes: one looks for
 * options, the other reads fixed positions. Both expect the list without the program name.
 * Failures come back as text, with an empty string for success, so the caller decides how the run
 * ends.
 */
#include "workers/WorkerArguments.h"

#include <filesystem>

#include "common/NumberConversion.h"
#include "perfusion/SlabHandOff.h"

namespace qv {

OptionCheck checkWorkerOptions(const std::vector<std::string>& args) {
    OptionCheck check;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.empty() || a[0] != '-') continue;
        if (a == "-h" || a == "--help") {
            check.help = true;
        } else if (check.error.empty()) {
            // The first unknown option is the one reported, but the scan goes on so that a later
            // help option is still noted.
            check.error = "Invalid option at position " + std::to_string(i + 1) + ": \"" + a + "\"";
        }
    }
    return check;
}

std::string parseWorkerArguments(const std::vector<std::string>& args, WorkerArguments& out) {
    const auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    static constexpr const char* kNames[] = {"column count", "row count", "slice count", "frame count",
                                             "baseline length", "lower bound", "upper bound"};
    // Must keep the order of kNames: k = 0 reads args[1] into ASIZEX and is reported as argument
    // 2. After an error, the fields already read stay set.
    int32_t* const targets[] = {&out.ASIZEX, &out.ASIZEY, &out.ASIZEZ, &out.ASIZET,
                                &out.PERFOFFSET, &out.LOWDISPTHR, &out.HIGHDISPTHR};
    out.FILESRC = arg(0);
    if (out.FILESRC.empty()) return "Argument 1 (the slab file) is missing";
    for (std::size_t k = 0; k < 7; ++k) {
        const std::string text = arg(k + 1);
        const std::optional<int32_t> v = parseInt32(text);
        if (!v) return "Argument " + std::to_string(k + 2) + " (" + kNames[k] + ") \"" + text + "\" is not a whole number";
        *targets[k] = *v;
    }
    out.MODALITY = arg(8);
    if (out.ASIZEX < 0 || out.ASIZEY < 0 || out.ASIZEZ < 0) return "The sizes may not be negative";
    if (out.ASIZET < 1) return "The frame count must be at least 1";
    if (out.PERFOFFSET < 0) return "The baseline length may not be negative";
    // Comes after the range checks, so no negative size reaches the count.
    if (!rawValueCount(out.ASIZEX, out.ASIZEY, out.ASIZEZ, out.ASIZET)) return "The slab is too large";
    return {};
}

std::string workerUsage(const std::string& argv0) {
    return "Usage: " + std::filesystem::path(argv0).filename().string() + " -h";
}

}  // namespace qv
