// DICOM media: a DICOMDIR written by dcmmkdir (and re-encoded by dcmconv) lists its IMAGE
// records' files, which are found whatever the case of their names and staged without
// losing files of equal names; the import through the main window stores every image.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "manager/exchange/DicomDirImport.h"
#include "common/DicomDirReader.h"
#include "dialogs/FileChooser.h"
#include "manager/window/ManagerWindow.h"
#include "support/ManagerTestSupport.h"
#include "support/NetworkTestSupport.h"
#include "support/TransferFixtures.h"
#include "support/WindowDriving.h"
#include "tools/ProcessLauncher.h"

using namespace qv;
using namespace qv::test;

namespace {

// Runs a tool to its end and reports success as one flag, so a failed start, a bad exit or a run
// over the 60 second limit can be checked in an EXPECT or ASSERT. The folder goes through
// encodeName because the options take the bytes of the file system and not Qt's UTF-16; left out,
// it stays an empty string.
bool run(const std::string& program, std::vector<std::string> arguments, const QString& folder = {}) {
    ProcessOptions options;
    options.program = program;
    options.arguments = std::move(arguments);
    options.workingFolder = QFile::encodeName(folder).toStdString();
    return runProcess(options, std::chrono::seconds(60)).ok();
}

// A medium with two series of three images, both named IM000000..IM000002, and the
// DICOMDIR that dcmmkdir writes for it; then the folders are renamed to lower case, as
// some systems show such media.
struct Medium {
    QTemporaryDir dir;
    QString root;
    QString dicomdir;
    // The order of the steps matters: the images get their short names, then dcmmkdir records
    // these names, then the folders change case. The records therefore keep upper case while the
    // disk does not. A constructor cannot hold ASSERT, which returns from the function, so a
    // failed step is reported and the test goes on.
    Medium() {
        root = dir.path() + QLatin1Char('/');
        for (int s = 0; s < 2; ++s) {
            const QString series = root + QStringLiteral("DICOM/ST000000/SE00000%1").arg(s);
            const QStringList files = makeSeriesFiles(series, QStringLiteral("MEDIA^PAT"), QStringLiteral("1.2.3.4"),
                                                      QStringLiteral("1.2.3.4.%1").arg(s + 1), s + 1,
                                                      QStringLiteral("SER%1").arg(s), 3);
            EXPECT_EQ(files.size(), 3);
            // Both series end up with IM000000, IM000001 and IM000002. The names have eight
            // characters in capitals and digits, which is what the DICOM standard allows for one
            // component of a file ID.
            for (int i = 0; i < files.size(); ++i)
                QFile::rename(files[i], series + QStringLiteral("/IM00000%1").arg(i));
        }
        dicomdir = root + QStringLiteral("DICOMDIR");
        // The tool runs inside the medium, so the argument DICOM is relative and the recorded IDs
        // start with DICOM and not with the temporary folder's path.
        EXPECT_TRUE(run("/usr/bin/dcmmkdir", {"+r", "+I", "+D", "DICOMDIR", "DICOM"}, root));
        QDir media(root);
        // The inner folder comes first, because its path goes through DICOM, which the next line
        // renames. SE000000 and ST000000 stay in capitals, so a lookup meets both spellings on one
        // path.
        media.rename(QStringLiteral("DICOM/ST000000/SE000001"), QStringLiteral("DICOM/ST000000/se000001"));
        media.rename(QStringLiteral("DICOM"), QStringLiteral("dicom"));
    }
};

// The IDs as the records hold them: capitals, with the backslash that separates the values of a
// DICOM element. They stay valid for comparison after the renaming, since the DICOMDIR itself is
// not rewritten. The order counts too: first the three images of SE000000, then those of SE000001.
const std::vector<std::string> kIds = {
    "DICOM\\ST000000\\SE000000\\IM000000", "DICOM\\ST000000\\SE000000\\IM000001", "DICOM\\ST000000\\SE000000\\IM000002",
    "DICOM\\ST000000\\SE000001\\IM000000", "DICOM\\ST000000\\SE000001\\IM000001", "DICOM\\ST000000\\SE000001\\IM000002"};

}  // namespace

