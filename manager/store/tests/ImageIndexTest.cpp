// The image index: outside values reach SQL only as bound parameters or through the fixed
// column lists; grouping, study and series selection, deletion and compaction.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <functional>
#include <optional>

#include "manager/store/ImageIndex.h"
#include "support/ManagerTestSupport.h"

using namespace qv;
using namespace qv::test;

namespace {

// Fills only the fields these tests select, group or sort by. The patient ID is empty unless
// given, which fits the keys written as PatientKey{patient, {}}.
DICOMdata header(const std::string& patient, const std::string& date, const std::string& accession,
                 const std::string& series, int seriesNumber, int image = 1, const std::string& patientId = {}) {
    DICOMdata h;
    h.PATIENTNAME = patient;
    h.PATIENTID = patientId;
    h.STUDYDATE = date;
    h.ACCESSION = accession;
    h.SERIENAME = series;
    h.SERIESNUM = seriesNumber;
    h.IMAGENUM = image;
    h.MODALITY = "CT";
    return h;
}

// Reads one named field from the query's present position to its end, so the query must have been
// run but not yet stepped through. A query without rows gives an empty list.
QStringList column(QSqlQuery q, const QString& name) {
    QStringList values;
    while (q.next()) values << q.record().value(name).toString();
    return values;
}

// Opens the index first because a test may have closed it. A failed count gives -1, which cannot
// be mistaken for an empty table.
int rowCount(ImageIndex& index) {
    index.open();
    QSqlQuery q(index.database());
    q.exec(QStringLiteral("SELECT count(*) FROM \"DCMDATA\""));
    return q.next() ? q.value(0).toInt() : -1;
}

// Gives each test a database of its own in a fresh install folder, because the test framework
// builds a new fixture object for every test.
class ImageIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs an application object before it can load its SQL drivers, so this comes before
        // the index is made.
        ensureApplication();
        index_ = std::make_unique<ImageIndex>(install_.root.path() + QStringLiteral("/dcmdata.db"),
                                              QStringLiteral("image-index-test"));
        ASSERT_TRUE(index_->createdbase().isEmpty());
    }
    // Declared before index_ and therefore destroyed after it, so the index is gone before the
    // folder that holds its file.
    TempInstall install_;
    std::unique_ptr<ImageIndex> index_;
};

TEST_F(ImageIndexTest, AwkwardPatientNamesAreStoredAndQueriedUnchanged) {
    // Quotes of both kinds, the LIKE wildcards "%" and "_", a text that would end a statement and
    // start another, and letters outside ASCII. Each must come back exactly as it went in.
    const std::string names[] = {
        "O'Brien^Mary",
        "100% \"Quoted\"",
        "Zoë Ærøskøbing^Ünal",
        "Robert'); DROP TABLE \"DCMDATA\";--",
        "a_b%",
        "_",
        "患者",
    };
    // Ties each name to its file: the first is /store/0.dcm, the next /store/1.dcm. The query loop
    // below counts again in the same order.
    int n = 0;
    for (const std::string& name : names)
        ASSERT_TRUE(index_->addtodatabase(header(name, "20240101", "", "Head", 1), QStringLiteral("/store/%1.dcm").arg(n++)));
    // A look-alike that a LIKE or an unquoted comparison would confuse with "a_b%" and "_".
    ASSERT_TRUE(index_->addtodatabase(header("axb", "20240101", "", "Head", 1), QStringLiteral("/store/axb.dcm")));

    QStringList expected;
    for (const std::string& name : names) expected << QString::fromStdString(name);
    expected << QStringLiteral("axb");
    QStringList patients = column(index_->patientQuery(QStringLiteral("Patient_Name")), QStringLiteral("Patient_Name"));
    // Both lists are sorted the same way, since the database may order non-ASCII names differently
    // from QStringList.
    patients.sort();
    expected.sort();
    EXPECT_EQ(patients, expected);

    n = 0;
    for (const std::string& name : names) {
        const QString patient = QString::fromStdString(name);
        const QString file = QStringLiteral("/store/%1.dcm").arg(n++);
        // Each patient must have exactly one series, represented by its own file. Used as a LIKE
        // pattern, "a_b%" would also bring in /store/axb.dcm.
        EXPECT_EQ(column(index_->seriesQuery(PatientKey{patient, {}}, QStringLiteral("Serie_Number")),
                         QStringLiteral("Image_File")),
                  QStringList{file})
            << name;
        // The rows were stored with an empty accession and an empty ID, and the keys leave both
        // empty.
        EXPECT_EQ(index_->filesOfStudy(StudyKey{PatientKey{patient, {}}, QStringLiteral("20240101"), {}}),
                  QStringList{file})
            << name;
        // The folder in a series key ends in "/" and is the part of the file path before the name.
        EXPECT_EQ(index_->filesOfSeries(
                      SeriesKey{PatientKey{patient, {}}, QStringLiteral("Head"), QStringLiteral("/store/")}),
                  QStringList{file})
            << name;
    }
    // 7 names and the look-alike make 8 rows, which also shows that the DROP TABLE text was stored
    // and never run.
    EXPECT_EQ(rowCount(*index_), 8);
}

