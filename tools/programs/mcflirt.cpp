// Motion correction for the application folder's bin/, in place of the suite's mcflirt.
#include <iostream>

#include "tools/McflirtCommand.h"

int main(int argc, char** argv) { return qv::runMcflirt(std::vector<std::string>(argv + 1, argv + argc), std::cerr); }
