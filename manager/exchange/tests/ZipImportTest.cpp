// ZIP archives and dropped files into the staging folder: entries are streamed into unique
// staged names, hostile entries write nothing anywhere, and the sorter stores what arrives.
#include <gtest/gtest.h>

#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "manager/window/ManagerWindow.h"
#include "manager/exchange/DicomDirImport.h"
#include "manager/store/StagingHandOver.h"
#include "manager/exchange/ZipImport.h"
#include "support/ImageFixtures.h"
#include "support/ManagerTestSupport.h"
#include "support/TransferFixtures.h"
#include "support/WindowDriving.h"
#include "tools/ProcessLauncher.h"

using namespace qv;
using namespace qv::test;

namespace {

// Yields an empty array for a file that cannot be opened; the comparisons here rely on the other
// side having content.
QByteArray contentsOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Three images of one series in folder, named img0.dcm ...
QStringList threeImages(const QString& folder) {
    QDir().mkpath(folder);
    QStringList files;
    // Number and position both change, so these are three distinct images: img0.dcm has number 1
    // at 0, img2.dcm has number 3 at 2. The rest of the spec keeps its defaults, which puts them
    // in one series.
    for (int i = 0; i < 3; ++i) {
        ImageSpec spec;
        spec.imageNumber = i + 1;
        spec.position = {0, 0, double(i)};
        files << folder + QStringLiteral("/img%1.dcm").arg(i);
        // The function returns a value, so ASSERT cannot be used here; a failed write is reported
        // and the loop goes on.
        EXPECT_TRUE(writeImage(files.last(), spec));
    }
    return files;
}

}  // namespace

// The folder is dropped and just the last extension is replaced, so a.b.c becomes a.b.dcm. A name
// without an extension gets one added, and the leading dot of .hidden does not count as the start
// of an extension.
TEST(StagedNames, ExtensionBecomesDcmAndOnlyTheNameCounts) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/media/cd/DICOM/IM000000", "IM000000.dcm"},
        {"scan.IMA", "scan.dcm"},
        {"/x/a.b.c", "a.b.dcm"},
        {"/x/already.dcm", "already.dcm"},
        {"/x/.hidden", ".hidden.dcm"},
    };
    for (const auto& c : cases) EXPECT_EQ(stagedNameFor(QLatin1String(c.in)), QLatin1String(c.out)) << c.in;
}

// Stages three files that all want the name IM0.dcm and checks that the first keeps its name and
// its content.
TEST(StagedNames, ANameWaitingToBeSortedIsNeverReplaced) {
    QTemporaryDir dir;
    const QString staging = dir.path() + QLatin1Char('/');
    const QString one = dir.path() + QStringLiteral("/one");
    const QString two = dir.path() + QStringLiteral("/two");
    {
        // The inner block closes both files at its end, which flushes them before they are copied.
        QFile f(one);
        f.open(QIODevice::WriteOnly);
        f.write("first");
        QFile g(two);
        g.open(QIODevice::WriteOnly);
        g.write("second");
    }
    // A folder of its own, so that the source files "one" and "two" are not counted with the
    // staged ones.
    QDir().mkpath(staging + QStringLiteral("in"));
    // The order of the calls decides the names: the first finds IM0.dcm free, the second finds it
    // taken and gets IM0-1.dcm.
    const QString a = stageCopyAs(one, staging + QStringLiteral("in"), QStringLiteral("IM0.dcm"));
    const QString b = stageCopyAs(two, staging + QStringLiteral("in"), QStringLiteral("IM0.dcm"));
    // Taken as a path, this would end above the folder "in"; only the last part may be used.
    const QString c = stageCopyAs(two, staging + QStringLiteral("in"), QStringLiteral("../../IM0.dcm"));
    EXPECT_EQ(QFileInfo(a).fileName(), QStringLiteral("IM0.dcm"));
    EXPECT_EQ(QFileInfo(b).fileName(), QStringLiteral("IM0-1.dcm"));
    // A wanted name is a name, never a path: it stays in the staging folder.
    EXPECT_EQ(QFileInfo(c).absolutePath(), staging + QStringLiteral("in"));
    EXPECT_EQ(contentsOf(a), QByteArray("first"));
    EXPECT_EQ(contentsOf(b), QByteArray("second"));
    EXPECT_EQ(filesBelow(staging + QStringLiteral("in")).size(), 3);  // no hidden leftovers
}