TEST_F(ImageIndexTest, OrderComesOnlyFromTheGridsOwnColumns) {
    // A title is accepted only when it is a column of the grid in question: Serie_Name orders the
    // series grid, but the patient grid falls back to Patient_Name. Text that merely contains a
    // column name, a quoted column name, a number and an empty title fall back in both grids, to
    // Patient_Name and Serie_Number.
    const struct {
        QString title;
        QString patientColumn;
        QString seriesColumn;
    } titles[] = {
        {QStringLiteral("Study_Date"), QStringLiteral("Study_Date"), QStringLiteral("Serie_Number")},
        {QStringLiteral("Serie_Name"), QStringLiteral("Patient_Name"), QStringLiteral("Serie_Name")},
        {QStringLiteral("Study_Modality"), QStringLiteral("Study_Modality"), QStringLiteral("Study_Modality")},
        {QStringLiteral("Study_Date\"; DROP TABLE \"DCMDATA"), QStringLiteral("Patient_Name"), QStringLiteral("Serie_Number")},
        {QStringLiteral("\"Patient_Name\""), QStringLiteral("Patient_Name"), QStringLiteral("Serie_Number")},
        {QStringLiteral("1"), QStringLiteral("Patient_Name"), QStringLiteral("Serie_Number")},
        {QString(), QStringLiteral("Patient_Name"), QStringLiteral("Serie_Number")},
    };
    // B has the earlier date and A the earlier name, so the two orders are opposite and a query
    // that ignored its title would fail one of the checks below.
    ASSERT_TRUE(index_->addtodatabase(header("B", "20200101", "", "S2", 2), QStringLiteral("/s/1.dcm")));
    ASSERT_TRUE(index_->addtodatabase(header("A", "20210101", "", "S1", 1), QStringLiteral("/s/2.dcm")));
    for (const auto& t : titles) {
        EXPECT_EQ(patientOrderColumn(t.title), t.patientColumn) << t.title.toStdString();
        EXPECT_EQ(seriesOrderColumn(t.title), t.seriesColumn) << t.title.toStdString();
        // Even a title that is refused must still give a working query with both patients.
        EXPECT_EQ(column(index_->patientQuery(t.title), QStringLiteral("Patient_Name")).size(), 2);
    }
    EXPECT_EQ(column(index_->patientQuery(QStringLiteral("Study_Date")), QStringLiteral("Patient_Name")),
              (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(column(index_->patientQuery(QStringLiteral("Patient_Name")), QStringLiteral("Patient_Name")),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(rowCount(*index_), 2);
}

// A patient is a name and an ID; a series row is a name in its own folder. Two studies of one
// patient on one day are told apart by accession; a series run again lies in a folder of its
// own; a series of that name and number in another study, and patients who share a name (or
// whose names are empty) with another ID, are rows of their own.
TEST_F(ImageIndexTest, GroupingAndSelectionByPatientStudyAndSeriesFolder) {
    // The nine rows differ in one respect at a time: a second image of a series, the same series
    // in another folder, another accession, another date, another ID under the same name, and two
    // patients with empty names.
    const struct {
        const char* patient;
        const char* id;
        const char* date;
        const char* accession;
        const char* series;
        int number;
        const char* file;
    } rows[] = {
        {"DOE_JOHN", "1", "20240101", "ACC1", "T1", 3, "/s/DOE_JOHN/20240101/T1/a1.dcm"},
        {"DOE_JOHN", "1", "20240101", "ACC1", "T1", 3, "/s/DOE_JOHN/20240101/T1/a2.dcm"},
        {"DOE_JOHN", "1", "20240101", "ACC1", "T1", 3, "/s/DOE_JOHN/20240101/T1_2/a3.dcm"},
        {"DOE_JOHN", "1", "20240101", "ACC2", "DWI", 4, "/s/DOE_JOHN/20240101/DWI/b1.dcm"},
        {"DOE_JOHN", "1", "20240301", "ACC3", "T1", 3, "/s/DOE_JOHN/20240301/T1/d1.dcm"},
        {"DOE_JOHN", "2", "20240101", "", "T1", 3, "/s/DOE_JOHN/20240101/T1_3/e1.dcm"},
        {"ROE_JANE", "9", "20240101", "", "T1", 3, "/s/ROE_JANE/20240101/T1/c1.dcm"},
        {"", "G1", "20240101", "", "AX", 2, "/s/20240101/AX/g1.dcm"},
        {"", "J1", "20240101", "", "AX", 2, "/s/20240101/AX_2/j1.dcm"},
    };
    for (const auto& r : rows)
        ASSERT_TRUE(index_->addtodatabase(header(r.patient, r.date, r.accession, r.series, r.number, 1, r.id),
                                          QString::fromLatin1(r.file)));

    // An empty title means the default order by Patient_Name, so the two patients without a name
    // come first.
    QSqlQuery patients = index_->patientQuery(QString());
    QStringList keys;
    while (patients.next())
        keys << patients.record().value(QStringLiteral("Patient_Name")).toString() + QLatin1Char('|') +
                    patients.record().value(QStringLiteral("Patient_ID")).toString();
    // Nine files shrink to five patients. Name and ID together form the key: DOE_JOHN appears once
    // for ID 1 and once for ID 2, and the empty name once for G1 and once for J1.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("|G1"), QStringLiteral("|J1"), QStringLiteral("DOE_JOHN|1"),
                                 QStringLiteral("DOE_JOHN|2"), QStringLiteral("ROE_JANE|9")}));
    // The five files of this patient make four series rows. a1 and a2 share a folder and show as
    // a1, while T1_2 and the T1 of another date stay separate. DWI sorts before T1, and DOE_JOHN
    // with ID 2 does not appear.
    EXPECT_EQ(
        column(index_->seriesQuery(PatientKey{QStringLiteral("DOE_JOHN"), QStringLiteral("1")},
                                   QStringLiteral("Serie_Name")),
               QStringLiteral("Image_File")),
        (QStringList{
            QStringLiteral("/s/DOE_JOHN/20240101/DWI/b1.dcm"), QStringLiteral("/s/DOE_JOHN/20240101/T1/a1.dcm"),
            QStringLiteral("/s/DOE_JOHN/20240101/T1_2/a3.dcm"), QStringLiteral("/s/DOE_JOHN/20240301/T1/d1.dcm")}));
    // G1 has the same empty name, date and series name, so only the ID can lead to the AX_2
    // folder.
    EXPECT_EQ(column(index_->seriesQuery(PatientKey{QString(), QStringLiteral("J1")}, QStringLiteral("Serie_Number")),
                     QStringLiteral("Image_File")),
              QStringList{QStringLiteral("/s/20240101/AX_2/j1.dcm")});

    const PatientKey doe{QStringLiteral("DOE_JOHN"), QStringLiteral("1")};
    const PatientKey otherDoe{QStringLiteral("DOE_JOHN"), QStringLiteral("2")};
    // An empty accession in a study key takes in the whole day: for DOE_JOHN with ID 1 on 20240101
    // that is three files of ACC1 and one of ACC2. A series key must match in patient, series name
    // and folder alike, so DWI looked up in the T1 folder, the other ID, and the date folder above
    // the series each find nothing.
    const struct {
        // Each entry sets exactly one of study and series. The loop uses study when it is set and
        // otherwise dereferences series, so an entry with neither would be invalid.
        std::optional<StudyKey> study;
        std::optional<SeriesKey> series;
        // Listed in sorted order, because the loop sorts the result before comparing.
        QStringList files;
    } selections[] = {
        {StudyKey{doe, "20240101", "ACC1"},
         {},
         {"/s/DOE_JOHN/20240101/T1/a1.dcm", "/s/DOE_JOHN/20240101/T1/a2.dcm", "/s/DOE_JOHN/20240101/T1_2/a3.dcm"}},
        {StudyKey{doe, "20240101", ""},
         {},
         {"/s/DOE_JOHN/20240101/DWI/b1.dcm", "/s/DOE_JOHN/20240101/T1/a1.dcm", "/s/DOE_JOHN/20240101/T1/a2.dcm",
          "/s/DOE_JOHN/20240101/T1_2/a3.dcm"}},
        {StudyKey{otherDoe, "20240101", ""}, {}, {"/s/DOE_JOHN/20240101/T1_3/e1.dcm"}},
        {StudyKey{doe, "20991231", ""}, {}, {}},
        {StudyKey{PatientKey{QString(), QStringLiteral("G1")}, "20240101", ""}, {}, {"/s/20240101/AX/g1.dcm"}},
        {{},
         SeriesKey{doe, "T1", "/s/DOE_JOHN/20240101/T1/"},
         {"/s/DOE_JOHN/20240101/T1/a1.dcm", "/s/DOE_JOHN/20240101/T1/a2.dcm"}},
        {{}, SeriesKey{doe, "T1", "/s/DOE_JOHN/20240101/T1_2/"}, {"/s/DOE_JOHN/20240101/T1_2/a3.dcm"}},
        {{}, SeriesKey{doe, "T1", "/s/DOE_JOHN/20240301/T1/"}, {"/s/DOE_JOHN/20240301/T1/d1.dcm"}},
        {{}, SeriesKey{doe, "DWI", "/s/DOE_JOHN/20240101/T1/"}, {}},
        {{}, SeriesKey{otherDoe, "T1", "/s/DOE_JOHN/20240101/T1/"}, {}},
        {{}, SeriesKey{doe, "T1", "/s/DOE_JOHN/20240101/"}, {}},
        {{}, SeriesKey{PatientKey{QString(), QStringLiteral("J1")}, "AX", "/s/20240101/AX/"}, {}},
        {{},
         SeriesKey{PatientKey{QString(), QStringLiteral("J1")}, "AX", "/s/20240101/AX_2/"},
         {"/s/20240101/AX_2/j1.dcm"}},
    };
    for (const auto& s : selections) {
        QStringList files = s.study ? index_->filesOfStudy(*s.study) : index_->filesOfSeries(*s.series);
        files.sort();
        EXPECT_EQ(files, s.files) << (s.study
                                          ? s.study->patient.id.toStdString() + " " + s.study->studyDate.toStdString()
                                          : s.series->patient.id.toStdString() + " " + s.series->folder.toStdString());
    }
    // Here the result is not sorted by the test, so the order by path is part of what is checked.
    // The closing "/" keeps the files of T1_2 out.
    EXPECT_EQ(index_->filesInFolder(QStringLiteral("/s/DOE_JOHN/20240101/T1/")),
              (QStringList{QStringLiteral("/s/DOE_JOHN/20240101/T1/a1.dcm"),
                           QStringLiteral("/s/DOE_JOHN/20240101/T1/a2.dcm")}));
    // Only files directly in the folder count; this one holds nothing but series folders.
    EXPECT_TRUE(index_->filesInFolder(QStringLiteral("/s/DOE_JOHN/20240101/")).isEmpty());

    // A path the index does not know is no error: two of the nine rows go and seven remain.
    ASSERT_TRUE(index_->deleteRowsOfFiles({QStringLiteral("/s/DOE_JOHN/20240101/T1/a1.dcm"),
                                           QStringLiteral("/s/DOE_JOHN/20240101/T1/a2.dcm"),
                                           QStringLiteral("/s/nowhere.dcm")}));
    EXPECT_EQ(rowCount(*index_), 7);
    // Compaction must not cost any rows.
    EXPECT_TRUE(index_->vacuumdbase());
    EXPECT_EQ(rowCount(*index_), 7);
}

