// File work behind delete, delete-everything and re-index: confined to the store, folders
// removed only when empty, files still being written kept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include "manager/store/ImageIndex.h"
#include "manager/store/StoreMaintenance.h"
#include "support/ManagerTestSupport.h"

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// Writes a one-byte file, making its missing parent folders, and dates it a minute back. The time
// is set after a close and a reopen because close flushes the buffered byte, and that write would
// set the modification time to now again.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    f.close();
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
}

// Deletes three of five images and one path that leaves the store, then checks which folders went
// with them. The outside file lies beside the store folder, one level up, so a path with enough
// ".." steps reaches a file that really exists.
TEST(StoreMaintenanceTest, DeletingFilesRemovesEmptyFoldersButNothingOutsideTheStore) {
    TempInstall install;
    const QString store = install.root.path() + QStringLiteral("/dcmshare/dcmdata/");
    const QString outside = install.root.path() + QStringLiteral("/dcmshare/outside.dcm");
    for (const char* f : {"P1/20240101/T1/1.dcm", "P1/20240101/T1/2.dcm", "P1/20240101/T1/index.ind",
                          "P1/20240101/DWI/1.dcm", "P2/20240101/T2/1.dcm", "P2/20240101/T2/index.ind"})
        touch(store + QLatin1String(f));
    touch(outside);

    // The last path begins with the store's own path as text but resolves elsewhere: P2/.. is
    // dcmdata, the next .. is dcmshare, which leaves dcmshare/outside.dcm. A bare prefix
    // comparison would accept it.
    const QStringList failed = deleteStoredFiles(
        {store + QStringLiteral("P1/20240101/T1/2.dcm"), store + QStringLiteral("P1/20240101/T1/1.dcm"),
         store + QStringLiteral("P2/20240101/T2/1.dcm"), store + QStringLiteral("P2/../../outside.dcm")},
        store);
    // A refused path comes back spelled as it was passed in, with its ".." steps, so the caller
    // can match it against its own list.
    EXPECT_EQ(failed, QStringList{store + QStringLiteral("P2/../../outside.dcm")});
    EXPECT_TRUE(QFileInfo::exists(outside));
    // T1 still held index.ind once both images were deleted, so that file does not keep a folder
    // alive and goes with it.
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("P1/20240101/T1")));
    // The untouched DWI image stops the climb: T1 goes, but 20240101 and P1 still hold something
    // and stay.
    EXPECT_TRUE(QFileInfo::exists(store + QStringLiteral("P1/20240101/DWI/1.dcm")));
    // T2 lost its one image, which empties 20240101 and then P2, so the removal climbs three
    // levels here.
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("P2")));
    EXPECT_TRUE(QFileInfo(store).isDir());
}

TEST(StoreMaintenanceTest, ReindexTakesOnlyTheStoreTree) {
    TempInstall install;
    const QString store = install.root.path() + QStringLiteral("/dcmdata/");
    // Two of these seven files belong in the index. The others are an image directly in the store,
    // images under Temp and NetTemp, one of them nested as deeply as a stored image, and a text
    // file in a series folder.
    for (const char* f : {"staged.dcm", "Temp/IM-1-0001.dcm", "NetTemp/rsp0001.dcm", "P/20240101/T1/1.dcm",
                          "20240101/T1/anonymous.dcm", "P/20240101/T1/notes.txt", "Temp/P/20240101/T1/deep/x.dcm"})
        touch(store + QLatin1String(f));
    // The comparison covers order too: paths come back sorted, so 20240101 precedes P. Images two
    // folders deep count as well as those three deep.
    EXPECT_EQ(storedImageFiles(store),
              (QStringList{store + QStringLiteral("20240101/T1/anonymous.dcm"), store + QStringLiteral("P/20240101/T1/1.dcm")}));

    ensureApplication();
    // The index file lies inside the store it describes. SQLite creates the file but not its
    // folder, which the touch calls above have already made.
    ImageIndex index(store + QStringLiteral("dcmdata.db"), QStringLiteral("reindex-test"));
    ASSERT_TRUE(index.createdbase().isEmpty());
    FileReadiness readiness;
    // Stands in for the DICOM header reader. The ending 1.dcm also fits IM-1-0001.dcm and
    // rsp0001.dcm, so if the re-index took either of them from Temp or NetTemp it would get a
    // study UID and raise the count above 1.
    const auto reader = [](const QString& file, DICOMdata& h) {
        if (file.endsWith(QLatin1String("1.dcm"))) {
            h.STUDYTAG = "1.2.3";
            h.PATIENTNAME = "DOE, JOHN.";
            h.SERIESNUM = 5;
        }
        return true;
    };
    const ReindexResult result = reindexdbase(index, store, reader, readiness, 1s);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(result.indexed, 1);  // the anonymous file has no Study Instance UID
    // The re-index also clears received files out of NetTemp, while the image waiting directly in
    // the store is neither indexed nor deleted.
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("NetTemp/rsp0001.dcm")));
    EXPECT_TRUE(QFileInfo::exists(store + QStringLiteral("staged.dcm")));
    QSqlQuery q(index.database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"Patient_Name\", \"Serie_Name\", \"Image_File\" FROM \"DCMDATA\"")));
    ASSERT_TRUE(q.next());
    // The comma and the space each turn into an underscore, giving two in a row, and the one from
    // the closing dot is trimmed: "DOE, JOHN." becomes DOE__JOHN.
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("DOE__JOHN"));
    // The reader set a series number but no description, so the number serves as the series name.
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("5"));
    EXPECT_EQ(q.value(2).toString(), store + QStringLiteral("P/20240101/T1/1.dcm"));
    EXPECT_FALSE(q.next());
}

