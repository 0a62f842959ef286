/*
 * Creates the shared viewer state first, since the main window and the viewer are constructed with
 * it, then the windows, and finally joins them by pointers and signals. Teardown is written out by
 * hand because the settings window has two owners: its unique_ptr and its Qt parent.
 */
#include "manager/app/ManagerApplication.h"

#include <QCoreApplication>

namespace qv {

ManagerApplication::ManagerApplication(const QString& appFolder, const QString& homeDir, Prompter& prompter) {
    viewerState_ = std::make_unique<ViewerState>();
    viewportControls_ = std::make_unique<ViewportControls>();
    main_ = std::make_unique<ManagerWindow>(appFolder, homeDir, prompter, *viewerState_);
    viewer_ = std::make_unique<ViewerWindow>(*viewerState_);
    film_ = std::make_unique<FilmWindow>();
    settings_ = std::make_unique<SettingsWindow>(appFolder, prompter, main_.get());
    stripping_ = std::make_unique<StrippingWindow>();
    viewerLink_ = std::make_unique<PlaceholderViewerLink>(*film_);

    main_->setSettingsWindow(settings_.get());
    main_->setViewerLink(viewerLink_.get());
    // The lambda keeps a bare pointer; the state is declared first, so it outlives both windows.
    QObject::connect(settings_.get(), &SettingsWindow::highResFastDisplayChanged, main_.get(),
                     [viewer = viewerState_.get()](bool on) { viewer->HRFASTDISPSTATE = on; });
    QObject::connect(settings_.get(), &SettingsWindow::endProgramRequested, main_.get(), &ManagerWindow::close);
    // Queued, so quit runs from the event loop after the close handling has returned.
    QObject::connect(main_.get(), &ManagerWindow::closed, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
}

ManagerApplication::~ManagerApplication() {
    // The settings window is a child of the main window; let its owner go first.
    stripping_.reset();
    // Deleting a child takes it off its parent's list, so the main window cannot delete it again.
    settings_.reset();
    film_.reset();
    viewer_.reset();
    main_.reset();
    viewerLink_.reset();
}

}  // namespace qv
