// MTTirelo: gamma-variate fit of one slab's concentration curves.
#include <iostream>
#include <string>
#include <vector>

#include "workers/WorkerPrograms.h"

int main(int argc, char** argv) { return qv::runTirelo(std::vector<std::string>(argv, argv + argc), std::cout); }
