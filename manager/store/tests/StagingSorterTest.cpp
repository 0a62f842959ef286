// The staging sorter on real files, a real SQLite index and a real storescp/storescu pair:
// every staged image ends up stored and indexed exactly once, or stays with a reason.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QSet>
#include <QVariant>
#include <set>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "manager/store/ImageIndex.h"
#include "support/LoopbackPort.h"
#include "manager/store/StagingSorter.h"
#include "manager/store/StoreMaintenance.h"
#include "support/ImageFixtures.h"

using namespace qv;
using namespace qv::test;

namespace {

const QString kApp = QStringLiteral(QV_APP_DIR "/");

// One temporary store with its index and sorter. Members are destroyed in reverse order, so the
// sorter goes before the index it works on and the folder goes last. The audit callback holds a
// pointer to this object, so it has to stay where it was built; the helpers below take it by
// reference.
struct Store {
    QTemporaryDir root;
    QString staging;
    std::unique_ptr<ImageIndex> index;
    std::unique_ptr<StagingSorter> sorter;
    QStringList audit;
    Store() {
        staging = root.path() + QStringLiteral("/dcmshare/dcmdata/");
        QDir().mkpath(staging);
        // Qt keeps database connections by name, and adding one under a name in use replaces the
        // older. The counter gives a new name to each Store, also when one test builds several.
        static int connection = 0;
        index = std::make_unique<ImageIndex>(staging + QStringLiteral("dcmdata.db"),
                                             QStringLiteral("sorter-test-%1").arg(++connection));
        EXPECT_EQ(index->createdbase(), QString());
        sorter = std::make_unique<StagingSorter>(staging, kApp, *index, [this](const QString& m) { audit << m; });
    }
    // Gives -1 when the query fails, for instance after the table was dropped, so a broken index
    // is not mistaken for an empty one, which gives 0.
    int rows() {
        QSqlQuery q(index->database());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM DCMDATA"));
        return q.next() ? q.value(0).toInt() : -1;
    }
    QStringList rowFiles() {
        QSqlQuery q(index->database());
        q.exec(QStringLiteral("SELECT Image_File FROM DCMDATA"));
        QStringList files;
        while (q.next()) files << q.value(0).toString();
        return files;
    }
    // Looks at the staging level alone, without descending into the patient folders, so an empty
    // list means that no .dcm file is left waiting there.
    QStringList staged() const {
        return QDir(staging).entryList({QStringLiteral("*.dcm")}, QDir::Files);
    }
    // Every file of the store tree below the staging level.
    QStringList storedFiles() const {
        QStringList files;
        QDirIterator it(staging, {QStringLiteral("*.dcm")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            // The staging path ends in a slash and absolutePath() does not, hence the slash added
            // before the comparison.
            if (QFileInfo(f).absolutePath() + QLatin1Char('/') != staging) files << f;
        }
        return files;
    }
};

// The age matters because the sorter leaves young files alone. Ten seconds is enough for a
// complete image to be stored, but not for an unusable one to be rejected; the tests use 600
// seconds for that. The backdating has to follow the writing, which sets a new modification time.
QString stage(Store& s, const QString& name, const ImageSpec& spec, int ageSeconds = 10) {
    const QString path = s.staging + name;
    EXPECT_TRUE(writeImage(path, spec));
    backdate(path, ageSeconds);
    return path;
}

// Images 1..count of one series, staged as 0.dcm, 1.dcm, ...
void stageImages(Store& s, int count) {
    for (int i = 0; i < count; ++i) {
        ImageSpec spec;
        spec.imageNumber = i + 1;
        stage(s, QStringLiteral("%1.dcm").arg(i), spec);
    }
}

// Whether something accepts connections on the loopback port, tried until the limit.
bool waitForListener(int port, std::chrono::seconds limit) {
    // A steady clock keeps the limit right even if the system time is changed meanwhile. Each
    // attempt takes a fresh socket, since one whose connect failed cannot be relied on for another
    // try, and closes it whatever the outcome. The listener sees the successful probe as a
    // connection that ends at once.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (up) return true;
        QThread::msleep(50);
    }
    return false;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a comparison
// with it proves something only when the expected content is not empty.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so an existing file is replaced as a whole. A short write
// counts as failure.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Hidden files anywhere below folder.
QStringList hiddenFilesBelow(const QString& folder) {
    QStringList found;
    // Without QDir::Hidden the iterator would pass over names that begin with a dot, and the list
    // would be empty whatever lies in the store.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().startsWith(QLatin1Char('.'))) found << it.filePath();
    }
    return found;
}

}  // namespace

