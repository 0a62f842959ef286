/*
 * Takes file names apart and rebuilds them with a new prefix, postfix, index or extension; this is
 * text work except in ISNIFTIEXT, which also looks at the disk. Two ideas of an extension live
 * side by side: FILENAMEPARTS cuts at the first dot of the name part, UPCASEEXT at the last one,
 * with two compound endings kept whole. So scan.v2.nii has the extension .v2.nii for the first and
 * .NII for the second.
 */
#include "common/FileNames.h"

#include "common/FileAccess.h"
#include "common/TextHeader.h"

namespace qv {

namespace {

// Length of the folder part: through the last "/", 0 when there is none.
std::size_t folderLength(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// The name with its last extension (last "." of the name part onward) replaced.
std::string changeLastExt(std::string_view name, std::string_view ext) {
    const std::size_t folder = folderLength(name);
    // A dot before the name part belongs to a folder: a.b/scan with ".img" gives a.b/scan.img.
    const std::size_t dot = name.rfind('.');
    const std::size_t stem = dot != std::string_view::npos && dot >= folder ? dot : name.size();
    return std::string(name.substr(0, stem)) + std::string(ext);
}

}  // namespace

std::string CHANGEFILEPREFIX(std::string_view name, std::string_view prefix) {
    if (name.empty()) return {};
    const std::size_t folder = folderLength(name);
    return std::string(name.substr(0, folder)) + std::string(prefix) + std::string(name.substr(folder));
}

std::string CHANGEFILEPREFIXEXT(std::string_view name, std::string_view prefix, std::string_view ext) {
    if (name.empty()) return {};
    const std::size_t folder = folderLength(name);
    std::string_view part = name.substr(folder);
    // Without a dot find() returns npos and substr keeps the whole part.
    part = part.substr(0, part.find('.'));
    return std::string(name.substr(0, folder)) + std::string(prefix) + std::string(part) + std::string(ext);
}

// `name` is only a view and the outputs are cleared first, so none of them may be the string it
// looks at.
bool FILENAMEPARTS(std::string_view name, std::string& path, std::string& base, std::string& ext) {
    path.clear();
    base.clear();
    ext.clear();
    if (name.empty()) return false;
    const std::size_t sep = name.find_last_of("/\\");
    const std::size_t folder = sep == std::string_view::npos ? 0 : sep + 1;
    path = name.substr(0, folder);
    const std::string_view part = name.substr(folder);
    const std::size_t dot = part.find('.');
    // A name part that starts with a dot has an empty base and is all extension.
    base = part.substr(0, dot);
    if (dot != std::string_view::npos) ext = part.substr(dot);
    return true;
}

// The result of the split is not tested, so an empty name gives just `ext`.
std::string CHANGEFILEEXTX(std::string_view name, std::string_view ext) {
    std::string path, base, oldExt;
    FILENAMEPARTS(name, path, base, oldExt);
    return path + base + std::string(ext);
}

// The postfix goes before the whole extension: img.nii.gz with "_m" gives img_m.nii.gz.
std::string CHANGEFILEPOSTFIX(std::string_view name, std::string_view postfix) {
    std::string path, base, ext;
    FILENAMEPARTS(name, path, base, ext);
    return path + base + std::string(postfix) + ext;
}

std::string CHANGEFILEPOSTFIXEXT(std::string_view name, std::string_view postfix, std::string_view ext) {
    std::string path, base, oldExt;
    FILENAMEPARTS(name, path, base, oldExt);
    return path + base + std::string(postfix) + std::string(ext);
}

// The index is written without padding: img.nii with 7 gives img7.nii.
std::string ADDINDEXTOFILENAME(std::string_view name, int32_t index) {
    std::string path, base, ext;
    if (!FILENAMEPARTS(name, path, base, ext)) return {};
    return path + base + std::to_string(index) + ext;
}

std::string UPCASEEXT(std::string_view name) {
    const std::size_t folder = folderLength(name);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < folder) return {};
    std::string ext = upperAscii(name.substr(dot));
    // Both ".nii.gz" and "brik.gz" have seven characters; a size above 6 keeps the subtraction
    // below from wrapping.
    if (ext == ".GZ" && name.size() > 6) {
        const std::size_t at = name.size() - 7;  // the four characters before the final ".gz"
        const std::string before = upperAscii(name.substr(at, 4));
        if (before == ".NII") return ".NII.GZ";
        // The four characters hold no dot here, so the one before them must be checked, and at > 0
        // makes sure there is one.
        if (before == "BRIK" && at > 0 && name[at - 1] == '.') return ".BRIK.GZ";
    }
    return ext;
}

bool EXTGZ(std::string_view name) {
    const std::string ext = UPCASEEXT(name);
    return ext == ".VOI" || ext == ".NII.GZ" || ext == ".GZ" || ext == ".BRIK.GZ";
}

bool ISVOIEXT(std::string_view name) { return UPCASEEXT(name) == ".VOI"; }

bool ISNIFTIEXT(std::string_view name) {
    const std::string ext = UPCASEEXT(name);
    if (ext == ".NII" || ext == ".NII.GZ") return true;
    // The partner is sought with a lower-case extension, whatever the case of the given one:
    // scan.HDR looks for scan.img.
    if (ext == ".HDR") return FSIZE(changeLastExt(name, ".img")) > 0;
    if (ext == ".IMG") return FSIZE(changeLastExt(name, ".hdr")) > 0;
    return false;
}

std::string PARSEFILENAME(std::string_view name) {
    const std::string ext = UPCASEEXT(name);
    if (ext.empty() || ext.size() >= name.size() - folderLength(name)) return {};
    // Cutting by length works because UPCASEEXT changes only the case: /d/img.nii.gz loses seven
    // characters and gives /d/img.
    return std::string(name.substr(0, name.size() - ext.size()));
}

std::string PARSEFILEFINALDIR(std::string_view name) {
    const std::size_t folder = folderLength(name);
    if (folder == 0) return {};
    // Without its trailing "/" the folder part ends in the wanted name; for a file directly under
    // the root nothing is left, and the result is empty.
    const std::string_view dir = name.substr(0, folder - 1);
    const std::size_t slash = dir.rfind('/');
    return std::string(slash == std::string_view::npos ? dir : dir.substr(slash + 1));
}

std::string EXTRACTFILEDIRWITHPATHDELIM(std::string_view name) { return std::string(name.substr(0, folderLength(name))); }

}  // namespace qv
