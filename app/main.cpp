// QVManager: the desktop program. No command line; the application folder is the folder of
// the executable.
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <clocale>

#include "app/ManagerApplication.h"
#include "dialogs/Prompter.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QVManager"));
    // Numbers are written and read with "." whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    qv::DialogPrompter prompter;
    qv::CoreProfileViewFactory gpuViews;
    qv::ManagerApplication windows(QCoreApplication::applicationDirPath(), QDir::homePath(), prompter, &gpuViews);
    if (windows.startUpExitCode() != 0) return windows.startUpExitCode();
    prompter.setParent(&windows.QVManagerFrm());
    windows.QVManagerFrm().show();
    return app.exec();
}