TEST(StagingSorter, FolderNamesAreCleaned) {
    // The three cleaners differ in what they keep. The patient folder loses its trailing
    // underscores, the series folder keeps them: "a/b__" gives a_b and a_b__. The date folder
    // keeps digits alone and counts bytes, so the six letters of Müller, seven bytes in UTF-8,
    // become seven underscores. A single trailing dot or blank is dropped before the rest is
    // replaced, as "SMITH." and "20200101 " show.
    struct Case {
        std::string in;
        QString patient, date, series;
    };
    const Case cases[] = {
        {"DOE^JOHN", "DOE_JOHN", "________", "DOE_JOHN"},
        {"SMITH.", "SMITH", "_____", "SMITH"},
        {"2020.01.01", "2020_01_01", "2020_01_01", "2020_01_01"},
        {"20200101 ", "20200101", "20200101", "20200101"},
        {"T1 MPR", "T1_MPR", "_1____", "T1_MPR"},
        {"a/b__", "a_b", "_____", "a_b__"},
        {"\"'.,", "", "____", "____"},
        {"M\xC3\xBCller", "M\xC3\xBCller", "_______", "M\xC3\xBCller"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(cleanPatientFolder(c.in), c.patient);
        EXPECT_EQ(cleanDateFolder(c.in), c.date);
        EXPECT_EQ(cleanSeriesFolder(c.in), c.series);
    }
}

// Letters and digits of every script stay as written, in one composition; nothing else that
// could steer a path does. A name that cleans to nothing takes the patient ID.
TEST(StagingSorter, FolderNamesKeepTheLettersOfEveryScript) {
    struct Case {
        std::string in;
        QString patient, series;
    };
    // Composition joins a letter and its combining mark, so both spellings of Müller lead to one
    // folder. Half-width katakana stay half-width: the cleaning does not fold such variants into
    // their ordinary forms. The wide slash, the two-dot leader and the other look-alikes become
    // one underscore each.
    const Case cases[] = {
        {"Müller^Jürgen", "Müller_Jürgen", "Müller_Jürgen"},
        {"Mu\u0308ller", "Müller", "Müller"},  // composed as a Latin-1 peer sends it
        {"Ωμέγα^Άλφα", "Ωμέγα_Άλφα", "Ωμέγα_Άλφα"},
        {"山田^太郎", "山田_太郎", "山田_太郎"},
        {"Yamada^Tarou=山田^太郎=やまだ^たろう", "Yamada_Tarou_山田_太郎_やまだ_たろう",
         "Yamada_Tarou_山田_太郎_やまだ_たろう"},
        {"ﾔﾏﾀﾞ^ﾀﾛｳ", "ﾔﾏﾀﾞ_ﾀﾛｳ", "ﾔﾏﾀﾞ_ﾀﾛｳ"},
        {"Schädel nativ", "Schädel_nativ", "Schädel_nativ"},
        {"a\uFF0Fb\u2025c\u2215d\u2044e", "a_b_c_d_e", "a_b_c_d_e"},  // slashes and dots of other scripts
        {"x\u202Ey\u00A0\u0085z", "x_y__z", "x_y__z"},                 // bidi override, no-break blank, C1
        {"..", "", "_"},
        {"Ω.", "Ω", "Ω"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(cleanPatientFolder(c.in).toStdString(), c.patient.toStdString());
        EXPECT_EQ(cleanSeriesFolder(c.in).toStdString(), c.series.toStdString());
    }
    struct Patient {
        std::string name, id;
        QString folder;
    };
    // The ID steps in when the cleaned name is empty: "^^" is nothing but separators, so "12/34"
    // is used and cleaned in its turn. If the ID cleans to nothing as well, the folder is NO_NAME,
    // so the path still has a patient level.
    const Patient patients[] = {
        {"DOE^JOHN", "42", "DOE_JOHN"}, {"^^", "12/34", "12_34"}, {"", "山田-1", "山田_1"},
        {"...", " ", "NO_NAME"},        {"", "", "NO_NAME"},
    };
    for (const Patient& p : patients)
        EXPECT_EQ(patientFolderName(p.name, p.id).toStdString(), p.folder.toStdString()) << p.name << " " << p.id;

    // A long name is cut where a character starts, and its digest keeps two such names apart.
    QString kanji, other;
    // Each of these characters takes three bytes in UTF-8, so the 40 make 120 bytes and have to be
    // shortened. The other name differs in its last character alone, which the cut removes;
    // without the digest both would end in one folder.
    for (int i = 0; i < 40; ++i) kanji += QChar(0x5C71 + i);
    other = kanji;
    other[39] = QChar(0x6B21);
    const QString cut = storeFolderName(kanji);
    EXPECT_LE(cut.toUtf8().size(), kMaxStoreFolderName);
    EXPECT_TRUE(cut.startsWith(kanji.left(29) + QLatin1Char('_'))) << cut.toStdString();
    // A cut inside a character would leave broken UTF-8, and decoding it would put a replacement
    // character in its place, so the round trip would not give the same string.
    EXPECT_EQ(QString::fromUtf8(cut.toUtf8()), cut);
    EXPECT_NE(storeFolderName(other), cut);
    // 32 characters are 96 bytes, which still fits, so the name comes back without a cut and
    // without a digest.
    EXPECT_EQ(storeFolderName(kanji.left(32)).toStdString(), kanji.left(32).toStdString());
}

// Images whose texts come in every character set of the store's peers: each stored and indexed
// once, under the patient's decoded name, one patient in two encodings one folder, two patients
// never one, and a re-index gives the same rows.
TEST(StagingSorter, NamesInEveryCharacterSetAreIndexedAsWritten) {
    // The literal is split after \xE4 because the following d and e are hexadecimal digits and
    // would be read as part of the escape. In M\xFCller the l ends the escape by itself.
    const std::string latin1Name = "M\xFCller^J\xFCrgen", latin1Series = "Sch\xE4" "del nativ";
    // ESC $ B switches to the two-byte Japanese set and ESC ( B back to ASCII. The text is back in
    // ASCII before each ^ and =, so these delimiters are not taken for halves of a two-byte
    // character.
    const std::string jis = "Yamada^Tarou=\x1B$B;3ED\x1B(B^\x1B$BB@O:\x1B(B=\x1B$B$d$^$@\x1B(B^\x1B$B$?$m$&\x1B(B";
    struct Case {
        const char* label;
        std::string characterSet;
        std::string name, id, series;  // as the file holds them
        QString folder, row, seriesRow;
    };
    // The first three cases are one patient, M1, written in Latin-1, in UTF-8 and in Latin-1
    // without a declared character set; they must end under the same name. In the ISO 2022 case
    // the leading backslash leaves the first value empty, which stands for the default set. The
    // two DOE^JOHN cases differ in their ID, not in name or series text.
    const Case cases[] = {
        {"latin-1", "ISO_IR 100", latin1Name, "M1", latin1Series, "Müller_Jürgen", "Müller_Jürgen", "Schädel nativ"},
        {"utf-8 german", "ISO_IR 192", "Müller^Jürgen", "M1", "Schädel nativ", "Müller_Jürgen", "Müller_Jürgen",
         "Schädel nativ"},
        {"no character set", "", latin1Name, "M1", latin1Series, "Müller_Jürgen", "Müller_Jürgen", "Schädel nativ"},
        {"greek", "ISO_IR 192", "Ωμέγα^Άλφα", "G1", "Κρανίο", "Ωμέγα_Άλφα", "Ωμέγα_Άλφα", "Κρανίο"},
        {"japanese", "ISO_IR 192", "山田^太郎", "J1", "頭部", "山田_太郎", "山田_太郎", "頭部"},
        {"iso 2022 ir 87", "\\ISO 2022 IR 87", jis, "J2", "\x1B$BF,It\x1B(B", "Yamada_Tarou_山田_太郎_やまだ_たろう",
         "Yamada_Tarou_山田_太郎_やまだ_たろう", "頭部"},
        {"doe 1", "", "DOE^JOHN", "D1", "T1", "DOE_JOHN", "DOE_JOHN", "T1"},
        {"doe 2", "", "DOE^JOHN", "D2", "T1", "DOE_JOHN", "DOE_JOHN", "T1"},
        {"no letters", "ISO_IR 192", "^^", "X-9", "T1", "X_9", "X_9", "T1"},
    };
    Store s;
    std::map<QString, QString> folderOfFile;
    int n = 0;
    for (const Case& c : cases) {
        ImageSpec spec;
        spec.seriesNumber = ++n;
        spec.sopPrefix = "1.2.826.0.1.3680043.2.1125.7." + std::to_string(n) + ".";
        const QString name = QStringLiteral("case%1.dcm").arg(n);
        const QString path = stage(s, name, spec);
        ASSERT_TRUE(writeTexts(path, c.characterSet,
                               {{"(0010,0010)", c.name}, {"(0010,0020)", c.id}, {"(0008,103E)", c.series}}))
            << c.label;
        // writeTexts has just changed the file and with it the modification time, so the age given
        // by stage() is lost and has to be set again.
        backdate(path, 10);
        folderOfFile[name] = c.folder;
    }
    const SortPassResult result = s.sorter->dcmfilesort();
    EXPECT_EQ(result.error, QString());
    EXPECT_EQ(result.stored, int(std::size(cases)));
    EXPECT_TRUE(s.staged().isEmpty());

    // Sorting by file path makes the result independent of the order of insertion, so the lists
    // from before and after the re-index can be compared as they are.
    auto rowsOf = [&s] {
        QSqlQuery q(s.index->database());
        q.exec(QStringLiteral("SELECT Patient_Name, Patient_ID, Serie_Name, Image_File FROM DCMDATA ORDER BY Image_File"));
        QStringList rows;
        while (q.next())
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}
                        .join(QLatin1Char('|'));
        return rows;
    };
    const QStringList rows = rowsOf();
    ASSERT_EQ(rows.size(), int(std::size(cases))) << "every image indexed once";
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString name = QStringLiteral("case%1.dcm").arg(++n);
        // The rows are sorted by path and not in the order of the cases, so the row is looked up
        // by its file name. The slash in front makes the whole name match.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const QString& r) { return r.endsWith(QLatin1Char('/') + name); });
        ASSERT_NE(row, rows.end());
        const QStringList fields = row->split(QLatin1Char('|'));
        EXPECT_EQ(fields[0].toStdString(), c.row.toStdString());
        // DICOM pads texts to an even length, so an odd one such as X-9 can come back with a
        // trailing blank.
        EXPECT_EQ(fields[1].trimmed().toStdString(), c.id);
        EXPECT_EQ(fields[2].trimmed().toStdString(), c.seriesRow.toStdString());
        EXPECT_TRUE(fields[3].startsWith(s.staging + c.folder + QStringLiteral("/20200101/"))) << fields[3].toStdString();
        EXPECT_TRUE(QFile::exists(fields[3]));
    }
    // One folder for the patient in three encodings; the two namesakes share their name's folder
    // as ever, each series in its own.
    QStringList patients = QDir(s.staging).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    patients.sort();
    // Nine images make six patient folders: three share Müller_Jürgen, two share DOE_JOHN and the
    // other four have one each.
    QStringList expected{QStringLiteral("DOE_JOHN"), QStringLiteral("Müller_Jürgen"), QStringLiteral("Ωμέγα_Άλφα"),
                         QStringLiteral("X_9"), QStringLiteral("Yamada_Tarou_山田_太郎_やまだ_たろう"),
                         QStringLiteral("山田_太郎")};
    expected.sort();
    EXPECT_EQ(patients.join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());
    // Both namesakes have the same date and the same series text, so the second series gets a
    // number added to its folder name instead of being mixed into the first.
    EXPECT_EQ(QDir(s.staging + QStringLiteral("DOE_JOHN/20200101")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("T1"), QStringLiteral("T1_2")}));
    // The grid's query has a row for each name.
    QSqlQuery grid = s.index->patientQuery(QStringLiteral("Patient_Name"));
    QSet<QString> gridNames;
    while (grid.next()) gridNames.insert(grid.value(0).toString());
    for (const QString& folder : expected) EXPECT_TRUE(gridNames.contains(folder)) << folder.toStdString();

    // A re-index reads the same names from the stored files.
    FileReadiness readiness;
    // The callback reports success as soon as the header was read. The names are thus taken from
    // the files themselves, and equal rows show that index and files agree without help from the
    // folder names.
    const ReindexResult reindexed = reindexdbase(
        *s.index, s.staging,
        [](const QString& file, DICOMdata& header) {
            return readDicomHeader(QFile::encodeName(file).toStdString(), header).headerRead();
        },
        readiness, std::chrono::seconds(5));
    EXPECT_EQ(reindexed.error, QString());
    EXPECT_EQ(rowsOf().join(QLatin1Char('\n')).toStdString(), rows.join(QLatin1Char('\n')).toStdString());
}