// Follows an archive from its entries through the staging folder into the store, then unpacks it
// twice without sorting in between.
TEST(ZipImport, ThreeImagesImportAsThreeStoredImages) {
    TestStore store;
    QTemporaryDir work;
    const QStringList images = threeImages(work.path() + QStringLiteral("/src"));
    const QString archive = work.path() + QStringLiteral("/three.zip");
    // The folder entry comes first on purpose of the numbering: it takes position 0 and the images
    // take 1 to 3.
    ASSERT_TRUE(makeZip(archive, {{ZipEntry::Folder, QStringLiteral("series/"), {}},
                                  {ZipEntry::File, QStringLiteral("series/img0.dcm"), images[0]},
                                  {ZipEntry::File, QStringLiteral("series/img1.dcm"), images[1]},
                                  {ZipEntry::File, QStringLiteral("img2.dcm"), images[2]}}));
    // Kept from before the import, to show afterwards that the archive was not changed.
    const QByteArray archiveBytes = contentsOf(archive);

    const UnzipResult result = UnzipFile(archive, store.staging);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    // Three of the four entries are staged, as the folder entry yields no file.
    EXPECT_EQ(result.staged.size(), 3);
    // The names come from the position in the archive and not from the entry: position 0 is the
    // folder, so the first image becomes importdcm1.dcm.
    EXPECT_EQ(store.stagedFiles(),
              (QStringList{QStringLiteral("importdcm1.dcm"), QStringLiteral("importdcm2.dcm"),
                           QStringLiteral("importdcm3.dcm")}));
    EXPECT_EQ(contentsOf(store.staging + QStringLiteral("importdcm1.dcm")), contentsOf(images[0]));
    // The entries' folder "series" is not recreated; the images lie flat in the staging folder.
    EXPECT_EQ(QDir(store.staging).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_EQ(contentsOf(archive), archiveBytes);  // the archive is only read

    // Sorting moves the images on, which frees their names in the staging folder for the next
    // import.
    EXPECT_EQ(store.sortAll(), 3);
    EXPECT_TRUE(store.stagedFiles().isEmpty());

    // The same archive again while its first copies still wait: both sets arrive.
    UnzipFile(archive, store.staging);
    // The positions are the same as in the call before, so each wanted name is already taken. The
    // copies need other names, and 3 + 3 files remain.
    UnzipFile(archive, store.staging);
    EXPECT_EQ(store.stagedFiles().size(), 6);
}

TEST(ZipImport, HostileEntriesWriteNothingOutsideStaging) {
    QTemporaryDir root;
    // Staging lies four levels down, so that an entry which climbs out would still land below
    // root, where the listing sees it: ../../evil.dcm would end up in a/b.
    const QString staging = root.path() + QStringLiteral("/a/b/dcmshare/dcmdata/");
    QDir().mkpath(staging);
    const QStringList images = threeImages(root.path() + QStringLiteral("/src"));
    const QString archive = root.path() + QStringLiteral("/src/hostile.zip");
    // An absolute path, but also below root and in a folder that does not exist, so a write there
    // would show up too.
    const QString outside = root.path() + QStringLiteral("/abs/evil.dcm");
    // Covers relative climbs with both separators, a climb hidden behind a harmless folder, an
    // absolute path, a drive letter and a link. The last entry is a good image, to show that
    // refusals do not stop the import.
    ASSERT_TRUE(makeZip(archive, {{ZipEntry::File, QStringLiteral("../../evil.dcm"), images[0]},
                                  {ZipEntry::File, QStringLiteral("ok/../../../evil2.dcm"), images[0]},
                                  {ZipEntry::File, QStringLiteral("..\\..\\evil3.dcm"), images[0]},
                                  {ZipEntry::File, outside, images[0]},
                                  {ZipEntry::File, QStringLiteral("C:\\evil4.dcm"), images[0]},
                                  {ZipEntry::Link, QStringLiteral("link.dcm"), root.path() + QStringLiteral("/src/img1.dcm")},
                                  {ZipEntry::Folder, QStringLiteral("dir.dcm/"), {}},
                                  {ZipEntry::File, QStringLiteral("good/img.dcm"), images[2]}}));
    // Taken after the images and the archive have been written, so the only difference afterwards
    // comes from unpacking.
    const QStringList before = filesBelow(root.path());

    const UnzipResult result = UnzipFile(archive, staging);
    // Every hostile file entry is reported; the folder entry is structure and is not.
    EXPECT_EQ(result.skipped.size(), 6) << result.skipped.join(QLatin1Char('\n')).toStdString();
    // The six refused entries are the five bad paths and the link.
    ASSERT_EQ(result.staged.size(), 1);
    // The good image is the eighth entry, at position 7; refused entries and the folder use up
    // numbers as well.
    EXPECT_EQ(result.staged.first(), staging + QStringLiteral("importdcm7.dcm"));
    EXPECT_EQ(contentsOf(result.staged.first()), contentsOf(images[2]));

    // Without the one staged image, the list must equal the earlier one, so nothing else was
    // written anywhere below root.
    QStringList after = filesBelow(root.path());
    after.removeOne(QStringLiteral("a/b/dcmshare/dcmdata/importdcm7.dcm"));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(QFileInfo::exists(outside));
}

TEST(ZipImport, RefusedNames) {
    const struct {
        const char* name;
        bool refused;
    } cases[] = {
        {"a.dcm", false},         {"DICOM/IM0", false},      {"..a/b..c", false},     {"", true},
        {"dir/", true},           {"../x", true},            {"a/../../x", true},     {"a\\..\\x", true},
        {"/etc/passwd", true},    {"\\\\server\\x", true},   {"C:/x", true},          {"..", true},
    };
    // refusedEntryName gives a reason, or an empty string for a usable name. Two dots count only
    // as a whole part of the path: "..a/b..c" passes while "a/../../x" does not. The backslash
    // separates parts as the slash does, and a name ending in a slash is a folder.
    for (const auto& c : cases)
        EXPECT_EQ(!refusedEntryName(QString::fromUtf8(c.name)).isEmpty(), c.refused) << c.name;
}

TEST(ZipImport, UnreadableArchiveIsReported) {
    TestStore store;
    const QString fake = store.root.path() + QStringLiteral("/fake.zip");
    QFile f(fake);
    f.open(QIODevice::WriteOnly);
    f.write("this is no archive");
    // Closing writes the buffered text to disk, so UnzipFile finds a file with content that is no
    // archive, not an empty one.
    f.close();
    const UnzipResult result = UnzipFile(fake, store.staging);
    // The failure arrives as text in the result, and nothing may have been staged by then.
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(store.stagedFiles().isEmpty());
}

// The import button takes an archive by its extension in any case; the archive is read where
// it lies and its images are stored.
TEST(ZipImport, ArchivesNamedInUpperOrLowerCaseImportTheirImages) {
    ensureApplication();
    // Each spelling gets a new installation and window, so the count of stored images starts from
    // zero both times.
    for (const char* name : {"STUDY.ZIP", "study.zip"}) {
        SCOPED_TRACE(name);
        TempInstall install;
        ScriptedPrompter prompter;
        bool HRFASTDISPSTATE = false;
        ManagerWindow window(install.app, install.home, prompter, HRFASTDISPSTATE);
        // Lets the sorting passes below take files that were staged just now.
        window.sorter().setMinimumAge(std::chrono::milliseconds(0));
        const QStringList images = threeImages(install.root.path() + QStringLiteral("/src"));
        const QString archive = install.root.path() + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(makeZip(archive, {{ZipEntry::File, QStringLiteral("a/img0.dcm"), images[0]},
                                      {ZipEntry::File, QStringLiteral("a/img1.dcm"), images[1]}}));
        auto chooser = std::make_unique<ChosenFiles>();
        chooser->files = {archive};
        window.setFileChooser(std::move(chooser));
        triggerAction(window, "ImportDcmMn");
        const QString staging = window.folders().STOREPATH;
        // This archive has no folder entry, so the numbering of the staged names starts at 0.
        EXPECT_EQ(QDir(staging).entryList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name),
                  (QStringList{QStringLiteral("importdcm0.dcm"), QStringLiteral("importdcm1.dcm")}));
        // What is checked is the state after three passes; how much one pass handles is left open.
        for (int pass = 0; pass < 3; ++pass) window.dcmfilesort();
        EXPECT_TRUE(QDir(staging).entryList({QStringLiteral("*.dcm")}, QDir::Files).isEmpty());
        QSqlQuery rows(window.index().database());
        // The table holds one row for each stored image, so the two entries give a count of 2.
        ASSERT_TRUE(rows.exec(QStringLiteral("SELECT COUNT(*) FROM DCMDATA")) && rows.next());
        EXPECT_EQ(rows.value(0).toInt(), 2);
        // The archive is the user's file and has to remain in its place after the import.
        EXPECT_TRUE(QFileInfo::exists(archive));
    }
}

