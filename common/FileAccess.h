#pragma once
// Existence, size and copying of files.
#include <cstdint>
#include <string>

namespace qv {

bool DIREXISTS(const std::string& folder);  // symbolic links followed
// The user's desktop: HOME/Desktop/ when that folder exists, else HOME/.
std::string userDesktopFolder();
// When the folder part of the name (through its last "/") does not exist, the name becomes
// the desktop folder followed by its name part, so that a file is saved where the user finds it.
void ENSUREDIREXISTS(std::string& LFILENAME);
// A file (not a folder) of that name exists; false for an empty name.
bool FILEEXISTSEX(const std::string& name);
// The file's size in bytes, 0 when it does not exist. 64-bit, so large files do not read
// as empty or negative.
int64_t FSIZE(const std::string& name);
// Copies a non-empty source over the target. The copy is written beside the target and
// renamed into place, so a failed copy leaves any earlier target intact. False when nothing
// was copied (empty or missing source, input/output error).
bool COPYFILEEXOVERWRITE(const std::string& source, const std::string& target);
// The same, but never replaces an existing target (false then).
bool COPYFILEEX(const std::string& source, const std::string& target);
// Fixed answers kept for callers that still ask.
int64_t DISKFREEEX(const std::string& drive);
int64_t FREERAM();

}  // namespace qv