TEST(StagingSorter, ThreeHundredFilesLandInTheirFoldersOnceIndexed) {
    Store s;
    const char* patients[] = {"DOE^JOHN", "O'BRIEN \"PAT\"", "A/B.C D."};
    const char* dates[] = {"20200101", "2021.02.03"};
    const char* series[] = {"T1 MPR", "dwi/b1000", ""};
    std::map<QString, int> expected;
    int n = 0;
    // The three remainders run through 18 combinations of patient, date and series. 300 images are
    // 16 full rounds and 12 more, so twelve folders get 17 images and six get 16.
    for (int i = 0; i < 300; ++i) {
        ImageSpec spec;
        spec.patient = patients[i % 3];
        spec.date = dates[(i / 3) % 2];
        spec.series = series[(i / 6) % 3];
        spec.seriesNumber = 7 + (i / 6) % 3;
        spec.imageNumber = i + 1;
        // A series without a description takes its series number as folder name, here 9, because
        // the empty text is the third entry and the numbers start at 7.
        const QString seriesFolder = spec.series.empty() ? QString::number(spec.seriesNumber)
                                                         : cleanSeriesFolder(spec.series);
        const QString folder = s.staging + cleanPatientFolder(spec.patient) + QLatin1Char('/') +
                               cleanDateFolder(spec.date) + QLatin1Char('/') + seriesFolder + QLatin1Char('/');
        ++expected[folder];
        // The blank and the extra dot in the staged names check that files are handled by their
        // full name.
        stage(s, QStringLiteral("img %1.x.dcm").arg(++n), spec);
    }
    const SortPassResult result = s.sorter->dcmfilesort();
    EXPECT_EQ(result.error, QString());
    EXPECT_EQ(result.stored, 300);
    EXPECT_EQ(s.rows(), 300);
    EXPECT_TRUE(s.staged().isEmpty());
    EXPECT_EQ(s.storedFiles().size(), 300);
    for (const auto& [folder, count] : expected)
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.dcm")}, QDir::Files).size(), count) << folder.toStdString();
    for (const QString& f : s.rowFiles()) EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
    // The other expected folders are built with the cleaning functions themselves, so a mistake
    // there could go unnoticed. This one is written out by hand; image i = 5 is the first to land
    // in it.
    EXPECT_TRUE(expected.count(s.staging + QStringLiteral("A_B_C_D/2021_02_03/T1_MPR/")));
}

