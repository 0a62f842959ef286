#pragma once
// The program's five windows, created in their fixed order: main window, viewer, filming,
// settings, 3D stripping. Closing the main window ends the program.
#include <QString>
#include <memory>

#include "app/ApplicationViewerLink.h"
#include "viewer/render/SliceRenderer.h"
#include "manager/window/ManagerWindow.h"
#include "manager/window/SettingsWindow.h"
#include "viewer/GpuViewFactory.h"
#include "viewer/SliderFrm.h"
#include "viewer/StrippingViewerLink.h"
#include "viewer/VisualFrm.h"
#include "viewer/film/QVFilmFrm.h"
#include "viewer/core/state/ViewerState.h"

namespace qv {

class Prompter;

class ManagerApplication {
public:
    // gpuViews makes the viewer's GPU surfaces; without one they are plain widgets (Qt's
    // offscreen platform has no OpenGL).
    ManagerApplication(const QString& appFolder, const QString& homeDir, Prompter& prompter,
                       GpuViewFactory* gpuViews = nullptr);
    ~ManagerApplication();

    // Not 0 when the start-up had to end the program (no OpenGL 3.3 core): the program exits
    // with it at once. The windows after the viewer are then not made.
    int startUpExitCode() const { return startUpExitCode_; }

    ManagerWindow& QVManagerFrm() { return *main_; }
    qv::VisualFrm& VisualFrm() { return *viewer_; }
    qv::QVFilmFrm& QVFilmFrm() { return *film_; }
    SettingsWindow& QVMSettingsFrm() { return *settings_; }
    qv::SliderFrm& SliderFrm() { return *stripping_; }
    // The one viewer state, handed to the windows that need it.
    ViewerState& viewerState() { return *viewerState_; }

private:
    int startUpExitCode_ = 0;
    std::unique_ptr<ViewerState> viewerState_;
    StubGpuViewFactory plainSurfaces_;
    // Declared in creation order; destroyed in reverse, the main window last.
    std::unique_ptr<ManagerWindow> main_;
    std::unique_ptr<SliceRenderer> renderer_;
    std::unique_ptr<qv::VisualFrm> viewer_;
    std::unique_ptr<qv::QVFilmFrm> film_;
    std::unique_ptr<SettingsWindow> settings_;
    std::unique_ptr<VisualFrmStrippingLink> strippingLink_;
    std::unique_ptr<qv::SliderFrm> stripping_;
    std::unique_ptr<ApplicationViewerLink> viewerLink_;
};

}  // namespace qv