// The re-index reuses the index file: one an earlier installation made gains the indexes of
// a new file.
TEST(StoreMaintenanceTest, ReindexGivesAnEarlierIndexFileItsIndexes) {
    TempInstall install;
    const QString store = install.root.path() + QStringLiteral("/dcmdata/");
    touch(store + QStringLiteral("P/20240101/T1/1.dcm"));
    ensureApplication();
    const QString newFile = install.root.path() + QStringLiteral("/new.db");
    // The temporary ImageIndex lives for this statement alone. It leaves behind a new index file
    // whose indexes serve as the reference for the comparison at the end.
    ASSERT_TRUE(ImageIndex(newFile, QStringLiteral("reindex-new")).createdbase().isEmpty());
    ASSERT_TRUE(writeEarlierIndexFile(store + QStringLiteral("dcmdata.db")));
    // createdbase is not called on this index, so any indexes it gains come from opening the file
    // or from the re-index itself.
    ImageIndex index(store + QStringLiteral("dcmdata.db"), QStringLiteral("reindex-earlier"));
    const auto reader = [](const QString&, DICOMdata& h) {
        h.STUDYTAG = "1.2.3";
        h.PATIENTNAME = "DOE";
        return true;
    };
    FileReadiness readiness;
    const ReindexResult result = reindexdbase(index, store, reader, readiness, 1s);
    EXPECT_EQ(result.error, QString());
    EXPECT_EQ(result.indexed, 1);
    index.close();
    EXPECT_EQ(indexStatements(index.fileName()), indexStatements(newFile));
}

// The re-index names each patient as the sorter names the patient's folder, so that rows made
// either way stay one patient.
TEST(StoreMaintenanceTest, ReindexNamesPatientsAsTheSorterDoes) {
    // Each row holds a name, a patient ID and the expected Patient_Name. Separators become
    // underscores and trailing ones are dropped, while letters outside ASCII stay. A name with
    // nothing left falls back to the ID under the same rules: "^^" with ID-6 gives ID_6.
    const struct {
        const char* name;
        const char* id;
        const char* row;
    } patients[] = {
        {"DOE^JOHN", "1", "DOE_JOHN"},   {"DOE,JOHN", "2", "DOE_JOHN"},   {"O-Neil J. ", "3", "O_Neil_J"},
        {"Smith.", "4", "Smith"},        {"A/B\\C", "5", "A_B_C"},        {"^^", "ID-6", "ID_6"},
        {"", "", "NO_NAME"},             {"Zoë", "8", "Zoë"},             {"x__ ", "9", "x"},
        {"Ωμέγα^Άλφα", "10", "Ωμέγα_Άλφα"},
    };
    TempInstall install;
    const QString store = install.root.path() + QStringLiteral("/dcmdata/");
    QStringList expected;
    for (size_t i = 0; i < std::size(patients); ++i) {
        // The file name is the patient's position in the table, which the reader turns back into a
        // table entry. The ten names 0 to 9 sort as text in table order, as the ORDER BY below
        // needs; an eleventh, 10.dcm, would sort before 2.dcm and break the match.
        touch(store + QStringLiteral("P/20240101/T1/%1.dcm").arg(i));
        expected << QString::fromUtf8(patients[i].row);
    }
    ensureApplication();
    ImageIndex index(store + QStringLiteral("dcmdata.db"), QStringLiteral("reindex-names-test"));
    ASSERT_TRUE(index.createdbase().isEmpty());
    FileReadiness readiness;
    const auto reader = [&](const QString& file, DICOMdata& h) {
        const auto& p = patients[QFileInfo(file).completeBaseName().toUInt()];
        h.STUDYTAG = "1.2.3";
        h.PATIENTNAME = p.name;
        h.PATIENTID = p.id;
        return true;
    };
    ASSERT_EQ(reindexdbase(index, store, reader, readiness, 1s).indexed, int(std::size(patients)));
    QSqlQuery q(index.database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"Patient_Name\" FROM \"DCMDATA\" ORDER BY \"Image_File\"")));
    QStringList rows;
    while (q.next()) rows << q.value(0).toString();
    // Joining the rows compares count, order and content at once, and UTF-8 strings keep the
    // accented and Greek names readable in a failure message.
    EXPECT_EQ(rows.join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());
}

