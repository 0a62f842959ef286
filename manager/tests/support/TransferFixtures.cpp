/*
 * Sets up stores and archives for tests and reads back what landed on disk. The outside work is
 * done by child processes with a time limit: python3 writes the archives and dcmdump prints the
 * files. A store starts as a staging folder that also holds its database; a "*.dcm" file put there
 * counts as staged until a sort pass takes it away. Both sorting helpers therefore set the minimum
 * age to zero first and then repeat the pass while staged files remain, at most four times.
 */
#include "support/TransferFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlQuery>
#include <QVariant>

#include "manager/exchange/DicomDirImport.h"
#include "manager/window/ManagerWindow.h"
#include "tools/ProcessLauncher.h"

namespace qv::test {

bool makeZip(const QString& archive, const std::vector<ZipEntry>& entries) {
    // With -c, sys.argv[1] is the archive and the rest are triples of kind, name and value: two
    // entries give six arguments, taken at i = 0 and i = 3. The upper 16 bits of external_attr
    // carry the Unix mode, which is what marks an entry as a link (its data is the target) or a
    // folder.
    static const char* script = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    args = sys.argv[2:]
    for i in range(0, len(args), 3):
        kind, name, value = args[i:i + 3]
        info = zipfile.ZipInfo(name)
        info.compress_type = zipfile.ZIP_DEFLATED
        if kind == 'file':
            info.external_attr = 0o100644 << 16
            z.writestr(info, open(value, 'rb').read())
        elif kind == 'link':
            info.create_system = 3
            info.external_attr = 0o120777 << 16
            z.writestr(info, value)
        else:
            info.external_attr = (0o040755 << 16) | 0x10
            z.writestr(info, b'')
)PY";
    ProcessOptions options;
    options.program = "/usr/bin/python3";
    options.arguments = {"-c", script, QFile::encodeName(archive).toStdString()};
    for (const ZipEntry& e : entries) {
        // The order kind, name, value must match the script. A folder's contents go unused but are
        // still passed, or the triples after it would shift.
        options.arguments.push_back(e.kind == ZipEntry::File ? "file" : e.kind == ZipEntry::Link ? "link" : "dir");
        options.arguments.push_back(e.name.toStdString());
        options.arguments.push_back(QFile::encodeName(e.contents).toStdString());
    }
    options.mergeStderr = false;
    return runProcess(options, std::chrono::seconds(60)).ok();
}

TestStore::TestStore() {
    staging = root.path() + QStringLiteral("/dcmshare/dcmdata/");
    QDir().mkpath(staging);
    // Qt knows database connections by name across the whole process, so two stores in one test
    // run need different names.
    static int connection = 0;
    index = std::make_unique<ImageIndex>(staging + QStringLiteral("dcmdata.db"),
                                         QStringLiteral("transfer-test-%1").arg(++connection));
    index->createdbase();
    // Members are destroyed in reverse order of declaration: the sorter goes before the index it
    // was built on, and the temporary folder last.
    sorter = std::make_unique<StagingSorter>(staging, QStringLiteral(QV_APP_DIR "/"), *index);
    sorter->setMinimumAge(std::chrono::milliseconds(0));
}

int TestStore::rows() {
    QSqlQuery q(index->database());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM DCMDATA"));
    // -1 tells a failed query from an empty table, which gives 0.
    return q.next() ? q.value(0).toInt() : -1;
}

int TestStore::sortAll() {
    // A freshly written file counts as settled only at the second look.
    for (int pass = 0; pass < 4 && !stagedFiles().isEmpty(); ++pass) sorter->dcmfilesort();
    return rows();
}

QStringList TestStore::stagedFiles() const {
    // Name filters ignore case unless QDir::CaseSensitive is given, so "A.DCM" counts as staged
    // too.
    return QDir(staging).entryList({QStringLiteral("*.dcm")}, QDir::Files | QDir::Hidden, QDir::Name);
}

bool storeThroughStaging(ManagerWindow& window, const QStringList& files) {
    const QString staging = window.folders().STOREPATH;
    // A staging failure ends the call before any sort pass; the zero age set below stays in force
    // for the window afterwards.
    if (!stageFiles(files, staging).failures.isEmpty()) return false;
    window.sorter().setMinimumAge(std::chrono::milliseconds(0));
    auto staged = [&] { return QDir(staging).entryList({QStringLiteral("*.dcm")}, QDir::Files | QDir::Hidden); };
    for (int pass = 0; pass < 4 && !staged().isEmpty(); ++pass) window.dcmfilesort();
    window.refreshdbdisplay();
    return staged().isEmpty();
}

void linkTool(const QString& appFolder, const char* tool) {
    // appFolder must end in "/": "/tmp/a/" gives "/tmp/a/bin", while "/tmp/a" would give
    // "/tmp/abin".
    QDir().mkpath(appFolder + QStringLiteral("bin"));
    QFile::link(QStringLiteral("/usr/bin/") + QLatin1String(tool), appFolder + QStringLiteral("bin/") + QLatin1String(tool));
}

QString dumpOf(const QString& file) {
    ProcessOptions options;
    options.program = "/usr/bin/dcmdump";
    options.arguments = {QFile::encodeName(file).toStdString()};
    options.output = ChildOutput::Relay;
    options.mergeStderr = false;
    QString text;
    options.onLine = [&text](const std::string& line) { text += QString::fromStdString(line) + QLatin1Char('\n'); };
    return runProcess(options, std::chrono::seconds(30)).ok() ? text : QString();
}

QStringList filesBelow(const QString& folder) {
    QStringList files;
    const QDir base(folder);
    // QDir::System is needed for links whose target does not exist; without it they would be
    // missing from the list.
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << base.relativeFilePath(it.next());
    files.sort();
    return files;
}

QMap<QString, QByteArray> checksumsBelow(const QString& folder) {
    QMap<QString, QByteArray> sums;
    for (const QString& file : filesBelow(folder)) {
        QFile f(folder + QLatin1Char('/') + file);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // Opening a link reads its target, so the sum is that of the target's data. A file that
        // cannot be opened keeps its entry, with the sum of no data.
        if (f.open(QIODevice::ReadOnly)) hash.addData(&f);
        sums.insert(file, hash.result());
    }
    return sums;
}

}  // namespace qv::test