TEST(ZipImport, FolderEntriesOfAnArchiverAreSkippedSilently) {
    ensureApplication();
    TempInstall install;
    ScriptedPrompter prompter;
    bool HRFASTDISPSTATE = false;
    ManagerWindow window(install.app, install.home, prompter, HRFASTDISPSTATE);
    window.sorter().setMinimumAge(std::chrono::milliseconds(0));
    // zip -r stores each folder as an entry of its own; -y keeps the link as a link.
    const QString tree = install.root.path() + QStringLiteral("/cd");
    const QStringList images = threeImages(tree + QStringLiteral("/DICOM/ST0/SE0"));
    // The link points to a real image of the set. If it were followed, that image would be staged
    // a second time.
    ASSERT_TRUE(QFile::link(images[0], tree + QStringLiteral("/DICOM/link.dcm")));
    const QString archive = install.root.path() + QStringLiteral("/cd.zip");
    ProcessOptions zip;
    zip.program = "/usr/bin/zip";
    // zip runs inside the tree, so the entry names start with DICOM/ and not with the path of the
    // temporary folder.
    zip.workingFolder = QFile::encodeName(tree).toStdString();
    zip.arguments = {"-q", "-r", "-y", QFile::encodeName(archive).toStdString(), "DICOM"};
    ASSERT_TRUE(runProcess(zip, std::chrono::seconds(60)).ok());

    auto chooser = std::make_unique<ChosenFiles>();
    chooser->files = {archive};
    window.setFileChooser(std::move(chooser));
    triggerAction(window, "ImportDcmMn");
    const QString console = window.consoleText();
    EXPECT_FALSE(console.contains(QStringLiteral("a folder"))) << console.toStdString();
    // A refused file is still named.
    EXPECT_EQ(console.count(QStringLiteral("Not imported: ")), 1) << console.toStdString();
    // The line gives the entry's name and the reason. Together with the count of one it shows that
    // the folders DICOM, ST0 and SE0 left no message of this kind.
    EXPECT_TRUE(console.contains(QStringLiteral("Not imported: DICOM/link.dcm: a link"))) << console.toStdString();
    for (int pass = 0; pass < 3; ++pass) window.dcmfilesort();
    QSqlQuery rows(window.index().database());
    ASSERT_TRUE(rows.exec(QStringLiteral("SELECT COUNT(*) FROM DCMDATA")) && rows.next());
    // The three regular files are stored; the link adds no fourth row.
    EXPECT_EQ(rows.value(0).toInt(), 3);
}

