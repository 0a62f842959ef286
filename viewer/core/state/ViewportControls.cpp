/*
 * Starting values match a fresh ViewportRecord: grey table, opacity 0, phase 1.
 */
#include "viewer/core/state/ViewportControls.h"

namespace qv {

ViewportControls::ViewportControls() {
    VPLut.fill("GrayScale");
    VPOpac.fill(0);
    VPOpacMax.fill(255);
    VPTrack.fill(1);
}

}  // namespace qv
