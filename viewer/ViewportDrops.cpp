/*
 * Finds the viewport under a released mouse button and starts the series drop or the fusion there.
 * Both functions test the viewports in index order and stop at the first hit, so one release acts
 * on one viewport at most.
 */
#include "viewer/ViewportDrops.h"

#include <QWidget>

#include "viewer/ViewerHost.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"
#include "viewer/core/state/ViewerState.h"

namespace qv {

namespace {

// A null or hidden control is never hit, whatever the point.
bool shownAt(const QWidget* control, QPoint globalPos) {
    return control && control->isVisible() && control->rect().contains(control->mapFromGlobal(globalPos));
}

}  // namespace

bool seriesReleasedAt(ViewerHost& viewer, QPoint globalPos) {
    const QWidget& window = viewer.window();
    if (!window.isVisible() || !window.frameGeometry().contains(globalPos)) return false;
    for (int k = 0; k < kViewports; ++k)
        if (shownAt(viewer.viewport(k).VisualImg, globalPos) || shownAt(viewer.VIEWGPU(k), globalPos)) {
            viewer.dropSeries(k);
            break;
        }
    // Also true when the point hit no viewport, such as on the window's frame.
    return true;
}

void viewportReleasedAt(ViewerHost& viewer, int source, QPoint globalPos) {
    const ViewerState& state = viewer.state();
    for (int k = 0; k < kViewports; ++k) {
        if (!shownAt(viewer.viewport(k).VisualImg, globalPos)) continue;
        // A viewport's own image is no target; fusing an empty slot would only ask in vain.
        if (k != source && state.VISUALVOL[source].LOADEDSTATE && state.VISUALVOL[k].LOADEDSTATE)
            viewer.Fusion(k, source);
        return;
    }
}

}  // namespace qv
