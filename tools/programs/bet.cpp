// Brain extraction for the application folder's bin/, in place of the suite's bet.
#include <iostream>

#include "tools/BetCommand.h"

int main(int argc, char** argv) { return qv::runBet(std::vector<std::string>(argv + 1, argv + argc), std::cerr); }