TEST(StagingSorter, SlowlyWrittenFileWaitsUntilCompleteThenIsStoredWhole) {
    Store s;
    ImageSpec spec;
    spec.width = spec.height = 64;
    const QString whole = s.root.path() + QStringLiteral("/whole.dcm");
    ASSERT_TRUE(writeImage(whole, spec));
    const QByteArray bytes = contentOf(whole);
    const QString staged = s.staging + QStringLiteral("slow.dcm");
    {
        QFile f(staged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.left(bytes.size() / 2));
    }
    // The half file is old enough to be taken, so what holds it back in the two passes is its
    // missing rest and not its age.
    backdate(staged, 12);  // a pause longer than a tick
    for (int pass = 0; pass < 2; ++pass) {
        const SortPassResult r = s.sorter->dcmfilesort();
        EXPECT_EQ(r.stored + r.rejected, 0);
        EXPECT_TRUE(QFile::exists(staged));
    }
    {
        QFile f(staged);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes.mid(bytes.size() / 2));
    }
    // Appending renewed the modification time. The file is complete now but has to rest first;
    // five seconds are enough, as the next pass shows.
    EXPECT_EQ(s.sorter->dcmfilesort().stored, 0) << "just written: not yet rested";
    backdate(staged, 5);
    EXPECT_EQ(s.sorter->dcmfilesort().stored, 1);
    ASSERT_EQ(s.storedFiles().size(), 1);
    EXPECT_EQ(contentOf(s.storedFiles().first()), bytes);
    // A file that merely waited leaves no trace in the audit.
    EXPECT_TRUE(s.audit.isEmpty());
}

TEST(StagingSorter, CollidingNamesKeepBothImagesAndTheSameImageReplacesItsCopy) {
    Store s;
    ImageSpec first;
    ImageSpec second = first;
    // Same patient, date, series and file name, but another instance UID: a different image that
    // would overwrite the first if names alone decided.
    second.sopPrefix = "1.2.826.0.1.3680043.2.1125.99.";
    stage(s, QStringLiteral("x.dcm"), first);
    EXPECT_EQ(s.sorter->dcmfilesort().stored, 1);
    stage(s, QStringLiteral("x.dcm"), second);
    EXPECT_EQ(s.sorter->dcmfilesort().stored, 1);
    stage(s, QStringLiteral("x.dcm"), first);  // the first image arrives again
    EXPECT_EQ(s.sorter->dcmfilesort().stored, 1);

    // The UID is the prefix followed by the image number. A multiset is used because a second copy
    // of the first image would show up in it, while a set would hide it.
    std::multiset<std::string> sops;
    for (const QString& f : s.storedFiles()) sops.insert(readBack(f).sop);
    EXPECT_EQ(sops, (std::multiset<std::string>{first.sopPrefix + "1", second.sopPrefix + "1"}));
    EXPECT_EQ(s.rows(), 2);
    EXPECT_TRUE(s.staged().isEmpty());
}

