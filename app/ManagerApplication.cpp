/*
 * Builds the windows in dependency order, connects them through references, raw pointers and
 * signals, and takes them down in an order that keeps those links valid. Start-up stops early when
 * the viewer has no usable OpenGL.
 */
#include "app/ManagerApplication.h"

#include <QCoreApplication>
#include <QFile>

#include "viewer/ContourTool.h"
#include "viewer/CursorTool.h"
#include "viewer/DistanceTool.h"
#include "viewer/StrippingMenu.h"
#include "viewer/ViewportMouse.h"
#include "viewer/ZoomGlass.h"

namespace qv {

ManagerApplication::ManagerApplication(const QString& appFolder, const QString& homeDir, Prompter& prompter,
                                       GpuViewFactory* gpuViews) {
    viewerState_ = std::make_unique<ViewerState>();
    // The viewer state has to exist first, because the main window works on its HRFASTDISPSTATE
    // directly.
    main_ = std::make_unique<ManagerWindow>(appFolder, homeDir, prompter, viewerState_->HRFASTDISPSTATE);
    const StoreFolders& folders = main_->folders();
    renderer_ = std::make_unique<SliceRenderer>(*viewerState_, QFile::encodeName(folders.APPFOLDERPATH).toStdString());
    viewer_ = std::make_unique<qv::VisualFrm>(*viewerState_, *renderer_, prompter,
                                              gpuViews ? *gpuViews : plainSurfaces_, folders.APPFOLDERPATH,
                                              folders.HOMEDIR);
    // Returning here leaves the film, settings, stripping and link pointers empty, so the
    // accessors that dereference them may be used only when startUpExitCode() is 0.
    if (!viewer_->openGlAvailable()) {
        startUpExitCode_ = 1;
        return;
    }
    // The two callbacks hold the main window's raw pointer and read the selection when they are
    // called, not now. The main window must therefore outlive the film window.
    film_ = std::make_unique<qv::QVFilmFrm>(
        *viewerState_, prompter,
        FilmContext{main_->folders().HOMEDIR, main_->folders().STOREPATH,
                    [main = main_.get()](const QString& message) { main->writelog(message); },
                    [main = main_.get()] {
                        return FilmingSelection{main->selection().SELECTEDPATIENT, main->selection().SELECTEDSERIENUM};
                    }},
        main_.get());
    settings_ = std::make_unique<SettingsWindow>(appFolder, prompter, main_.get());
    strippingLink_ = std::make_unique<VisualFrmStrippingLink>(*viewer_);
    stripping_ = std::make_unique<qv::SliderFrm>(*viewerState_, *strippingLink_, main_.get());
    viewer_->setStrippingWindow(stripping_.get());
    // The panel-function menu owns its "Stripping" submenu.
    new StrippingMenu(*viewer_->funcMenu(), viewer_->functionButtons(), *viewerState_, *strippingLink_, *stripping_);
    viewer_->mouse().setTool(u'D', std::make_unique<DistanceTool>(*viewer_, *renderer_));
    viewer_->mouse().setTool(u'G', std::make_unique<ZoomGlass>(*viewer_));
    installContourTools(*viewer_, *renderer_);
    viewer_->setFilm(film_.get());
    // This tool takes the film window by reference, so it can be made only after film_.
    viewer_->mouse().setTool(u'U', std::make_unique<CursorTool>(*viewer_, *film_));
    viewerLink_ = std::make_unique<ApplicationViewerLink>(*main_, *viewer_, *film_);

    main_->setSettingsWindow(settings_.get());
    main_->setViewerLink(viewerLink_.get());
    viewer_->setSeriesSource(viewerLink_.get());
    // With the viewer as context object, Qt drops this connection when the viewer is destroyed.
    QObject::connect(settings_.get(), &SettingsWindow::highResFastDisplayChanged, viewer_.get(), [this](bool on) {
        viewerState_->HRFASTDISPSTATE = on;
        viewer_->refreshvisualfrm();
    });
    QObject::connect(settings_.get(), &SettingsWindow::endProgramRequested, main_.get(), &ManagerWindow::close);
    // Queued, so quit() runs from the event loop after the code that emitted closed has returned.
    QObject::connect(main_.get(), &ManagerWindow::closed, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
}

ManagerApplication::~ManagerApplication() {
    // The settings, stripping and filming windows are children of the main window; their
    // owners let them go first.
    if (main_) main_->setViewerLink(nullptr);
    if (viewer_) viewer_->setSeriesSource(nullptr);
    // Both windows have let go of the link by now. After a start-up that ended early this pointer
    // and several below are empty, and reset() on them does nothing.
    viewerLink_.reset();
    stripping_.reset();
    // Goes after the stripping window, which was built with a reference to it.
    strippingLink_.reset();
    settings_.reset();
    film_.reset();
    viewer_.reset();
    // Goes after the viewer and its tools, which were given references to it. The viewer state is
    // not reset here: declared before the windows, it is destroyed after them.
    renderer_.reset();
    main_.reset();
}

}  // namespace qv
