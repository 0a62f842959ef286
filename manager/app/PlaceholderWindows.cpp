#include "manager/app/PlaceholderWindows.h"

namespace qv {

FilmWindow::FilmWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("QVFilmFrm"));
    setWindowTitle(QStringLiteral("Filming"));
}

StrippingWindow::StrippingWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("SliderFrm"));
    setWindowTitle(QStringLiteral("3D Stripping"));
}

}  // namespace qv
