#pragma once
// Loading a series' ordered files into one 16-bit 4D volume slot with its geometry and
// identity; coronal and sagittal series are then turned into transversal slices.
#include <string>
#include <vector>

#include "perfusion/HemoraState.h"

namespace qv {

// Empties one slot: names, sizes, positions, orientation, voxels.
void CLEARVISUALVOL(HemoraState& state, int slot);

// Loads the files into state.VISUALVOL[slot]; with `reformat` the slot ends transversal.
// Writes "Loading Volume..." and "Done". Throws HemoraError, leaving no usable slot, when a
// file cannot be opened, holds too few pixel bytes even after decompression, or the files do
// not make whole frames of equal slice count.
void LOADVOLUME(HemoraState& state, int slot, const std::vector<std::string>& files, bool reformat);

}  // namespace qv