TEST_F(ImageIndexTest, CompactsOnlyWhenMuchOfTheFileIsFree) {
    // Asks SQLite how many pages of the file are unused. A failure gives -1, which passes neither
    // the check for more than 0 nor the one for exactly 0.
    auto freePages = [this] {
        QSqlQuery q(index_->database());
        return q.exec(QStringLiteral("PRAGMA freelist_count")) && q.next() ? q.value(0).toInt() : -1;
    };
    QStringList files;
    {
        // One transaction for all 3000 inserts; without it each would be committed to disk by
        // itself. It has to be over before the compaction, because SQLite refuses VACUUM inside a
        // transaction.
        IndexTransaction batch(*index_);
        for (int i = 0; i < 3000; ++i) {
            // 30 patients with 100 images each. The long paths make the table span many pages, so
            // that deleting 100 rows already frees some.
            files << QStringLiteral("/store/PATIENT_%1/20240101/Series/IM%2_with_a_long_name.dcm").arg(i / 100).arg(i);
            ASSERT_TRUE(index_->addtodatabase(header("PATIENT_" + std::to_string(i / 100), "20240101", "", "S", 1, i), files.last()));
        }
        ASSERT_TRUE(batch.commit());
    }

    ASSERT_TRUE(index_->deleteRowsOfFiles(files.mid(0, 100)));
    // True here means that nothing went wrong, not that the file was compacted: 100 of 3000 rows
    // are too few to be worth it.
    ASSERT_TRUE(index_->compactIfWorthwhile());
    EXPECT_GT(freePages(), 0);  // a few free pages are left for the next inserts

    // Now 2900 of the 3000 rows are gone, and the file is rewritten without free pages.
    ASSERT_TRUE(index_->deleteRowsOfFiles(files.mid(100, 2800)));
    ASSERT_TRUE(index_->compactIfWorthwhile());
    EXPECT_EQ(freePages(), 0);
    EXPECT_EQ(rowCount(*index_), 100);
}

