// The main window's DICOM network exchange: the storage listener, search, retrieve and send.
#include "manager/ManagerWindow.h"

#include <QFileInfo>
#include <iostream>

namespace qv {

void ManagerWindow::startStorageListener() {
    const QString message = listener_.start(folders_.APPFOLDERPATH, folders_.STOREPATH, nodes_.LOCALDICOMAET,
                                            nodes_.LOCALDICOMPORT);
    if (message.isEmpty()) return;
    // An install without the DICOM tools is told on standard error, where the listener's own
    // output goes; a listener the settings keep from starting is told on the console.
    if (!QFileInfo(folders_.APPFOLDERPATH + QStringLiteral("bin/storescp")).exists())
        std::cerr << message.toStdString() << std::endl;
    else
        appendConsoleLine(message);
}

void ManagerWindow::stopStorageListener() { listener_.stop(); }

}  // namespace qv
