#pragma once
// dcmbufferreformat: brings a freshly loaded slot into the viewer's common layout, slices
// stacked head to foot, each a transversal picture. Coronal and sagittal acquisitions are
// re-sliced along their image rows; every slot gets its slice step settled.
#include <string>

#include "viewer/core/state/VolumeData.h"

namespace qv {

// What the loader hands over besides the slot: the revert flags it set (the last slice lies
// before the first along y for coronal, x for sagittal) and the last header's modality.
struct ReformatInput {
    bool CORREVERTSTATE = false;
    bool SAGREVERTSTATE = false;
    std::string lastModality;
};

// Clears the revert flag it uses. A slot that is not loaded only becomes transversal.
void dcmbufferreformat(VolumeData& slot, ReformatInput& input);

}  // namespace qv
