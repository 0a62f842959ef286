/*
 * Passes requests both ways between the windows: the main window's calls go on to the viewer or
 * the film window, and the viewer's questions about series go to the main window's list and
 * selection. The object keeps no data of its own, so a reply depends on what those windows hold at
 * the moment of the call.
 */
#include "app/ApplicationViewerLink.h"

#include "manager/window/ManagerWindow.h"
#include "viewer/FilmInterface.h"
#include "viewer/ViewportDrops.h"
#include "viewer/VisualFrm.h"

namespace qv {

void ApplicationViewerLink::openSelectedSeries() { viewer_.openSeries(main_.SelectGridFiles()); }

void ApplicationViewerLink::copyPreviewToMarkedViewports(const QImage& picture, const QStringList& files) {
    viewer_.copyPreview(picture, files);
}

void ApplicationViewerLink::refillSeriesList() { viewer_.queryforvisuallst(); }

std::optional<QStringList> ApplicationViewerLink::seriesListLines() {
    return main_.seriesListQuery().refill(main_.selection().selectedPatientKey());
}

// A row outside the list, such as -1 or 5 in a list of 5 files, gives an empty string and never
// reaches at(), which requires a valid index.
QString ApplicationViewerLink::seriesListFile(int item) const {
    const QStringList& files = main_.seriesListQuery().VISUALLSTBUFF();
    return item >= 0 && item < files.size() ? files.at(item) : QString();
}

bool ApplicationViewerLink::seriesDroppedAt(const QPoint& globalPos) { return seriesReleasedAt(viewer_, globalPos); }

const std::optional<QStringList>& ApplicationViewerLink::SERFILELST() const { return main_.SERFILELST(); }

void ApplicationViewerLink::setSERFILELST(QStringList files) { main_.setSERFILELST(std::move(files)); }

void ApplicationViewerLink::toggleFilmWindow() { film_.showOrHideFilming(); }

}  // namespace qv
