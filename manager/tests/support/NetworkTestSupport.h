#pragma once
// Shared by the network tests: free loopback ports, DICOM images made with Debian's pydicom,
// and DCMTK peers run as our own children.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

#include "support/LoopbackPort.h"
#include "tools/ProcessLauncher.h"

namespace qv::test {

// One series of CT images to write: count files img0.dcm, img1.dcm, ... in folder.
struct SeriesFiles {
    QString folder;
    QString patient;
    QString studyUid;
    QString seriesUid;
    int seriesNumber = 1;
    QString description;
    int count = 1;
};

// Writes the series with Debian's pydicom, in one run, and returns the paths of all files in
// order; empty when pydicom failed.
QStringList makeSeries(const std::vector<SeriesFiles>& series);

// One series, as above.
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
    // In one process, the archive serves one association itself and ends: stop() then ends
    // a transfer in the middle.
    bool start(bool oneProcess = false);
    void stop() { child_.stop(std::chrono::milliseconds(0)); }
    int port() const { return port_; }

private:
    QTemporaryDir folder_;
    QString aet_;
    int port_;
    ChildProcess child_;
};

}  // namespace qv::test
