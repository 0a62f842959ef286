/*
 * One object stands behind two interfaces: ViewerLink, through which the main window acts on the
 * viewer and film windows, and SeriesSource, through which the viewer asks for series data.
 */
#pragma once
// The viewer's side of the main window's requests, joining the windows the application made.
#include "manager/window/ViewerLink.h"
#include "viewer/SeriesSource.h"

namespace qv {

class FilmInterface;
class ManagerWindow;
class VisualFrm;

class ApplicationViewerLink : public ViewerLink, public SeriesSource {
public:
    ApplicationViewerLink(ManagerWindow& main, VisualFrm& viewer, FilmInterface& film)
        : main_(main), viewer_(viewer), film_(film) {}
    void openSelectedSeries() override;
    void copyPreviewToMarkedViewports(const QImage& picture, const QStringList& files) override;
    void refillSeriesList() override;
    bool seriesDroppedAt(const QPoint& globalPos) override;
    void toggleFilmWindow() override;

    std::optional<QStringList> seriesListLines() override;
    QString seriesListFile(int item) const override;
    const std::optional<QStringList>& SERFILELST() const override;
    void setSERFILELST(QStringList files) override;

private:
    // The windows are referenced, not owned. They must outlive this object, and a window given a
    // pointer to it must be given a null one before it goes.
    ManagerWindow& main_;
    VisualFrm& viewer_;
    FilmInterface& film_;
};

}  // namespace qv
