/*
 * Builds the folders and file names that belong to the user or to the running program, from HOME
 * and the program's location. The folder texts end in "/" so that a name can be appended directly,
 * and ININAME relies on its argument ending that way.
 */
#include "manager/store/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/FileAccess.h"

namespace qv {

namespace {
QString home() { return qEnvironmentVariable("HOME"); }
}  // namespace

QString DESKTOPFOLDER() { return QFile::decodeName(QByteArray::fromStdString(userDesktopFolder())); }

QString APPDIR() { return QCoreApplication::applicationDirPath() + QLatin1Char('/'); }

QString ININAME(const QString& appFolder) { return appFolder + QStringLiteral("Quovera.ini"); }

QString FILENAMENOEXT(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 is no extension: ".profile" stays whole, while "a.b.ini" gives "a.b".
    return dot > 0 ? name.left(dot) : name;
}

QString DEFAULTSDIR(const QString& subFolder, const QString& programName) {
    QString base = home() + QStringLiteral("/.") + FILENAMENOEXT(QFileInfo(programName).fileName());
    if (!QFileInfo(base).isDir()) QDir().mkdir(base);
    base += QLatin1Char('/');
    if (subFolder.isEmpty()) return base;
    base += subFolder;
    if (QFileInfo(base).isDir()) return base + QLatin1Char('/');
    // mkdir makes one level only, so a subFolder "a/b" needs "a" to exist already.
    return QDir().mkdir(base) ? base + QLatin1Char('/') : QString();
}

}  // namespace qv
