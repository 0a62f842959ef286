#pragma once
// The three worker programs: read the nine arguments and the slab's files, do the work, write
// the result file into the working folder. args[0] is the program as started. Each writes
// nothing on success; a failure is one line on standard output and no result file.
#include <iosfwd>
#include <string>
#include <vector>

namespace qv {

// MTTirelo and Dravik: 0 after the work or the usage line, 1 after any failure (the program
// that starts them tells a failed slab by its status).
inline constexpr int kWorkerFailed = 1;
// Quennel ends with the run-time's status for an unhandled error.
inline constexpr int kQuennelFailed = 217;

int runTirelo(const std::vector<std::string>& args, std::ostream& out);
int runDravik(const std::vector<std::string>& args, std::ostream& out);
int runQuennel(const std::vector<std::string>& args, std::ostream& out);

}  // namespace qv
