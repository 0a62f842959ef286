// Dravik: FFT deconvolution of one slab's curves by the arterial curve.
#include <iostream>
#include <string>
#include <vector>

#include "workers/WorkerPrograms.h"

int main(int argc, char** argv) { return qv::runDravik(std::vector<std::string>(argv, argv + argc), std::cout); }
