#include "manager/network/StorageListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <thread>

#include "manager/store/DbDefaults.h"

namespace qv {

bool localPortIsFree(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return true;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool accepted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return !accepted;
}

QString StorageListener::start(const QString& appFolder, const QString& stagingFolder, const QString& aet,
                               const QString& port) {
    stop();
    const QString program = appFolder + QStringLiteral("bin/storescp");
    if (!QFileInfo(program).isExecutable())
        return QStringLiteral("Dicom listener not started: ") + program + QStringLiteral(" is missing.");
    // The settings window checked these once; a hand-edited dbdefaults.ini may not have been.
    if (QString m = checkAET(aet); !m.isEmpty()) return QStringLiteral("Dicom listener not started: ") + m;
    if (QString m = checkPort(port); !m.isEmpty()) return QStringLiteral("Dicom listener not started: ") + m;

    // storescp would end at once on a port that another program holds, unseen.
    if (!localPortIsFree(port.toInt()))
        return QStringLiteral("Dicom listener not started: the port %1 is in use by another program.").arg(port);

    ProcessOptions options;
    options.program = QFile::encodeName(program).toStdString();
    options.arguments = {"-v",
                         "-od",
                         QFile::encodeName(stagingFolder).toStdString(),
                         "-fe",
                         ".dcm",
                         "-aet",
                         aet.toStdString(),
                         "-dhl",
                         port.toStdString()};
    options.output = ChildOutput::Inherit;
    if (!child_.start(options))
        return QStringLiteral("Dicom listener not started: ") + QString::fromStdString(child_.error());
    port_ = port.toInt();
    return {};
}

void StorageListener::stop() {
    // A listener that already ended never held the port (another program may hold it).
    const bool wasRunning = child_.poll();
    if (child_.pid() > 0) child_.stop(std::chrono::seconds(3));
    child_ = ChildProcess();
    // A reaped listener has closed its socket; the short wait covers anything that shared
    // it. Whoever binds the port next (movescu during a retrieval) checks it again, since
    // another program may hold it.
    if (wasRunning && port_ > 0) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!localPortIsFree(port_) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    port_ = 0;
}

}  // namespace qv
