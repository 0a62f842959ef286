/*
 * Supplies both ends of DICOM network tests: series of small images to send, and an archive or
 * listener to talk to, all by running outside programs. A TestArchive picks its port and writes
 * its configuration when constructed, add enters files in its index, and start launches the server
 * and waits until the port is taken. Each helper reports failure by an empty list or false and
 * leaves the judgement to the test.
 */
#include "support/NetworkTestSupport.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <thread>

#include "manager/network/StorageListener.h"
#include "tools/ProcessLauncher.h"

namespace qv::test {

QStringList makeSeries(const std::vector<SeriesFiles>& series) {
    // Takes seven values per series and writes all series in one run, so Python and its modules
    // load once. The patient ID is the name without spaces, cut to 16 characters: "DOE^JOHN A"
    // becomes "DOE^JOHNA", an empty name "ID". Image UIDs are generated afresh on each run, so
    // tests cannot expect fixed ones.
    static const char* script = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
args = sys.argv[1:]
for k in range(0, len(args), 7):
  folder, patient, study, series, number, description, count = args[k:k + 7]
  for i in range(int(count)):
      meta = FileMetaDataset()
      meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
      meta.MediaStorageSOPInstanceUID = generate_uid()
      meta.TransferSyntaxUID = ExplicitVRLittleEndian
      ds = FileDataset(None, {}, file_meta=meta, preamble=b'\0' * 128)
      ds.SOPClassUID = meta.MediaStorageSOPClassUID
      ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
      ds.PatientName = patient; ds.PatientID = patient.replace(' ', '')[:16] or 'ID'
      ds.PatientBirthDate = '19700101'; ds.PatientSex = 'O'
      ds.StudyInstanceUID = study; ds.SeriesInstanceUID = series
      ds.StudyDate = '20240102'; ds.StudyTime = '101010'; ds.SeriesDate = '20240102'; ds.SeriesTime = '101010'
      ds.AccessionNumber = 'ACC1'; ds.StudyID = '1'; ds.StudyDescription = 'HEAD'
      ds.Modality = 'CT'; ds.SeriesNumber = int(number); ds.SeriesDescription = description
      ds.InstanceNumber = i + 1; ds.ImagePositionPatient = [0, 0, float(i)]
      ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]; ds.PixelSpacing = [1, 1]; ds.SliceThickness = 1
      ds.Rows = 4; ds.Columns = 4; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
      ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15; ds.PixelRepresentation = 1
      ds.PixelData = (np.arange(16, dtype='<i2') + i).tobytes()
      ds.is_little_endian = True; ds.is_implicit_VR = False
      ds.save_as(f'{folder}/img{i}.dcm', write_like_original=False)
)PY";
    ProcessOptions options;
    options.program = "/usr/bin/python3";
    options.arguments = {"-c", script};
    for (const SeriesFiles& one : series) {
        // The script does not create folders. Each series needs its own, because file names start
        // again at img0.dcm and would overwrite one another.
        QDir().mkpath(one.folder);
        // The order must match the script's unpacking, and exactly seven values must go in, or
        // every later series is read shifted.
        for (const QByteArray& value : {QFile::encodeName(one.folder), one.patient.toUtf8(), one.studyUid.toUtf8(),
                                     one.seriesUid.toUtf8(), QByteArray::number(one.seriesNumber),
                                     one.description.toUtf8(), QByteArray::number(one.count)})
            options.arguments.push_back(value.toStdString());
    }
    options.mergeStderr = false;
    if (!runProcess(options, std::chrono::seconds(60)).ok()) return {};
    QStringList files;
    // The names are rebuilt by the script's rule, not read from disk: a count of 3 gives img0.dcm
    // to img2.dcm, holding instance numbers 1 to 3.
    for (const SeriesFiles& one : series)
        for (int i = 0; i < one.count; ++i) files << one.folder + QStringLiteral("/img%1.dcm").arg(i);
    return files;
}

