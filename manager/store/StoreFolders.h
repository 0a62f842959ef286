#pragma once
// Where the store lives: the incoming folder named by line 0 of dbdefaults.ini (or the
// home-folder default), the dcmshare tree beside it, and docker.ini pointing the analysis
// suite at its exchange folders.
#include <QString>

namespace qv {

struct StoreFolders {
    QString APPFOLDERPATH;  // with a trailing "/"
    QString HOMEDIR;        // with a trailing "/"
    QString INCOMINGPATH;
    QString parentFolder;  // the folder that holds the incoming folder and dcmshare, with "/"
    QString STOREPATH;     // dcmshare/dcmdata/: store, staging, dcmdata.db, audit.log
    QString DBPATH;        // the same folder as STOREPATH
    QString message;       // shown to the user when the default folder was chosen
};

// Takes line 0 of <app>dbdefaults.ini; when it is "@" and an existing folder, the store goes
// beside that folder, otherwise to <home>Documents/ and line 0 is rewritten. Creates the
// dcmshare tree and rewrites lines 0 and 1 of <app>docker.ini. A missing dbdefaults.ini is
// written with default lines, a missing or short docker.ini with the two lines.
StoreFolders prepareStoreFolders(const QString& appFolder, const QString& homeDir);

// dcmshare/input/dicom-series-in/ and dcmshare/output/dicom-series-out/ under a parent folder.
QString dockerInputFolder(const QString& parentFolder);
QString dockerOutputFolder(const QString& parentFolder);

QString withTrailingSlash(const QString& path);

}  // namespace qv