// Drops single files and an archive in one go and checks the staging folder without sorting, so
// the staged names can still be seen.
TEST(FileDrop, DcmFilesAndArchivesInAnyCaseAreStagedOthersIgnored) {
    ensureApplication();
    TempInstall install;
    ScriptedPrompter prompter;
    bool HRFASTDISPSTATE = false;
    ManagerWindow window(install.app, install.home, prompter, HRFASTDISPSTATE);
    const QString staging = window.folders().STOREPATH;
    const QStringList images = threeImages(install.root.path() + QStringLiteral("/drop"));
    const QString upper = install.root.path() + QStringLiteral("/drop/UPPER.DCM");
    // The same image under an extension in capitals; it has to be recognised and is staged as
    // UPPER.dcm, with the name kept and the extension in lower case.
    QFile::copy(images[0], upper);
    const QString archive = install.root.path() + QStringLiteral("/drop/TWO.ZIP");
    ASSERT_TRUE(makeZip(archive, {{ZipEntry::File, QStringLiteral("x/img1.dcm"), images[1]},
                                  {ZipEntry::File, QStringLiteral("x/img2.dcm"), images[2]}}));

    // Four items give five files: img0 twice, UPPER once and two from the archive. The second img0
    // becomes img0-1.dcm.
    dropFiles(window, {images[0], upper, archive, images[0]});
    const QStringList staged = QDir(staging).entryList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name);
    // The same file dropped twice keeps both copies; extensions count in any case.
    EXPECT_EQ(staged, (QStringList{QStringLiteral("UPPER.dcm"), QStringLiteral("img0-1.dcm"), QStringLiteral("img0.dcm"),
                                   QStringLiteral("importdcm0.dcm"), QStringLiteral("importdcm1.dcm")}));
    // The archive is unpacked from where it lies and is not itself copied into the staging folder.
    EXPECT_FALSE(QFileInfo::exists(staging + QStringLiteral("TWO.ZIP")));
}
