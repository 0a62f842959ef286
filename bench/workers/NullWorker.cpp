// A stand-in for MTTirelo and Dravik that computes nothing: it reads its slab like a worker and
// writes an all-zero result, so that timing a hand-off through it measures the files and the
// processes alone.
#include <iostream>
#include <string>
#include <vector>

#include "workers/WorkerArguments.h"
#include "workers/WorkerFiles.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    qv::WorkerArguments a;
    if (const std::string error = qv::parseWorkerArguments(args, a); !error.empty()) {
        std::cout << error << std::endl;
        return 1;
    }
    const qv::SlabShape shape{a.ASIZEX, a.ASIZEY, a.ASIZEZ, a.ASIZET};
    const bool fit = a.MODALITY == "CT";
    std::vector<int16_t> samples;
    std::vector<float> curves;
    const std::string error = fit ? qv::readSamples(a.FILESRC, shape.values(), samples)
                                  : qv::readFloats(a.FILESRC, shape.values(), curves);
    if (!error.empty()) {
        std::cout << error << std::endl;
        return 1;
    }
    const std::vector<float> result(shape.values(), 0.0f);
    const std::string written =
        qv::writeFloats(qv::resultFilePath(qv::currentFolder(), a.FILESRC, fit ? "-gf.cmt" : "-deconv.cmt"), result);
    if (!written.empty()) {
        std::cout << written << std::endl;
        return 1;
    }
    return 0;
}