TEST(StagingSorter, UnusableFilesAreMovedToRejectedWithAnAuditEntry) {
    Store s;
    const QByteArray junk("this is not an image, and perhaps the only copy of something");
    struct Case {
        QString name;
        QByteArray content;
    };
    ImageSpec noStudy;
    noStudy.study.clear();
    const QString noStudyPath = s.root.path() + QStringLiteral("/nostudy.dcm");
    ASSERT_TRUE(writeImage(noStudyPath, noStudy));
    // A DICOMDIR holds no pixel data and names a study, but only in one of its records (here in
    // sequences of undefined length, which the header walk enters).
    const QString medium = s.root.path() + QStringLiteral("/medium/");
    ASSERT_TRUE(QDir().mkpath(medium));
    ASSERT_TRUE(writeImage(medium + QStringLiteral("IM1"), ImageSpec{}));
    ASSERT_EQ(QProcess::execute(kApp + QStringLiteral("bin/dcmmkdir"),
                                {QStringLiteral("-q"), QStringLiteral("+I"), QStringLiteral("-e"), QStringLiteral("+id"), medium, QStringLiteral("+D"),
                                 medium + QStringLiteral("DICOMDIR"), QStringLiteral("IM1")}),
              0);
    const Case cases[] = {{QStringLiteral("junk.dcm"), junk},
                          {QStringLiteral("nostudy.dcm"), contentOf(noStudyPath)},
                          {QStringLiteral("dicomdir.dcm"), contentOf(medium + QStringLiteral("DICOMDIR"))}};
    for (const Case& c : cases) {
        QFile f(s.staging + c.name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
    }
    // Recently written: perhaps still arriving, so nothing is rejected yet.
    for (const Case& c : cases) backdate(s.staging + c.name, 10);
    // At ten seconds the three files are neither stored nor rejected. The wait protects files that
    // merely look broken because their transfer has not finished.
    EXPECT_EQ(s.sorter->dcmfilesort().rejected, 0);
    EXPECT_EQ(s.staged().size(), 3);

    for (const Case& c : cases) backdate(s.staging + c.name, 600);
    const SortPassResult r = s.sorter->dcmfilesort();
    EXPECT_EQ(r.rejected, 3);
    EXPECT_TRUE(s.staged().isEmpty());
    EXPECT_EQ(s.rows(), 0);
    for (const Case& c : cases) {
        // The content is compared byte by byte: rejecting means moving the file unchanged, so that
        // nothing is lost if it was the only copy. One audit entry names each file.
        EXPECT_EQ(contentOf(s.sorter->rejectedFolder() + c.name), c.content) << c.name.toStdString();
        EXPECT_EQ(s.audit.filter(c.name).size(), 1);
    }
}

TEST(StagingSorter, DatabaseFailureLeavesEveryStagedFile) {
    Store s;
    stageImages(s, 3);
    // Dropping the table under the open connection makes the index fail in the middle of normal
    // work. The error has to come back in the result while the staged files stay for a later pass.
    QSqlQuery(s.index->database()).exec(QStringLiteral("DROP TABLE DCMDATA"));
    const SortPassResult r = s.sorter->dcmfilesort();
    EXPECT_NE(r.error, QString());
    EXPECT_EQ(r.stored, 0);
    EXPECT_EQ(s.staged().size(), 3);

    // Once the index is back, the same files are sorted without doubles.
    s.index->close();
    // The connection is closed before the file is removed; otherwise it would go on working with
    // the deleted file instead of the new one.
    QFile::remove(s.index->fileName());
    ASSERT_EQ(s.index->createdbase(), QString());
    EXPECT_EQ(s.sorter->dcmfilesort().stored, 3);
    EXPECT_EQ(s.rows(), 3);
    // Three files and not more: whatever the failed pass had already put into the store must not
    // turn up as a second copy.
    EXPECT_EQ(s.storedFiles().size(), 3);
}

TEST(StagingSorter, ImagesReceivedByStorescpAreStoredExactlyOnceAndComplete) {
    const QString bin = kApp + QStringLiteral("bin/");
    if (!QFile::exists(bin + QStringLiteral("storescp")) || !QFile::exists(bin + QStringLiteral("storescu")))
        GTEST_SKIP() << "storescp/storescu not in the application folder";
    Store s;
    // A shorter rest than usual lets images be sorted while others are still arriving, which is
    // the situation under test, and keeps the run short.
    s.sorter->setMinimumAge(std::chrono::milliseconds(500));
    std::set<std::string> sent;
    QStringList batches[2];
    for (int b = 0; b < 2; ++b) {
        const QString folder = s.root.path() + QStringLiteral("/send%1/").arg(b);
        QDir().mkpath(folder);
        for (int i = 0; i < 100; ++i) {
            ImageSpec spec;
            spec.width = spec.height = 128;
            spec.seriesNumber = b + 1;
            spec.series = b == 0 ? "first" : "second";
            spec.imageNumber = i + 1;
            // Both batches use the image numbers 1 to 100, so the batch number in the prefix is
            // what makes 200 distinct instances.
            spec.sopPrefix = "1.2.826.0.1.3680043.2.1125.7." + std::to_string(b) + ".";
            const QString f = folder + QStringLiteral("%1.dcm").arg(i);
            ASSERT_TRUE(writeImage(f, spec));
            batches[b] << f;
            sent.insert(spec.sopPrefix + std::to_string(i + 1));
        }
    }
    const QString port = QString::number(test::freeLocalPort());
    ASSERT_NE(port, QStringLiteral("0"));

    QProcess scp;
    // storescp writes straight into the staging folder. The extension is needed because the staged
    // files are looked for as *.dcm.
    scp.start(bin + QStringLiteral("storescp"),
              {QStringLiteral("-od"), s.staging, QStringLiteral("-fe"), QStringLiteral(".dcm"), QStringLiteral("-aet"),
               QStringLiteral("QVTEST"), QStringLiteral("-dhl"), port});
    ASSERT_TRUE(scp.waitForStarted());
    // A started process does not listen yet. Without this wait the senders could be refused and
    // end with an error.
    ASSERT_TRUE(waitForListener(port.toInt(), std::chrono::seconds(20)));
    QProcess scu[2];
    for (int b = 0; b < 2; ++b) {
        QStringList args{QStringLiteral("-aec"), QStringLiteral("QVTEST"), QStringLiteral("127.0.0.1"), port};
        args << batches[b];
        scu[b].start(bin + QStringLiteral("storescu"), args);
        ASSERT_TRUE(scu[b].waitForStarted());
    }
    // Passes run while the images arrive, as the timer's would.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // Taken before the pass, so the loop ends only if both senders had already finished when
        // the pass began and nothing is staged after it. If the deadline passes first, the checks
        // below report what is missing.
        const bool sending = scu[0].state() != QProcess::NotRunning || scu[1].state() != QProcess::NotRunning;
        const SortPassResult r = s.sorter->dcmfilesort();
        EXPECT_EQ(r.rejected, 0);
        EXPECT_EQ(r.error, QString());
        if (!sending && s.staged().isEmpty()) break;
        // No event loop runs here, so these calls are what lets QProcess notice that a sender has
        // ended. They also keep the loop from spinning.
        scu[0].waitForFinished(100);
        scu[1].waitForFinished(100);
    }
    // storescp serves until it is stopped, so it is killed once the loop is over.
    scp.kill();
    scp.waitForFinished();
    for (QProcess& p : scu) EXPECT_EQ(p.exitCode(), 0);

    std::multiset<std::string> stored;
    for (const QString& f : s.storedFiles()) {
        const ReadBack r = readBack(f);
        EXPECT_TRUE(r.complete) << f.toStdString();
        stored.insert(r.sop);
    }
    // Comparing multisets catches both errors at once: a lost image is missing on the left, and
    // one stored twice appears there twice.
    EXPECT_EQ(stored, std::multiset<std::string>(sent.begin(), sent.end()));
    EXPECT_EQ(s.rows(), 200);
    EXPECT_TRUE(s.staged().isEmpty());
}

