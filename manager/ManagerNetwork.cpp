// The main window's DICOM network exchange: the storage listener, search, retrieve and send.
#include "manager/ManagerWindow.h"

namespace qv {

void ManagerWindow::startStorageListener() {
    const QString message = listener_.start(folders_.APPFOLDERPATH, folders_.STOREPATH, nodes_.LOCALDICOMAET,
                                            nodes_.LOCALDICOMPORT);
    if (!message.isEmpty()) {
        appendConsoleLine(message);
        writelog(message);
    }
}

void ManagerWindow::stopStorageListener() { listener_.stop(); }

}  // namespace qv
