#pragma once
// The viewer, filming and 3D-stripping windows as empty windows: the program creates them
// in their place in the start-up order; their contents arrive with the viewer.
#include <QWidget>

#include "manager/window/ViewerLink.h"
#include "viewer/state/ViewerState.h"

namespace qv {

class ViewerWindow : public QWidget {
    Q_OBJECT
public:
    explicit ViewerWindow(const ViewerState& viewer, QWidget* parent = nullptr);
    // Fast display renders at 512 instead of 384 pixels while on; not stored.
    bool HRFASTDISPSTATE() const { return viewer_.HRFASTDISPSTATE; }

private:
    const ViewerState& viewer_;
};

class FilmWindow : public QWidget {
    Q_OBJECT
public:
    explicit FilmWindow(QWidget* parent = nullptr);
};

class StrippingWindow : public QWidget {
    Q_OBJECT
public:
    explicit StrippingWindow(QWidget* parent = nullptr);
};

// The main window's requests until the viewer exists: the film window shows and hides; the
// rest has nothing to act on yet, and a drop is never taken.
class PlaceholderViewerLink : public ViewerLink {
public:
    explicit PlaceholderViewerLink(FilmWindow& film) : film_(film) {}
    void openSelectedSeries() override {}
    void copyPreviewToMarkedViewports() override {}
    void refillSeriesList() override {}
    bool seriesDroppedAt(const QPoint&) override { return false; }
    void setFilmWindowVisible(bool visible) override { film_.setVisible(visible); }

private:
    FilmWindow& film_;
};

}  // namespace qv