TEST(StagingSorter, SiemensFileOfSeveralFramesIsStoredWholeOrAsPiecesNeverLost) {
    const QString bin = kApp + QStringLiteral("bin/");
    if (!QFile::exists(bin + QStringLiteral("dcmodify")) || !QFile::exists(bin + QStringLiteral("gdcmtar")))
        GTEST_SKIP() << "dcmodify/gdcmtar not in the application folder";
    Store s;
    ImageSpec spec;
    spec.width = spec.height = 64;
    spec.frames = 3;
    const QString staged = s.staging + QStringLiteral("multi.dcm");
    ASSERT_TRUE(writeImage(staged, spec));
    // The manufacturer is set afterwards to make this an image that the sorter may split. The -nb
    // option stops dcmodify from leaving a backup beside it in the staging folder. The file is
    // backdated only after this change.
    ASSERT_EQ(QProcess::execute(bin + QStringLiteral("dcmodify"),
                                {QStringLiteral("-nb"), QStringLiteral("-i"), QStringLiteral("(0008,0070)=SIEMENS"), staged}),
              0);
    backdate(staged, 10);
    const SortPassResult r = s.sorter->dcmfilesort();
    EXPECT_EQ(r.error, QString());
    // The count is of staged files dealt with, not of files written: one file of three frames
    // counts as 1 even if it was split into pieces.
    EXPECT_EQ(r.stored, 1);
    EXPECT_TRUE(s.staged().isEmpty());
    // Whatever the split tool made of it, each stored file is indexed once and complete.
    const QStringList stored = s.storedFiles();
    ASSERT_FALSE(stored.isEmpty());
    QStringList rows = s.rowFiles();
    rows.sort();
    QStringList files = stored;
    files.sort();
    EXPECT_EQ(rows, files);
    for (const QString& f : stored) EXPECT_TRUE(readBack(f).complete) << f.toStdString();
    // The Temp folder may remain, but nothing may be left in it.
    EXPECT_FALSE(QDir(s.staging + QStringLiteral("Temp")).exists() &&
                 !QDir(s.staging + QStringLiteral("Temp")).isEmpty());
}

// A cut file must never be filed as good: whatever the encoding, it waits while it may still
// be arriving and then goes to the rejected folder with its reason; its whole twin is filed.
TEST(StagingSorter, CutFilesAreRejectedWithTheirReasonAfterTheWaitAndTheirWholeTwinsAreIndexed) {
    Store s;
    struct Case {
        const char* name;
        const char* program;  // turns the plain image into the case's encoding; none: kept
        QStringList options;
        bool cut;             // the first two thirds of the file; otherwise the whole file
        QString reason;       // expected for the staged variant; empty: indexed
    };
    const Case cases[] = {
        {"plain", nullptr, {}, true, QStringLiteral("pixel data incomplete")},
        {"rle", "/usr/bin/gdcmconv", {QStringLiteral("--rle")}, true, QStringLiteral("pixel data incomplete")},
        {"jpegls", "/usr/bin/gdcmconv", {QStringLiteral("--jpegls")}, true, QStringLiteral("pixel data incomplete")},
        {"deflated", "/usr/bin/dcmconv", {QStringLiteral("+td")}, true, QStringLiteral("pixel data incomplete")},
        {"nopixels", "/usr/bin/dcmodify", {QStringLiteral("-nb"), QStringLiteral("-ea"), QStringLiteral("(7fe0,0010)")},
         false, QStringLiteral("image without pixel data")},
    };
    int number = 0;
    QStringList wholeNames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One missing tool skips the whole test, not just its own case, because the counts further
        // down are for the full table.
        if (c.program && !QFile::exists(QLatin1String(c.program))) GTEST_SKIP() << c.program << " is not installed";
        ImageSpec spec;
        spec.width = spec.height = 64;
        // The number goes into the instance UID. Were it the same for all cases, the whole twins
        // would replace one another and a single row would remain.
        spec.imageNumber = ++number;  // an image of its own for each case
        const QString plain = s.root.path() + QStringLiteral("/%1-plain.dcm").arg(QLatin1String(c.name));
        const QString encoded = s.root.path() + QStringLiteral("/%1.dcm").arg(QLatin1String(c.name));
        ASSERT_TRUE(writeImage(plain, spec));
        if (!c.program) {
            ASSERT_TRUE(QFile::copy(plain, encoded));
        } else if (QLatin1String(c.program).endsWith(QLatin1String("dcmodify"))) {
            ASSERT_TRUE(QFile::copy(plain, encoded));
            ASSERT_EQ(QProcess::execute(QLatin1String(c.program), QStringList(c.options) << encoded), 0);
        } else {
            ASSERT_EQ(QProcess::execute(QLatin1String(c.program), QStringList(c.options) << plain << encoded), 0);
        }
        const QByteArray bytes = contentOf(encoded);
        ASSERT_FALSE(bytes.isEmpty());
        const QString name = QStringLiteral("%1-staged.dcm").arg(QLatin1String(c.name));
        // Two thirds of the bytes leave the beginning, with the header, in place, so the loss has
        // to be noticed in the pixel data. The nopixels case is staged uncut: its file is
        // complete, but its pixel element was erased.
        ASSERT_TRUE(writeBytes(s.staging + name, c.cut ? bytes.left(bytes.size() * 2 / 3) : bytes));
        backdate(s.staging + name, 10);
        if (c.cut) {
            const QString whole = QStringLiteral("%1-whole.dcm").arg(QLatin1String(c.name));
            ASSERT_TRUE(writeBytes(s.staging + whole, bytes));
            backdate(s.staging + whole, 10);
            wholeNames << whole;
        }
    }
    // Recently written: perhaps still arriving.
    SortPassResult r = s.sorter->dcmfilesort();
    EXPECT_EQ(r.error, QString());
    // The four whole twins are stored while the five faulty files wait. A cut file and its twin
    // are the same instance, so this also shows that the bad copy does not hold up the good one.
    EXPECT_EQ(r.stored, wholeNames.size());
    EXPECT_EQ(r.rejected, 0);
    QStringList indexed;
    for (const QString& f : s.rowFiles()) indexed << QFileInfo(f).fileName();
    indexed.sort();
    wholeNames.sort();
    EXPECT_EQ(indexed, wholeNames);

    // What is still staged is exactly the faulty files, which now pass the waiting time.
    for (const QString& name : s.staged()) backdate(s.staging + name, 600);
    r = s.sorter->dcmfilesort();
    EXPECT_EQ(r.rejected, static_cast<int>(std::size(cases)));
    EXPECT_TRUE(s.staged().isEmpty());
    EXPECT_EQ(s.rows(), wholeNames.size());
    for (const Case& c : cases) {
        const QString name = QStringLiteral("%1-staged.dcm").arg(QLatin1String(c.name));
        EXPECT_TRUE(QFile::exists(s.sorter->rejectedFolder() + name)) << c.name;
        // Filtered by file name first and then by the reason in brackets, so a right reason given
        // for another file does not count.
        EXPECT_EQ(s.audit.filter(name).filter(QStringLiteral("(") + c.reason + QStringLiteral(")")).size(), 1)
            << c.name << ": " << s.audit.join('\n').toStdString();
    }
}

