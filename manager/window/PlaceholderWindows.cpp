/*
 * Gives three empty top-level windows their object names and titles; Qt::Window keeps each a
 * window of its own even with a parent, which then owns it.
 */
#include "manager/window/PlaceholderWindows.h"

namespace qv {

ViewerWindow::ViewerWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("VisualFrm"));
    setWindowTitle(QStringLiteral("Viewer"));
}

FilmWindow::FilmWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("QVFilmFrm"));
    setWindowTitle(QStringLiteral("Filming"));
}

StrippingWindow::StrippingWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("SliderFrm"));
    setWindowTitle(QStringLiteral("3D Stripping"));
}

}  // namespace qv