TEST(DicomDirReader, ImageRecordsOfEveryEncoding) {
    Medium medium;
    struct Case {
        const char* name;
        std::vector<std::string> dcmconv;  // empty: as dcmmkdir wrote it
    };
    // The options change the transfer syntax or the way lengths are written, not the records, so
    // one expected list serves for all five variants.
    const Case cases[] = {{"explicit lengths", {}},
                          {"undefined lengths", {"-e"}},
                          {"implicit VR", {"+ti"}},
                          {"implicit VR, undefined lengths", {"+ti", "-e"}},
                          {"big endian", {"+tb"}}};
    for (const Case& c : cases) {
        const QString file = medium.root + QStringLiteral("variant");
        // QFile::copy refuses to overwrite, so the variant of the previous round has to go first.
        QFile::remove(file);
        if (c.dcmconv.empty()) {
            QFile::copy(medium.dicomdir, file);
        } else {
            // A copy, as the table is const; dcmconv takes its options first, then the input file,
            // then the output file.
            std::vector<std::string> args = c.dcmconv;
            args.push_back(QFile::encodeName(medium.dicomdir).toStdString());
            args.push_back(QFile::encodeName(file).toStdString());
            ASSERT_TRUE(run("/usr/bin/dcmconv", args)) << c.name;
        }
        const DicomDirListing listing = readDicomDir(QFile::encodeName(file).toStdString());
        EXPECT_TRUE(listing.read) << c.name << ": " << listing.error;
        EXPECT_EQ(listing.imageFileIds, kIds) << c.name;
    }
}

// Cuts one good directory at growing lengths and expects each piece to be refused with a reason,
// down to a file that lacks just its last three bytes.
TEST(DicomDirReader, DamagedDirectoriesFailWithoutCrashing) {
    Medium medium;
    QFile f(medium.dicomdir);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    // 0 gives an empty file and 100 ends inside the 128 byte preamble. 300 lies beyond the 132
    // bytes of preamble and DICM prefix, so there the header is recognisable but the data stops
    // early.
    for (qsizetype cut : {qsizetype(0), qsizetype(100), qsizetype(300), whole.size() / 2, whole.size() - 3}) {
        const QString file = medium.root + QStringLiteral("cut");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(whole.left(cut));
        // Closing flushes the buffered bytes; the reader opens the file by its path and would
        // otherwise see less than the cut.
        out.close();
        const DicomDirListing listing = readDicomDir(QFile::encodeName(file).toStdString());
        EXPECT_FALSE(listing.read) << cut;
        EXPECT_FALSE(listing.error.empty()) << cut;
        // IDs met before the damage may remain in the listing, so the list is not required to be
        // empty, just no longer than the six of the whole file.
        EXPECT_LE(listing.imageFileIds.size(), kIds.size());
    }
}

TEST(DicomDirImport, ReferencedFilesResolveCaseInsensitivelyAndStayOnTheMedium) {
    Medium medium;
    // A link that lies on the medium by its path but points away from it. It is made in the lower
    // case folder, since the medium has been renamed by now.
    QFile::link(QStringLiteral("/etc/hostname"), medium.root + QStringLiteral("dicom/LINKOUT"));
    const struct {
        const char* id;
        const char* expected;  // below the medium, "" for none
    } cases[] = {
        {"DICOM\\ST000000\\SE000000\\IM000000", "dicom/ST000000/SE000000/IM000000"},
        {"dicom\\st000000\\SE000001\\im000002", "dicom/ST000000/se000001/IM000002"},
        {"DICOM/ST000000/SE000001/IM000001 ", "dicom/ST000000/se000001/IM000001"},
        {"DICOM\\ST000000\\SE000000\\IM000009", ""},
        {"..\\..\\etc\\passwd", ""},
        {"DICOM\\..\\DICOMDIR", ""},
        {"DICOM\\LINKOUT", ""},
        {"DICOM", ""},
        {"", ""},
    };
    // A match is returned in the spelling on disk: SE000001 in the ID comes back as se000001.
    // Slashes and a trailing blank are accepted as well. DICOM\..\DICOMDIR gives nothing although
    // it would end at an existing file on the medium, and DICOM gives nothing because it is a
    // folder.
    for (const auto& c : cases) {
        const QString got = resolveReferencedFile(medium.root, c.id);
        // The first character tells whether a path is expected. A null QString equals an empty one
        // in Qt, so either passes for "none".
        EXPECT_EQ(got, *c.expected ? medium.root + QLatin1String(c.expected) : QString()) << c.id;
    }
}