TEST(StagingSorter, OverlongNamesAreShortenedAndAFileThatCannotBeStoredIsRejectedAfterTheWait) {
    Store s;
    const std::string letters(300, 'A');
    ImageSpec first;
    // The leading "../../" would climb out of the store if it were used as it stands; cleaning
    // turns its six characters into six underscores.
    first.patient = "../../" + letters;
    first.series = std::string(200, 'S');
    ImageSpec second = first;  // the same long beginning, another end
    // The names differ in their very last letter, far beyond the cut, so the shortened folders can
    // differ by the digest alone.
    second.patient = "../../" + letters + "B";
    second.sopPrefix = "1.2.826.0.1.3680043.2.1125.98.";
    stage(s, QStringLiteral("first.dcm"), first);
    stage(s, QStringLiteral("second.dcm"), second);
    ImageSpec blocked;
    blocked.patient = "BLOCKED";
    blocked.sopPrefix = "1.2.826.0.1.3680043.2.1125.97.";
    // A plain file where its patient folder would go.
    ASSERT_TRUE(writeBytes(s.staging + QStringLiteral("BLOCKED"), "not a folder"));
    stage(s, QStringLiteral("blocked.dcm"), blocked);

    SortPassResult r = s.sorter->dcmfilesort();
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.stored, 2);
    // One failing file is told in the notes and waits; it neither sets the error of the pass nor
    // keeps the other two from being stored.
    EXPECT_EQ(r.waiting, 1);
    EXPECT_EQ(r.notes.filter(QStringLiteral("Unable to create")).size(), 1) << r.notes.join('\n').toStdString();
    const QStringList stored = s.storedFiles();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_NE(QFileInfo(stored[0]).absolutePath(), QFileInfo(stored[1]).absolutePath());
    for (const QString& f : stored)
        for (const QString& level : f.mid(s.staging.size()).split(QLatin1Char('/')))
            EXPECT_LE(level.size(), kMaxStoreFolderName) << f.toStdString();
    // The grid finds the patient under the whole cleaned name.
    QSqlQuery grid = s.index->patientQuery(QStringLiteral("Patient_Name"));
    QStringList names;
    while (grid.next()) names << grid.value(0).toString();
    // Shortening affects the folders, not the index: the rows hold all 300 letters, so the two
    // patients can still be told apart and searched by name.
    EXPECT_EQ(names, (QStringList{QStringLiteral("______") + QString::fromStdString(letters),
                                  QStringLiteral("______") + QString::fromStdString(letters) + QLatin1Char('B')}));

    backdate(s.staging + QStringLiteral("blocked.dcm"), 600);
    r = s.sorter->dcmfilesort();
    EXPECT_EQ(r.rejected, 1);
    EXPECT_TRUE(QFile::exists(s.sorter->rejectedFolder() + QStringLiteral("blocked.dcm")));
    EXPECT_EQ(s.audit.filter(QStringLiteral("(Unable to create ")).size(), 1) << s.audit.join('\n').toStdString();
    EXPECT_TRUE(s.staged().isEmpty());
}