TEST(StoreMaintenanceTest, WipingTheStoreKeepsFilesStillBeingWrittenAndItsOwnFiles) {
    TempInstall install;
    const QString store = install.root.path() + QStringLiteral("/dcmdata/");
    for (const char* f : {"staged.dcm", "P/20240101/T1/1.dcm", "P/20240101/T1/index.ind", "Q/20240102/S/1.dcm",
                          "Q/20240102/S/2.dcm", "audit.log", "dcmdata.db"})
        touch(store + QLatin1String(f));
    // This folder is empty from the start, to tell folders emptied by the wipe from those that
    // never held a file.
    QDir().mkpath(store + QStringLiteral("Empty/Kept"));
    const QString busy = store + QStringLiteral("Q/20240102/S/2.dcm");
    const int writer = ::open(QFile::encodeName(busy).constData(), O_RDWR);
    ASSERT_GE(writer, 0);
    // An flock lock belongs to the open file, not to the process, so a second open within this
    // same test still meets it. The file's time stays a minute old, which leaves the open, locked
    // descriptor as the only sign of a writer.
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    FileReadiness readiness;
    // The short limit keeps the test from waiting long on the busy file, whose lock is held until
    // the call has returned.
    const StoreWipeResult result = deleteStoreFiles(store, readiness, 200ms);
    ::close(writer);
    // The three are staged.dcm, P's 1.dcm and Q's 1.dcm. P's index.ind disappears with its folder
    // but is not counted.
    EXPECT_EQ(result.deleted, 3);
    EXPECT_EQ(result.notReady, QStringList{busy});
    EXPECT_TRUE(QFileInfo::exists(busy));
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("P")));
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("staged.dcm")));
    EXPECT_TRUE(QFileInfo::exists(store + QStringLiteral("audit.log")));
    EXPECT_TRUE(QFileInfo::exists(store + QStringLiteral("dcmdata.db")));
    EXPECT_TRUE(QFileInfo(store + QStringLiteral("Empty/Kept")).isDir());
}

// A re-index whose commit fails reports it and keeps the rows the index had. Another
// connection that still reads the index makes the commit fail, as a second program reading it
// would (a read-only file would too, but file modes do not stop the superuser).
TEST(StoreMaintenanceTest, ReindexWhoseCommitFailsKeepsTheOldIndex) {
    TempInstall install;
    const QString store = install.root.path() + QStringLiteral("/dcmdata/");
    touch(store + QStringLiteral("P/20240101/T1/1.dcm"));
    ensureApplication();
    ImageIndex index(store + QStringLiteral("dcmdata.db"), QStringLiteral("reindex-commit-test"));
    ASSERT_TRUE(index.createdbase().isEmpty());
    DICOMdata old;
    old.PATIENTNAME = "OLD";
    // The old row names a file that is not on disk, so a re-index that went through would drop it.
    // Finding it afterwards shows that the earlier content came back.
    ASSERT_TRUE(index.addtodatabase(old, store + QStringLiteral("P/20240101/T1/old.dcm")));
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reindex-reader"));
        reader.setDatabaseName(index.fileName());
        ASSERT_TRUE(reader.open());
        // In SQLite a plain BEGIN takes no lock yet; the SELECT that follows takes the shared one.
        ASSERT_TRUE(reader.transaction());
        QSqlQuery read(reader);
        // The read lock lasts until the reader's transaction ends.
        ASSERT_TRUE(read.exec(QStringLiteral("SELECT COUNT(*) FROM \"DCMDATA\"")) && read.next());
        FileReadiness readiness;
        const auto header = [](const QString&, DICOMdata& h) {
            h.STUDYTAG = "1.2.3";
            h.PATIENTNAME = "NEW";
            return true;
        };
        const ReindexResult result = reindexdbase(index, store, header, readiness, 1s);
        EXPECT_TRUE(result.error.startsWith(QStringLiteral("Unable to re-index the DataBase"))) << result.error.toStdString();
        // One file was readable and had a study UID, yet the count is 0, because rows that were
        // not committed do not count as indexed.
        EXPECT_EQ(result.indexed, 0);
        read.finish();
        reader.rollback();
        reader.close();
    }
    // The connection may be removed only after the QSqlDatabase and QSqlQuery objects using it are
    // gone, which is why they live in the inner block.
    QSqlDatabase::removeDatabase(QStringLiteral("reindex-reader"));
    // This query uses the connection whose commit failed, so a transaction left open there would
    // show up as NEW instead of OLD.
    QSqlQuery q(index.database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"Patient_Name\" FROM \"DCMDATA\"")));
    QStringList names;
    while (q.next()) names << q.value(0).toString();
    EXPECT_EQ(names, QStringList{QStringLiteral("OLD")});
}

}  // namespace
