#include "manager/app/ManagerApplication.h"

#include <QCoreApplication>

namespace qv {

ManagerApplication::ManagerApplication(const QString& appFolder, const QString& homeDir, Prompter& prompter) {
    main_ = std::make_unique<ManagerWindow>(appFolder, homeDir, prompter);
    viewer_ = std::make_unique<ViewerWindow>();
    film_ = std::make_unique<FilmWindow>();
    settings_ = std::make_unique<SettingsWindow>(appFolder, prompter, main_.get());
    stripping_ = std::make_unique<StrippingWindow>();

    main_->setSettingsWindow(settings_.get());
    QObject::connect(settings_.get(), &SettingsWindow::highResFastDisplayChanged, viewer_.get(),
                     &ViewerWindow::setHighResFastDisplay);
    QObject::connect(settings_.get(), &SettingsWindow::highResFastDisplayChanged, main_.get(),
                     &ManagerWindow::setHighResFastDisplay);
    QObject::connect(settings_.get(), &SettingsWindow::endProgramRequested, main_.get(), &ManagerWindow::close);
    QObject::connect(main_.get(), &ManagerWindow::closed, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
}

ManagerApplication::~ManagerApplication() {
    // The settings window is a child of the main window; let its owner go first.
    stripping_.reset();
    settings_.reset();
    film_.reset();
    viewer_.reset();
    main_.reset();
}

}  // namespace qv