TEST(StagingSorter, PassInterruptedAfterLinkingLeavesNoHiddenFileAndADeleteLeavesNothing) {
    Store s;
    stageImages(s, 3);
    // The first image is linked into the store, then its row cannot be written.
    ASSERT_TRUE(QSqlQuery(s.index->database()).exec(QStringLiteral("PRAGMA query_only = 1")));
    SortPassResult r = s.sorter->dcmfilesort();
    EXPECT_NE(r.error, QString());
    EXPECT_EQ(s.staged().size(), 3);
    ASSERT_TRUE(QSqlQuery(s.index->database()).exec(QStringLiteral("PRAGMA query_only = 0")));
    r = s.sorter->dcmfilesort();
    // The staged files are taken up again as if new. Neither a second row nor a hidden link from
    // the broken pass remains.
    EXPECT_EQ(r.stored, 3);
    EXPECT_EQ(s.rows(), 3);
    EXPECT_EQ(hiddenFilesBelow(s.staging), QStringList());

    // A link that a run which died left behind goes at the next start.
    const QString series = QFileInfo(s.storedFiles().first()).absolutePath() + QLatin1Char('/');
    // The name begins with a dot, so storedFiles() does not list it and hiddenFilesBelow() does.
    const QString leftover = series + QStringLiteral(".0.dcm.link-2147483647");
    ASSERT_TRUE(QFile::copy(s.storedFiles().first(), leftover));
    // A second sorter on the same folder and index stands for a restart of the program.
    StagingSorter restarted(s.staging, kApp, *s.index);
    // Without a pass: the store is searched beside the window from the sorter's creation.
    for (const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         QFileInfo::exists(leftover) && std::chrono::steady_clock::now() < limit;)
        QThread::msleep(10);
    EXPECT_FALSE(QFileInfo::exists(leftover));
    restarted.dcmfilesort();
    EXPECT_EQ(hiddenFilesBelow(s.staging), QStringList());

    // The paths are read before the rows are deleted, since they are known from the index alone at
    // that point.
    const QStringList files = s.rowFiles();
    ASSERT_TRUE(s.index->deleteRowsOfFiles(files));
    EXPECT_EQ(deleteStoredFiles(files, s.staging), QStringList());
    // Deleting the last files also takes the emptied series, date and patient folders away.
    EXPECT_FALSE(QFileInfo::exists(s.staging + QStringLiteral("DOE_JOHN")));
}

TEST(StagingSorter, OneInstanceStagedUnderSeveralNamesIsOneFileAndOneRow) {
    Store s;
    ImageSpec spec;
    stage(s, QStringLiteral("CT.1.2.826.0.1.3680043.2.1125.2.1.dcm"), spec);  // as received
    stage(s, QStringLiteral("dropped.dcm"), spec);                             // and dropped
    // Two staged files were dealt with, so the count is 2, although they are one instance and end
    // as one file.
    EXPECT_EQ(s.sorter->dcmfilesort().stored, 2);
    stage(s, QStringLiteral("imported again.dcm"), spec);  // a later pass
    EXPECT_EQ(s.sorter->dcmfilesort().stored, 1);
    EXPECT_TRUE(s.staged().isEmpty());
    EXPECT_EQ(s.storedFiles().size(), 1);
    EXPECT_EQ(s.rows(), 1);
    // The row has to point to the file that exists, whichever of the three names it was given.
    EXPECT_EQ(s.rowFiles(), s.storedFiles());
}

// The store folder, and with it the index, deleted while the program runs.
TEST(StagingSorter, StoreFolderDeletedWhileRunningIsToldAndCreatedAgain) {
    Store s;
    stage(s, QStringLiteral("a.dcm"), ImageSpec{});
    ASSERT_EQ(s.sorter->dcmfilesort().stored, 1);
    // This removes the database file too while its connection is still open.
    ASSERT_TRUE(QDir(s.staging).removeRecursively());
    SortPassResult r = s.sorter->dcmfilesort();
    EXPECT_EQ(r.notes.filter(QStringLiteral("was missing and has been created again")).size(), 1);
    EXPECT_TRUE(QFileInfo(s.index->fileName()).isFile());
    ImageSpec next;
    next.imageNumber = 2;
    stage(s, QStringLiteral("b.dcm"), next);
    EXPECT_EQ(s.sorter->dcmfilesort().stored, 1);
    // One row and not two: the new index starts empty, and the first image went with the folder.
    EXPECT_EQ(s.rows(), 1);
    EXPECT_TRUE(s.sorter->dcmfilesort().notes.isEmpty()) << "told once";
}

// A folder's series is read from any of its images that can be read: one unreadable file
// (here the first by name) neither lets another series of that description into the folder nor
// sends the next image of the folder's own series into a new one.
TEST(StagingSorter, AFoldersSeriesIsTakenFromAnyReadableImageOfIt) {
    const struct {
        const char* uid;
        const char* folder;
    } arrivals[] = {
        {"1.2.826.0.1.3680043.2.1125.7.2", "AX_2"},  // another series of that description
        {"1.2.826.0.1.3680043.2.1125.7.1", "AX"},    // the folder's own series
    };
    for (const auto& arrival : arrivals) {
        SCOPED_TRACE(arrival.folder);
        // A new store for each arrival, so that the second case does not find the folder the first
        // one created.
        Store s;
        for (int i = 0; i < 3; ++i) {
            ImageSpec spec;
            spec.series = "AX";
            spec.seriesUid = "1.2.826.0.1.3680043.2.1125.7.1";
            spec.imageNumber = i + 1;
            stage(s, QStringLiteral("%1.dcm").arg(QChar(u'a' + i)), spec);
        }
        ASSERT_EQ(s.sorter->dcmfilesort().stored, 3);
        const QString date = s.staging + QStringLiteral("DOE_JOHN/20200101/");
        // The stored copy is overwritten, not the staged one, so the folder's first image by name
        // no longer tells which series it belongs to. b.dcm and c.dcm still do.
        ASSERT_TRUE(writeBytes(date + QStringLiteral("AX/a.dcm"), QByteArray("not an image any more")));

        ImageSpec next;
        next.series = "AX";
        next.seriesUid = arrival.uid;
        // Another prefix makes this a new instance, so it has to be placed by its series and
        // cannot simply replace a stored copy.
        next.sopPrefix = "1.2.826.0.1.3680043.2.1125.8.";
        next.imageNumber = 4;
        stage(s, QStringLiteral("d.dcm"), next);
        ASSERT_EQ(s.sorter->dcmfilesort().stored, 1);
        EXPECT_TRUE(QFileInfo::exists(date + QLatin1String(arrival.folder) + QStringLiteral("/d.dcm")));
        // Counting the folders shows that the image joined AX in the one case and that exactly one
        // folder was added in the other. The std::string makes this a comparison of text and not
        // of pointers.
        EXPECT_EQ(QDir(date).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
                  arrival.folder == std::string("AX") ? 1 : 2);
    }
}
