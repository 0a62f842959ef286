#pragma once
// Per-user and per-program folders: the desktop, a hidden settings folder in the home
// folder, the program's folder and its settings file name.
#include <QString>

namespace qv {

// home/Desktop/ when that folder exists, else home/; home is the HOME variable.
QString DESKTOPFOLDER();
// The folder of the running program, with a trailing "/".
QString APPDIR();
// The application folder + "Quovera.ini".
QString ININAME(const QString& appFolder);
// Everything before the last "."; a name without one, or whose only "." is its first
// character, is returned whole.
QString FILENAMENOEXT(const QString& name);
// home/.<program name without extension>/, created when missing; with a sub-folder, that
// folder below it (created when missing), or an empty text when it cannot be created.
QString DEFAULTSDIR(const QString& subFolder, const QString& programName);

}  // namespace qv
