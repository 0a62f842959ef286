#pragma once
// The program's five windows, created in their fixed order: main window, viewer, filming,
// settings, 3D stripping. Closing the main window ends the program.
#include <QString>
#include <memory>

#include "manager/window/ManagerWindow.h"
#include "manager/app/PlaceholderWindows.h"
#include "manager/window/SettingsWindow.h"
#include "viewer/state/ViewerState.h"
#include "viewer/state/ViewportControls.h"

namespace qv {

class Prompter;

class ManagerApplication {
public:
    ManagerApplication(const QString& appFolder, const QString& homeDir, Prompter& prompter);
    ~ManagerApplication();

    ManagerWindow& QVManagerFrm() { return *main_; }
    ViewerWindow& VisualFrm() { return *viewer_; }
    FilmWindow& QVFilmFrm() { return *film_; }
    SettingsWindow& QVMSettingsFrm() { return *settings_; }
    StrippingWindow& SliderFrm() { return *stripping_; }
    // The one viewer state and the viewports' controls, handed to the windows that need them.
    ViewerState& viewerState() { return *viewerState_; }
    ViewportControls& viewportControls() { return *viewportControls_; }

private:
    std::unique_ptr<ViewerState> viewerState_;
    std::unique_ptr<ViewportControls> viewportControls_;
    // Declared in creation order; destroyed in reverse, the main window last.
    std::unique_ptr<ManagerWindow> main_;
    std::unique_ptr<ViewerWindow> viewer_;
    std::unique_ptr<FilmWindow> film_;
    std::unique_ptr<SettingsWindow> settings_;
    std::unique_ptr<StrippingWindow> stripping_;
    std::unique_ptr<PlaceholderViewerLink> viewerLink_;
};

}  // namespace qv
