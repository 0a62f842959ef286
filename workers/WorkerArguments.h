#pragma once
// The worker programs' command line: nine positional arguments, the same for MTTirelo, Dravik
// and Quennel. MTTirelo and Dravik also take the option -h or --help.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

struct WorkerArguments {
    std::string FILESRC;     // 1: the slab file
    int32_t ASIZEX = 0;      // 2: columns
    int32_t ASIZEY = 0;      // 3: rows
    int32_t ASIZEZ = 0;      // 4: slices in the slab (0: an empty slab)
    int32_t ASIZET = 0;      // 5: frames
    int32_t PERFOFFSET = 0;  // 6: baseline frames, start of the arrival search
    int32_t LOWDISPTHR = 0;  // 7: exclusive lower bound on a voxel's first-frame sample
    int32_t HIGHDISPTHR = 0; // 8: exclusive upper bound
    std::string MODALITY;    // 9: a word (MTTirelo, Dravik) or an integer factor (Quennel)
};

// What the option check of MTTirelo and Dravik found. Every argument that begins with "-" is
// an option; only h (-h) and help (--help) exist.
struct OptionCheck {
    bool help = false;
    std::string error;  // an unknown option, checked before help
};
OptionCheck checkWorkerOptions(const std::vector<std::string>& args);

// Reads the positional arguments (args without the program). A missing argument reads as
// empty. The numbers must be decimal integers; the sizes may not be negative, the frame count
// must be at least 1, and the baseline may not be negative. Returns the reason when not.
std::string parseWorkerArguments(const std::vector<std::string>& args, WorkerArguments& out);

// "Usage: " + the program's file name + " -h".
std::string workerUsage(const std::string& argv0);

}  // namespace qv
