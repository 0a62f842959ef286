#pragma once
// The perfusion program's pipeline: folders, file list, loading, preprocessing, the perfusion
// steps and the export of the six maps, in a fixed order.
#include <optional>
#include <string>

#include "perfusion/HemoraState.h"

namespace qv {

struct HemoraRunOptions {
    std::string executableFolder;  // with a trailing "/"; the application folder when run from "/"
    std::optional<int32_t> processorCount;  // replaces the machine's count when set
    std::string rawDumpFolder;               // when set, the float maps also go there as raw files
};

// Application folder, home folder, and the incoming and staging folders named by line 0 of
// dbdefaults.ini. Throws HemoraError when dbdefaults.ini cannot be read or has no line.
void findFolders(HemoraState& state, const std::string& workingFolder, const std::string& executableFolder);

// Throws HemoraError naming STOREPATH when it is not a folder this process can write into.
void checkStoreFolder(const HemoraState& state);

// Loads SERFILELST into slot 0, makes and preprocesses the half-size slot 4 and copies it into
// DCMIMPORTBUFFER with the in-range bounds 0 and 2048.
void preparePerfusionSeries(HemoraState& state);
// The six maps on slot 4's grid, in the pipeline's order.
void computePerfusionMaps(HemoraState& state);

// Runs every step for the series listed in indexFile. Throws HemoraError (or another
// exception) on any failure; maps already written stay in the staging folder. The run's own
// scratch folder is removed in every case.
void HMRINITIALIZE(HemoraState& state, const std::string& indexFile, const HemoraRunOptions& options);

// "yyyy-mm-dd hh:nn:ss" of the current local time.
std::string currentDateTimeText();

}  // namespace qv
