/*
 * Pushes a wait cursor onto Qt's application-wide override stack and pops it on destruction.
 */
#include "dialogs/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace qv {

BusyCursor::BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

BusyCursor::~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace qv
