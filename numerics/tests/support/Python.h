#pragma once
// Runs a script with Debian's own interpreter (numpy and scipy installed) and returns what it
// printed. The python3 first on PATH may be another one, so the path is fixed.
#include <string>
#include <vector>

namespace qv::test {

// Runs `script` with `input` on its standard input; fails the test when python fails.
std::string RunPython(const std::string& script, const std::string& input);

// Whitespace-separated numbers of a text.
std::vector<double> ParseNumbers(const std::string& text);

// Numbers with every digit a double needs.
std::string FormatNumbers(const std::vector<double>& values);

}  // namespace qv::test