TEST_F(ImageIndexTest, ExistingFileIsLeftAsItIs) {
    // The row is there before createdbase runs a second time, so a call that made the table anew
    // would lose it.
    ASSERT_TRUE(index_->addtodatabase(header("KEEP", "1", "", "S", 1), QStringLiteral("/s/k.dcm")));
    EXPECT_TRUE(index_->createdbase().isEmpty());
    EXPECT_EQ(rowCount(*index_), 1);

    // SQLite creates a missing file but not a missing folder, which makes this path fail reliably.
    ImageIndex nowhere(install_.root.path() + QStringLiteral("/missing/dcmdata.db"), QStringLiteral("nowhere"));
    EXPECT_EQ(nowhere.createdbase(), QStringLiteral("Unable to Create new Database"));
}

// A file an earlier installation left: the table and its id index, with rows.
class EarlierIndexFileTest : public ImageIndexTest {
protected:
    void SetUp() override {
        // Comes first because it makes the install folder used below, and index_, whose new file
        // serves as the model for the upgraded one.
        ImageIndexTest::SetUp();
        file_ = install_.root.path() + QStringLiteral("/earlier.db");
        ASSERT_TRUE(writeEarlierIndexFile(file_));
        earlier_ = std::make_unique<ImageIndex>(file_, QStringLiteral("earlier-index-test"));
        // Runs on across the patients, so 3 names with 3 images each give /store/0.dcm to
        // /store/8.dcm.
        int n = 0;
        for (const char* name : {"DOE_JOHN", "O'Brien^Mary", "ROE"})
            for (int image = 1; image <= 3; ++image)
                ASSERT_TRUE(earlier_->addtodatabase(header(name, "20200101", "A1", "T1", 1, image),
                                                    QStringLiteral("/store/%1.dcm").arg(n++)));
        // With the first row gone, the remaining ids no longer start where a newly filled table
        // would, so a rebuild that numbered the rows again would show in the content.
        ASSERT_TRUE(earlier_->deleteRowsOfFiles({QStringLiteral("/store/0.dcm")}));
        // Closed so that the file can be read from outside the index for the reference copy.
        earlier_->close();
        content_ = tableContent(file_);
        // Confirms the starting point: one index only, fewer than a new file has. Without that the
        // upgrade test would prove nothing.
        ASSERT_EQ(indexStatements(file_).size(), 1);
    }
    QString file_;
    std::unique_ptr<ImageIndex> earlier_;
    QString content_;
};

