#pragma once
// Shared by the network tests: free loopback ports, DICOM images made with Debian's pydicom,
// and DCMTK peers run as our own children.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tools/ProcessLauncher.h"

namespace qv::test {

// A TCP port that nothing listens on at the moment.
int freeLocalPort();

// Writes count CT images of one series into folder (names img0.dcm, img1.dcm, ...) and
// returns their paths; empty when pydicom failed.
QStringList makeSeriesFiles(const QString& folder, const QString& patient, const QString& studyUid,
                            const QString& seriesUid, int seriesNumber, const QString& description, int count);

// Waits until something accepts connections on the loopback port, at most a few seconds.
bool waitForListener(int port);

// echoscu against title@127.0.0.1:port; true when the peer answered.
bool echo(const QString& aet, int port);

// Links appFolder/bin/NAME to the system's DCMTK tools.
void linkDicomTools(const QString& appFolder);

// A dcmqrscp archive of the test's own on a free loopback port: its storage area and config
// file in a temporary folder, its title, and one move destination (the program's local node).
class TestArchive {
public:
    TestArchive(const QString& aet, const QString& destinationAet, int destinationPort);
    // Indexes the files in place (they must outlive the archive); before start().
    bool add(const QStringList& files);
    bool start();
    int port() const { return port_; }

private:
    QTemporaryDir folder_;
    QString aet_;
    int port_;
    ChildProcess child_;
};

}  // namespace qv::test
