/*
 * Sets up a filming window that stays top-level even with a parent.
 */
#include "manager/app/PlaceholderWindows.h"

namespace qv {

FilmWindow::FilmWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("QVFilmFrm"));
    setWindowTitle(QStringLiteral("Filming"));
}

}  // namespace qv
