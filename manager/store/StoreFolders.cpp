#include "manager/store/StoreFolders.h"

#include <QDir>
#include <QFileInfo>

#include "manager/store/DbDefaults.h"
#include "manager/store/LineFile.h"

namespace qv {

QString withTrailingSlash(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString dockerInputFolder(const QString& parentFolder) {
    return parentFolder + QStringLiteral("dcmshare/input/dicom-series-in/");
}

QString dockerOutputFolder(const QString& parentFolder) {
    return parentFolder + QStringLiteral("dcmshare/output/dicom-series-out/");
}

namespace {

void makeDcmshareTree(const QString& parent) {
    // Failures are not reported here: the later steps say what they could not do.
    for (const char* sub : {"dcmshare", "dcmshare/dcmdata", "dcmshare/input", "dcmshare/input/dicom-series-in",
                            "dcmshare/output", "dcmshare/output/dicom-series-out"})
        QDir().mkpath(parent + QLatin1String(sub));
}

// Trailing slashes go first because QFileInfo takes the folder of "/data/in/" to be "/data/in"
// itself; trimmed, the same input gives "/data/". The size test keeps a bare "/" from becoming
// empty.
QString parentOf(const QString& folder) {
    QString trimmed = folder;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
    return withTrailingSlash(QFileInfo(trimmed).absolutePath());
}

}  // namespace

StoreFolders prepareStoreFolders(const QString& appFolder, const QString& homeDir) {
    StoreFolders f;
    f.APPFOLDERPATH = withTrailingSlash(appFolder);
    f.HOMEDIR = withTrailingSlash(homeDir);
    const QString settingsPath = f.APPFOLDERPATH + QStringLiteral("dbdefaults.ini");

    const std::optional<QStringList> settings = readLines(settingsPath);
    const QString line0 = settings && !settings->isEmpty() ? settings->first() : QString();
    // On an empty line mid(1) is empty too, so a missing file, an empty first line and a lone "@"
    // all end in the default branch.
    const QString named = line0.mid(1);

    if (line0.startsWith(QLatin1Char('@')) && !named.isEmpty() && QFileInfo(named).isDir()) {
        f.INCOMINGPATH = named;
        f.parentFolder = parentOf(QFileInfo(named).absoluteFilePath());
        QDir().mkpath(f.INCOMINGPATH);
        makeDcmshareTree(f.parentFolder);
    } else {
        // This path has no trailing "/", but the line written to dbdefaults.ini below adds one, so
        // the next start reads the name back with it.
        f.INCOMINGPATH = f.HOMEDIR + QStringLiteral("Documents/Incoming");
        f.parentFolder = f.HOMEDIR + QStringLiteral("Documents/");
        QDir().mkpath(f.INCOMINGPATH);
        makeDcmshareTree(f.parentFolder);
        // A file that has lines loses only its first one here; the settings after it must survive
        // the change of folder.
        if (settings && !settings->isEmpty())
            replaceLines(settingsPath, {{0, QStringLiteral("@") + f.INCOMINGPATH + QLatin1Char('/')}});
        else
            // No usable file: write the whole default set so that the node settings exist too.
            writeLinesAtomically(settingsPath, defaultSettingsLines(f.INCOMINGPATH));
        f.message = QStringLiteral("Default Database directory selected: \r\n") + f.INCOMINGPATH;
    }
    replaceLines(f.APPFOLDERPATH + QStringLiteral("docker.ini"),
                 {{0, dockerInputFolder(f.parentFolder)}, {1, dockerOutputFolder(f.parentFolder)}});
    f.STOREPATH = f.parentFolder + QStringLiteral("dcmshare/dcmdata/");
    f.DBPATH = f.STOREPATH;
    return f;
}

}  // namespace qv
