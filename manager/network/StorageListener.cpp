/*
 * Runs one storescp child for incoming images, but only while the staging disk has at least
 * margin_ bytes free. start() checks and stores the settings, then either launches the child or
 * waits for space; from then on the timer drives checkFreeSpace(), which ends the child and
 * relaunches it from the same stored settings. wanted_ says that a listener is asked for,
 * waitingForSpace_ that only space holds it back. The timer fires only while its thread runs a Qt
 * event loop.
 */
#include "manager/network/StorageListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <chrono>
#include <limits>
#include <thread>

#include "manager/store/DbDefaults.h"

namespace qv {

// Probes by connecting, so the check itself does not take the port. When no socket can be had the
// port counts as free, and the caller goes on to its own attempt.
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

std::optional<quint64> stagingMarginFromLine(const QString& line) {
    bool ok = false;
    const qulonglong megabytes = line.trimmed().toULongLong(&ok);
    // Larger counts would lose their top bits in the shift by 20. "300" gives 314572800 bytes; "0"
    // gives a margin that no free space is below, so the listener is then never held back.
    if (!ok || megabytes > (std::numeric_limits<quint64>::max() >> 20)) return std::nullopt;
    return static_cast<quint64>(megabytes) << 20;
}

std::optional<quint64> freeBytesOf(const QString& folder) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) return std::nullopt;
    // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize: 76800
    // blocks of 4096 bytes are 314572800 bytes. The cast comes first so that the product is 64
    // bits wide.
    return static_cast<quint64>(fs.f_bavail) * fs.f_frsize;
}

namespace {

QString sizeText(quint64 bytes) {
    return QLocale::c().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeTraditionalFormat);
}

}  // namespace

StorageListener::StorageListener(QObject* parent) : QObject(parent), spaceTimer_(new QTimer(this)) {
    spaceTimer_->setInterval(2000);
    connect(spaceTimer_, &QTimer::timeout, this, &StorageListener::checkFreeSpace);
}

QString StorageListener::start(const QString& appFolder, const QString& stagingFolder, const QString& aet,
                               const QString& port) {
    // Ends an earlier run first, so a refusal below leaves no child, no running timer and wanted_
    // false.
    stop();
    const QString program = appFolder + QStringLiteral("bin/storescp");
    if (!QFileInfo(program).isExecutable())
        return QStringLiteral("Dicom listener not started: ") + program + QStringLiteral(" is missing.");
    // The settings window checked these once; a hand-edited dbdefaults.ini may not have been.
    if (QString m = checkAET(aet); !m.isEmpty()) return QStringLiteral("Dicom listener not started: ") + m;
    if (QString m = checkPort(port); !m.isEmpty()) return QStringLiteral("Dicom listener not started: ") + m;

    appFolder_ = appFolder;
    stagingFolder_ = stagingFolder;
    aet_ = aet;
    portText_ = port;
    if (const std::optional<quint64> free = freeBytes(); free && *free < margin_) {
        // Waiting counts as started: the empty text returned is the same as for a launched child,
        // and waitingForSpace() tells the two apart. A disk that cannot be measured does not get
        // here.
        wanted_ = true;
        waitingForSpace_ = true;
        spaceTimer_->start();
        report(QStringLiteral("Dicom listener not started: %1 free on the staging disk, below the margin of %2. It "
                              "starts once space is freed.")
                   .arg(sizeText(*free), sizeText(margin_)));
        return {};
    }
    if (QString m = launch(); !m.isEmpty()) return m;
    wanted_ = true;
    spaceTimer_->start();
    return {};
}

QString StorageListener::launch() {
    // storescp would end at once on a port that another program holds, unseen.
    if (!localPortIsFree(portText_.toInt()))
        return QStringLiteral("Dicom listener not started: the port %1 is in use by another program.").arg(portText_);

    ProcessOptions options;
    options.program = QFile::encodeName(appFolder_ + QStringLiteral("bin/storescp")).toStdString();
    // -fe adds .dcm to each received file's name and -dhl turns off host name lookup; the port is
    // positional and comes last.
    options.arguments = {"-v",
                         "-od",
                         QFile::encodeName(stagingFolder_).toStdString(),
                         "-fe",
                         ".dcm",
                         "-aet",
                         aet_.toStdString(),
                         "-dhl",
                         portText_.toStdString()};
    options.output = ChildOutput::Inherit;
    if (!child_.start(options))
        return QStringLiteral("Dicom listener not started: ") + QString::fromStdString(child_.error());
    port_ = portText_.toInt();
    return {};
}

void StorageListener::checkFreeSpace() {
    if (!wanted_) return;
    const std::optional<quint64> free = freeBytes();
    if (!free) return;  // not measurable now: left as it is
    if (*free < margin_) {
        if (waitingForSpace_) return;
        // endChild() and not stop(), which would also clear wanted_ and halt the timer that has to
        // notice the space coming back.
        endChild();
        waitingForSpace_ = true;
        report(QStringLiteral("Dicom listener stopped: %1 free on the staging disk, below the margin of %2. Senders "
                              "are refused and keep their images until space is freed.")
                   .arg(sizeText(*free), sizeText(margin_)));
        return;
    }
    if (!waitingForSpace_) return;
    waitingForSpace_ = false;
    if (const QString m = launch(); !m.isEmpty()) {
        // A failed relaunch is final: the timer stops, and only a new start() tries again.
        wanted_ = false;
        spaceTimer_->stop();
        report(m);
        return;
    }
    report(QStringLiteral("Dicom listener started again: %1 free on the staging disk.").arg(sizeText(*free)));
}

std::optional<quint64> StorageListener::freeBytes() const {
    return probe_ ? probe_(stagingFolder_) : freeBytesOf(stagingFolder_);
}

void StorageListener::report(const QString& text) const {
    if (report_) report_(text);
}

void StorageListener::stop() {
    wanted_ = false;
    waitingForSpace_ = false;
    if (spaceTimer_) spaceTimer_->stop();
    endChild();
}

void StorageListener::endChild() {
    // A listener that already ended never held the port (another program may hold it).
    const bool wasRunning = child_.poll();
    if (child_.pid() > 0) child_.stop(std::chrono::seconds(3));
    child_ = ChildProcess();
    // A reaped listener has closed its socket; the short wait covers anything that shared
    // it. Whoever binds the port next (movescu during a retrieval) checks it again, since
    // another program may hold it.
    if (wasRunning && port_ > 0) {
        // Bounds the wait to about twenty looks 50 ms apart, so a port that another program has
        // taken meanwhile cannot hang the caller.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!localPortIsFree(port_) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    port_ = 0;
}

}  // namespace qv