// Opened, it gains the indexes a new file has, and nothing else changes: statements, rows, ids.
TEST_F(EarlierIndexFileTest, GainsTheIndexesOfANewFileWithItsRowsUntouched) {
    // An empty answer means there is nothing to tell the user.
    EXPECT_EQ(earlier_->checkdbase(), QString());
    earlier_->close();
    // Compared with a file made by createdbase and not with a fixed list, so the test still holds
    // when the set of indexes changes.
    EXPECT_EQ(indexStatements(file_), indexStatements(index_->fileName()));
    EXPECT_EQ(tableContent(file_), content_);
    // Once they are there, opening it again changes nothing.
    const QStringList indexes = indexStatements(file_);
    // The second opening must find the indexes in place and neither add nor alter any.
    EXPECT_EQ(earlier_->checkdbase(), QString());
    earlier_->close();
    EXPECT_EQ(indexStatements(file_), indexes);
}

// A file that cannot take the indexes is still used as it is, and says why the store may be
// slow.
TEST_F(EarlierIndexFileTest, OneThatCannotTakeTheIndexesStillOpensAndSaysWhy) {
    // makeUnwritable returns false when the condition cannot be set up on this machine; the test
    // is then skipped and not failed.
    struct Case {
        const char* name;
        const char* reason;
        std::function<bool(ImageIndex&)> makeUnwritable;
    };
    // Lives outside the cases because the lambda fills it while the loop decides when it ends.
    std::optional<ReadOnlyPath> readOnly;
    const Case cases[] = {
        {"full disk", "full",
         [](ImageIndex& index) {
             // No page beyond those the file has (the limit goes no lower), as on a full disk.
             QSqlQuery q(index.database());
             // SQLite keeps this limit for the connection and not in the file, so it has to be set
             // on the same index object that checkdbase is then called on.
             return index.open() && q.exec(QStringLiteral("PRAGMA max_page_count = 1"));
         }},
        {"read-only file", "readonly",
         [&](ImageIndex& index) {
             readOnly.emplace(index.fileName());
             return readOnly->ok();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so the page limit of the first does not carry over into the
        // second.
        ImageIndex index(file_, QStringLiteral("unwritable"));
        if (!c.makeUnwritable(index)) GTEST_SKIP() << "this file system cannot make the file " << c.name;
        const QString message = index.checkdbase();
        // The message names the file, then gives the database's own reason in parentheses, then
        // the consequence; the three checks cover these parts in turn.
        EXPECT_TRUE(message.startsWith(QStringLiteral("The DataBase ") + file_ +
                                       QStringLiteral(" cannot take the indexes that keep it fast (")))
            << message.toStdString();
        // SQLite words the two errors as "database or disk is full" and "attempt to write a
        // readonly database", and each reason is a piece of that text.
        EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral("): the store may be slow"))) << message.toStdString();
        // Reading must still work after the failed upgrade: all three patients are listed,
        // DOE_JOHN through the two images left after the deletion in SetUp.
        const QStringList patients = column(index.patientQuery(QStringLiteral("Patient_Name")), QStringLiteral("Patient_Name"));
        EXPECT_EQ(patients, (QStringList{QStringLiteral("DOE_JOHN"), QStringLiteral("O'Brien^Mary"), QStringLiteral("ROE")}));
        index.close();
        // Ends the read-only state before the file is examined and the next case begins; in the
        // full disk case it is empty and this does nothing.
        readOnly.reset();
        EXPECT_EQ(tableContent(file_), content_);
        // Still the one index from the start, so a failed attempt leaves no part of the set
        // behind.
        EXPECT_EQ(indexStatements(file_).size(), 1);
    }
    // A read-only file that has its indexes says nothing.
    index_->close();
    ReadOnlyPath newFile(index_->fileName());
    // Some users, root among them, may write whatever the file mode says, and then the condition
    // cannot be produced.
    if (!newFile.ok()) GTEST_SKIP() << "this file system cannot make a file read-only for this user";
    // Nothing has to be written when the indexes exist, so being read-only is no reason for a
    // message.
    EXPECT_EQ(index_->checkdbase(), QString());
}

// Rows written in a transaction that ends without a commit are gone; committed ones stay.
TEST_F(ImageIndexTest, TransactionRollsBackUnlessCommitted) {
    // The uncommitted round comes first, so the second also shows that a new transaction can begin
    // after one that was abandoned.
    for (const bool commit : {false, true}) {
        // Destroyed at the end of each round, and that is where the rollback happens when no
        // commit was made.
        IndexTransaction transaction(*index_);
        ASSERT_TRUE(transaction.begun());
        // The flag becomes the number in the path: /store/0.dcm for the row to be undone and
        // /store/1.dcm for the one to be kept.
        ASSERT_TRUE(index_->addtodatabase(header(commit ? "KEPT" : "UNDONE", "20240101", "", "T1", 1),
                                          QStringLiteral("/store/%1.dcm").arg(commit)));
        if (commit) {
            EXPECT_TRUE(transaction.commit());
        }
    }
    // Checked after both rounds, when no transaction is open, so the list shows what was really
    // kept.
    EXPECT_EQ(column(index_->patientQuery(QStringLiteral("Patient_Name")), QStringLiteral("Patient_Name")),
              QStringList{QStringLiteral("KEPT")});
}

}  // namespace
