// Quennel: single-process gamma-variate fit of one slab, parameters carried from voxel to voxel.
#include <iostream>
#include <string>
#include <vector>

#include "workers/WorkerPrograms.h"

int main(int argc, char** argv) { return qv::runQuennel(std::vector<std::string>(argv, argv + argc), std::cout); }