QStringList makeSeriesFiles(const QString& folder, const QString& patient, const QString& studyUid,
                            const QString& seriesUid, int seriesNumber, const QString& description, int count) {
    return makeSeries({SeriesFiles{folder, patient, studyUid, seriesUid, seriesNumber, description, count}});
}

bool waitForListener(int port) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limit) {
        // A port that is no longer free counts as listening, whoever holds it; echo tells whether
        // a DICOM peer answers there.
        if (!localPortIsFree(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool echo(const QString& aet, int port) {
    ProcessOptions options;
    options.program = "/usr/bin/echoscu";
    // -aec sets the title being called, so a peer that checks its own title can refuse a wrong
    // one.
    options.arguments = {"-aec", aet.toStdString(), "127.0.0.1", std::to_string(port)};
    return runProcess(options, std::chrono::seconds(20)).ok();
}

void linkDicomTools(const QString& appFolder) {
    QDir().mkpath(appFolder + QStringLiteral("bin"));
    // Links are made, not copies. An existing link makes QFile::link fail without effect, so a
    // second call does no harm. appFolder must end in "/".
    for (const char* tool : {"storescp", "storescu", "findscu", "movescu"})
        QFile::link(QStringLiteral("/usr/bin/") + QLatin1String(tool), appFolder + QStringLiteral("bin/") + QLatin1String(tool));
}

TestArchive::TestArchive(const QString& aet, const QString& destinationAet, int destinationPort)
    : aet_(aet), port_(freeLocalPort()) {
    const QString storage = folder_.path() + QStringLiteral("/storage");
    QDir().mkpath(storage);
    QFile config(folder_.path() + QStringLiteral("/dcmqrscp.cfg"));
    if (!config.open(QIODevice::WriteOnly)) return;
    // The host table maps destinationAet to a local port, which is how the archive finds the
    // target of a C-MOVE. ANY lets every peer use the storage area. The last arg call fills in
    // title and path in one pass, so a "%1" inside either is not replaced.
    config.write(QStringLiteral("NetworkTCPPort = %1\n"
                                "MaxPDUSize = 16384\n"
                                "MaxAssociations = 16\n"
                                "HostTable BEGIN\n"
                                "destination = (%2, 127.0.0.1, %3)\n"
                                "HostTable END\n"
                                "VendorTable BEGIN\n"
                                "VendorTable END\n"
                                "AETable BEGIN\n"
                                "%4 %5 RW (200, 1024mb) ANY\n"
                                "AETable END\n")
                     .arg(port_)
                     .arg(destinationAet)
                     .arg(destinationPort)
                     .arg(aet, storage)
                     .toUtf8());
}

bool TestArchive::add(const QStringList& files) {
    ProcessOptions options;
    options.program = "/usr/bin/dcmqridx";
    // dcmqridx records where the files are and does not copy them, so they must stay in place
    // while the archive serves them. The index lies in the storage folder the constructor made.
    options.arguments = {QFile::encodeName(folder_.path() + QStringLiteral("/storage")).toStdString()};
    for (const QString& file : files) options.arguments.push_back(QFile::encodeName(file).toStdString());
    return runProcess(options, std::chrono::seconds(30)).ok();
}

bool TestArchive::start(bool oneProcess) {
    // The associations of an archive stopped just before are served by children of its own,
    // which keep its listening socket open until they end: the new archive could not bind its
    // port, and what answered on it would be nobody.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!localPortIsFree(port_)) {
        if (std::chrono::steady_clock::now() >= limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ProcessOptions options;
    options.program = "/usr/bin/dcmqrscp";
    options.arguments = {"-c", QFile::encodeName(folder_.path() + QStringLiteral("/dcmqrscp.cfg")).toStdString()};
    // Associations are then handled in the server process itself, with no children that could
    // outlive it and hold the port.
    if (oneProcess) options.arguments.push_back("--single-process");
    // A started process is not enough, as it may not be listening yet. With the wait above, a
    // failing start can take about 20 seconds.
    return child_.start(options) && waitForListener(port_);
}

}  // namespace qv::test
