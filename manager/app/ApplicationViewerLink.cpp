/*
 * Passes the main window's requests straight on: the files selected in its grids and preview
 * pictures go to the viewer, visibility changes to the filming window.
 */
#include "manager/app/ApplicationViewerLink.h"

#include "manager/app/PlaceholderWindows.h"
#include "manager/window/ManagerWindow.h"
#include "viewer/VisualFrm.h"

namespace qv {

void ApplicationViewerLink::openSelectedSeries() { viewer_.openSeries(main_.SelectGridFiles()); }

void ApplicationViewerLink::copyPreviewToMarkedViewports(const QImage& picture, const QStringList& files) {
    viewer_.copyPreview(picture, files);
}

void ApplicationViewerLink::setFilmWindowVisible(bool visible) { film_.setVisible(visible); }

}  // namespace qv
