// Re-index from real DICOM files made at test time: the store tree is indexed with the
// re-index's name cleaning; staging files and files without a study are not.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QVariant>

#include "manager/window/ManagerWindow.h"
#include "support/ManagerTestSupport.h"
#include "support/WindowDriving.h"

using namespace qv;
using namespace qv::test;

namespace {

// One image to write. The fields are passed to the Python script as text, so their order matters
// only where the argument list is built.
struct ImageSpec {
    QString path;
    QString patient;
    QString series;
    int seriesNumber;
    // False leaves StudyInstanceUID out of the file altogether, rather than writing it empty.
    bool withStudy;
};

// Writes small DICOM images with pydicom (Debian's python, by its full path), in one run.
void writeDicom(const std::vector<ImageSpec>& images) {
    // Flattens all images into one argument list, five strings each. The script walks it in steps
    // of five and unpacks each group into write(), so count and order must match that function's
    // parameters.
    QStringList arguments;
    for (const ImageSpec& i : images) {
        // The script's save_as does not create folders, so they must exist before it runs.
        QDir().mkpath(QFileInfo(i.path).absolutePath());
        arguments << i.path << i.patient << i.series << QString::number(i.seriesNumber)
                  << (i.withStudy ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Every image gets fresh study, series and instance UIDs, so no two images share a series even
    // when patient and description agree. The eight bytes of pixel data are 2 x 2 pixels of 16
    // bits.
    const QString script = QStringLiteral(R"(
import sys, pydicom
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
def write(path, patient, series, number, with_study):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.4'
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = FileDataset(path, {}, file_meta=meta, preamble=b'\0' * 128)
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.PatientName = patient
    ds.PatientID = 'ID1'
    ds.StudyDate = '20240102'
    ds.Modality = 'MR'
    ds.AccessionNumber = 'ACC9'
    if with_study == '1':
        ds.StudyInstanceUID = generate_uid()
    ds.SeriesInstanceUID = generate_uid()
    ds.SeriesDescription = series
    ds.SeriesNumber = int(number)
    ds.InstanceNumber = 1
    ds.Rows = 2
    ds.Columns = 2
    ds.BitsAllocated = 16
    ds.BitsStored = 16
    ds.HighBit = 15
    ds.PixelRepresentation = 0
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.PixelData = bytes(8)
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.save_as(path, write_like_original=False)
args = sys.argv[1:]
for k in range(0, len(args), 5):
    write(*args[k:k + 5])
)");
    QProcess python;
    // With -c, sys.argv[0] is "-c" itself, so the image arguments start at sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    // False when Python cannot be started as well as when the 30 seconds run out.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

TEST(ReindexTest, RebuildsTheIndexFromTheStoreTree) {
    ensureApplication();
    TempInstall install;
    ScriptedPrompter prompter;
    bool HRFASTDISPSTATE = false;
    ManagerWindow window(install.app, install.home, prompter, HRFASTDISPSTATE);
    const QString store = window.folders().STOREPATH;
    // Drops whatever building the window reported, so the later check sees only messages from the
    // re-index.
    prompter.messages.clear();
    // Only the first two images belong in the index. The third has no study UID, and the fourth
    // lies directly in the store folder.
    writeDicom({{store + QStringLiteral("DOE_JOHN/20240102/T1/a.dcm"), QStringLiteral("Doe^John"), QStringLiteral("T1"), 3, true},
                {store + QStringLiteral("DOE_JOHN/20240102/4/b.dcm"), QStringLiteral("Doe^John"), QString(), 4, true},
                {store + QStringLiteral("X/20240102/S/nostudy.dcm"), QStringLiteral("X"), QStringLiteral("S"), 1, false},
                {store + QStringLiteral("staged.dcm"), QStringLiteral("Staged"), QStringLiteral("S"), 1, true}});
    // An old row that the re-index must drop.
    DICOMdata stale;
    // This row names a file that does exist, so it must go because the index is rebuilt, not
    // because its file is missing.
    stale.PATIENTNAME = "STALE";
    ASSERT_TRUE(window.addtodatabase(stale, store + QStringLiteral("staged.dcm")));

    // The index is read straight afterwards, so the re-index has to be finished when the click
    // returns.
    clickButton(window, "ReIndexdbBtn");
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
    window.index().open();
    // Sorting by file path fixes the row order: "4/b.dcm" comes before "T1/a.dcm".
    QSqlQuery q(window.index().database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"Patient_Name\", \"Serie_Name\", \"Serie_Number\", \"Study_Accession\", "
                                      "\"Image_File\" FROM \"DCMDATA\" ORDER BY \"Image_File\"")));
    QStringList rows;
    // The store's path is cut from each file name, leaving a part that is the same on every run.
    while (q.next())
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                         q.value(4).toString().mid(store.size()));
    // Comparing the whole list also proves that the stale, staged and study-less entries are
    // absent. "Doe^John" is indexed as "Doe_John", and b.dcm, whose series description is empty,
    // gets the series name "4".
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Doe_John|4|4|ACC9|DOE_JOHN/20240102/4/b.dcm"),
                                 QStringLiteral("Doe_John|T1|3|ACC9|DOE_JOHN/20240102/T1/a.dcm")}));
    QFile log(store + QStringLiteral("audit.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(": Re-index DataBase\n"));
}

}  // namespace
