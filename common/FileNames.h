#pragma once
// File-name surgery and extension tests. The folder part of a name is everything up to and
// including its last "/"; the name part is the rest.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Folder part + prefix + name part: /data/t1.nii.gz with "bet_" gives /data/bet_t1.nii.gz.
std::string CHANGEFILEPREFIX(std::string_view name, std::string_view prefix);
// Folder part + prefix + the name part up to its first "." + ext: a/img.nii.gz gives a/bimg.nii.
std::string CHANGEFILEPREFIXEXT(std::string_view name, std::string_view prefix, std::string_view ext);
// Splits a name into folder (through the last "/" or "\"), name and extension (from the name
// part's first ".", so ".nii.gz" stays whole and dots in folder names do not count). False,
// with three empty parts, for an empty name.
bool FILENAMEPARTS(std::string_view name, std::string& path, std::string& base, std::string& ext);
// The whole (compound) extension replaced: /d/img.nii.gz with ".hdr" gives /d/img.hdr.
std::string CHANGEFILEEXTX(std::string_view name, std::string_view ext);
std::string CHANGEFILEPOSTFIX(std::string_view name, std::string_view postfix);
std::string CHANGEFILEPOSTFIXEXT(std::string_view name, std::string_view postfix, std::string_view ext);
std::string ADDINDEXTOFILENAME(std::string_view name, int32_t index);
// The last extension in upper case, with ".NII.GZ" and ".BRIK.GZ" recognised whole.
std::string UPCASEEXT(std::string_view name);
bool EXTGZ(std::string_view name);  // volumes of interest (.voi) count as compressed
bool ISVOIEXT(std::string_view name);
// .nii and .nii.gz; .hdr or .img when the partner file of the Analyze pair is not empty.
bool ISNIFTIEXT(std::string_view name);
// The name without the extension UPCASEEXT finds; empty when there is none or it is the
// whole name part.
std::string PARSEFILENAME(std::string_view name);
// The last folder of the name's folder part: /data/a/b/x.nii gives b.
std::string PARSEFILEFINALDIR(std::string_view name);
// The folder part with its trailing "/"; empty when there is none.
std::string EXTRACTFILEDIRWITHPATHDELIM(std::string_view name);

}  // namespace qv