// Goes through the whole import twice with one selection: first refused, which leaves only the
// preview, then accepted, followed by sorting and a look into the index.
TEST(DicomDirImport, TwoSeriesWithEqualFileNamesImportEveryImage) {
    Medium medium;
    ensureApplication();
    // These locals stand before the window, so they are destroyed after it and exist for as long
    // as it does.
    TempInstall install;
    ScriptedPrompter prompter;
    bool HRFASTDISPSTATE = false;
    ManagerWindow window(install.app, install.home, prompter, HRFASTDISPSTATE);
    // The files staged below are new; with no minimum age the sorter can take them at once.
    window.sorter().setMinimumAge(std::chrono::milliseconds(0));
    auto chooser = std::make_unique<ChosenFiles>();
    chooser->files = {medium.root + QStringLiteral("dicomdir-is-not-this"), medium.dicomdir};
    // The window owns the chooser after the move; this pointer stays usable for changing the
    // selection and is valid as long as the window keeps that chooser.
    ChosenFiles* choice = chooser.get();
    window.setFileChooser(std::move(chooser));

    // The button names the mode it runs: export at start, import once it is ticked.
    auto* io = window.findChild<QPushButton*>(QStringLiteral("IONodeBtn"));
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->text(), QStringLiteral("Export"));

    // Refused at the question: nothing staged.
    choice->files = {medium.dicomdir, medium.root + QStringLiteral("ignored.zip")};
    prompter.answers = {false};
    triggerAction(window, "ImportDcmMn");
    EXPECT_EQ(io->text(), QStringLiteral("Import"));
    EXPECT_EQ(prompter.questions.last(), QStringLiteral("Importing Dicom files into DataBase...|Are you Sure ?"));
    const QString staging = window.folders().STOREPATH;
    EXPECT_TRUE(QDir(staging).entryList({QStringLiteral("*.dcm")}, QDir::Files).isEmpty());

    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("DcmTreeView"));
    ASSERT_NE(tree, nullptr);
    // The preview is filled although the question was answered with no: the title first, then one
    // item for the patient with both series below it.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("DICOMDIR Structure:"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("MEDIA^PAT"));
    ASSERT_EQ(tree->topLevelItem(1)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("1 : SER0"));
    EXPECT_EQ(tree->topLevelItem(1)->child(1)->text(0), QStringLiteral("2 : SER1"));

    prompter.answers = {true};
    // The menu action left the button in import mode, so the click repeats the import of the same
    // selection, this time with a yes.
    clickButton(window, "IONodeBtn");
    // Each name comes twice, once from each series, and the second copy gets "-1". It is listed
    // first because '-' sorts before '.'.
    EXPECT_EQ(QDir(staging).entryList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("IM000000-1.dcm"), QStringLiteral("IM000000.dcm"), QStringLiteral("IM000001-1.dcm"),
                           QStringLiteral("IM000001.dcm"), QStringLiteral("IM000002-1.dcm"),
                           QStringLiteral("IM000002.dcm")}));
    for (int pass = 0; pass < 3; ++pass) window.dcmfilesort();
    // The one patient, with the ID as the index holds it.
    QSqlQuery patients = window.index().patientQuery(QString());
    ASSERT_TRUE(patients.next());
    // The ID has to be read before the next call of next(), which moves off the only row. The name
    // is the stored form, with '_' in place of '^'.
    const PatientKey patient{QStringLiteral("MEDIA_PAT"),
                             patients.record().value(QStringLiteral("Patient_ID")).toString()};
    EXPECT_FALSE(patients.next());
    // The key names no series, so the count covers both: 2 x 3 = 6, including the files staged
    // with "-1".
    EXPECT_EQ(window.index().filesOfStudy(StudyKey{patient, QStringLiteral("20240102"), QStringLiteral("ACC1")}).size(),
              6);
}

// A medium whose referenced files are all gone: the preview holds its title alone, the question
// is asked and nothing is staged.
TEST(DicomDirImport, AMediumWithoutItsFilesPreviewsItsTitleAloneAndStagesNothing) {
    Medium medium;
    // The DICOMDIR lies beside this folder and stays readable, so its six records now refer to
    // nothing. The lower case name is the one left by the renaming.
    ASSERT_TRUE(QDir(medium.root + QStringLiteral("dicom")).removeRecursively());
    ensureApplication();
    TempInstall install;
    ScriptedPrompter prompter;
    bool HRFASTDISPSTATE = false;
    ManagerWindow window(install.app, install.home, prompter, HRFASTDISPSTATE);
    auto chooser = std::make_unique<ChosenFiles>();
    chooser->files = {medium.dicomdir};
    window.setFileChooser(std::move(chooser));
    prompter.messages.clear();
    // With a yes, the empty staging folder below is due to the absent files and not to a refusal.
    prompter.answers = {true};
    triggerAction(window, "ImportDcmMn");
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(prompter.questions, QStringList{QStringLiteral("Importing Dicom files into DataBase...|Are you Sure ?")});
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("DcmTreeView"));
    ASSERT_NE(tree, nullptr);
    // One item means that no patient was added; the title does not depend on any image being
    // found.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("DICOMDIR Structure:"));
    EXPECT_TRUE(QDir(window.folders().STOREPATH).entryList({QStringLiteral("*.dcm")}, QDir::Files).isEmpty());
}
