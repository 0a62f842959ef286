#pragma once
// The order in which the perfusion program reads a series' files: frame by frame and, within
// a frame, by rising slice position.
#include <cstdint>
#include <string>
#include <vector>

#include "perfusion/HemoraState.h"

namespace qv {

// What the ordering needs of each file, in list order.
struct SeriesSortKey {
    float instance = 0;  // instance number
    float position = 0;  // patient z of the image position
};

// The new order (entry i of the ordered list is old entry result[i]) of files with these keys;
// `coronal` is the orientation of the first file. Files are taken in instance order; the
// blocks of each frame (or, for files numbered slice by slice, the groups of each slice) are
// reversed when the positions fall and the series is not coronal.
std::vector<int32_t> seriesOrder(const std::vector<SeriesSortKey>& keys, bool coronal);

// Reads every file's header and reorders the state's file list in place.
void SORTDCMLISTBYPOS(HemoraState& state, std::vector<std::string>& list);

// Reads one header into state.GDICOMDATA after clearing it (the perfusion program's reading,
// with the spiral pitch); a header that cannot be read leaves the defaults.
void readHeaderInto(HemoraState& state, const std::string& fileName);

// The lines of index.ind: blank lines and carriage returns are dropped. Throws HemoraError when
// the file cannot be read.
std::vector<std::string> readFileList(const std::string& indexFile);

}  // namespace qv
