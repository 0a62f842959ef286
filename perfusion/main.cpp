// Hemora: CT-perfusion maps of one series, written as DICOM series into the staging folder.
#include <iostream>
#include <string>
#include <vector>

#include "perfusion/ProgramShell.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    return qv::runHemora(args, std::cout);
}
