#pragma once
// What the main window asks of the viewer. Declared on the manager's side so that the window
// code needs nothing of the viewer's: the application hands the viewer's side to the window.
#include <QPoint>
#include <QStringList>

class QImage;

namespace qv {

class ViewerLink {
public:
    virtual ~ViewerLink() = default;
    // Opens the series selected in the main window's grids in the viewer.
    virtual void openSelectedSeries() = 0;
    // Shows the preview's picture in the viewports marked for it, which take the previewed
    // series' file list.
    virtual void copyPreviewToMarkedViewports(const QImage& picture, const QStringList& files) = 0;
    // Fills the viewer's series list again after the store changed.
    virtual void refillSeriesList() = 0;
    // The selected series dragged out of the series grid and released at a screen point
    // outside the main window; true when the point lies over the viewer, which shows the
    // series when it was let go over a viewport.
    virtual bool seriesDroppedAt(const QPoint& globalPos) = 0;
    // Shows the filming window when it is hidden and hides it otherwise.
    virtual void toggleFilmWindow() = 0;
};

}  // namespace qv
