#pragma once
// Shared by the import, export and anonymisation tests: ZIP archives made with Debian's
// python zipfile (names exactly as given, hostile ones included), a store with a real
// SQLite index and sorter, and file snapshots.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "dialogs/FileChooser.h"
#include "manager/store/ImageIndex.h"
#include "manager/store/StagingSorter.h"

namespace qv {
class ManagerWindow;
}

namespace qv::test {

struct ZipEntry {
    enum Kind { File, Link, Folder } kind = File;
    QString name;      // the name stored in the archive, as given
    QString contents;  // File: path of the file to store; Link: the link's target text
};

bool makeZip(const QString& archive, const std::vector<ZipEntry>& entries);

// A staging folder with its index and sorter under a temporary folder.
struct TestStore {
    QTemporaryDir root;
    QString staging;  // with "/"
    std::unique_ptr<ImageIndex> index;
    std::unique_ptr<StagingSorter> sorter;
    TestStore();
    int rows();
    // Sort passes until nothing is staged (or a few passes went by); returns the rows.
    int sortAll();
    QStringList stagedFiles() const;  // "*.dcm" at the staging folder's top level
};

// The file dialogs answered with what the test chose.
class ChosenFiles : public FileChooser {
public:
    QStringList files;
    QString folder;
    std::optional<QStringList> chooseFiles(const QString&, const QString&) override { return files; }
    std::optional<QString> chooseFolder(const QString&, const QString&) override { return folder; }
};

// Stages the files into the window's store and sorts them in; false when some stay staged.
bool storeThroughStaging(ManagerWindow& window, const QStringList& files);

// Links appFolder/bin/NAME to the system's DCMTK tool of that name.
void linkTool(const QString& appFolder, const char* tool);

// The text dcmdump prints for a file (empty when it fails).
QString dumpOf(const QString& file);

// Every file and link below folder (relative paths), sorted.
QStringList filesBelow(const QString& folder);
// The SHA-256 of each file below folder, by relative path.
QMap<QString, QByteArray> checksumsBelow(const QString& folder);

}  // namespace qv::test
