#pragma once
// The "Stripping" submenu of the viewports' panel-function menu FuncMn: the letters of slice and
// volume stripping inside or outside a contour, the four octants of the cursor voxel, the
// 3D-stripping window's toggle, and the undo of every stripping since the slot's backup was
// made. A command acts on the viewport whose function button opened FuncMn.
#include <QObject>
#include <QString>
#include <vector>

#include "viewer/core/state/VolumeStripping.h"

class QAction;
class QMenu;

namespace qv {

class SharedMenu;
class SliderFrm;
class StrippingViewerLink;
struct ViewerState;

class StrippingMenu : public QObject {
    Q_OBJECT
public:
    // Adds the submenu to FuncMn; functionButtons are VPFuncBtn1 .. VPFuncBtn8, which open it.
    StrippingMenu(SharedMenu& FuncMn, std::vector<QObject*> functionButtons, ViewerState& state,
                  StrippingViewerLink& viewer, SliderFrm& strippingWindow);

    QMenu* StripMn = nullptr;
    QAction* TDStripMn = nullptr;

    // The handlers. Each but TDStripMnClick first takes the marks from every item of FuncMn
    // but "3D Stripping": a viewport's panel function is its letter, not a mark.
    // "i", "e", "I" or "E" on the function button, with the oblique angles reset.
    void stripLetterChosen(const QString& letter);
    // The octant zeroed in every frame; the viewport rendered and its GPU volume rebuilt.
    void octantChosen(Octant octant);
    // DATA := BCKDATA; the viewport rendered and its GPU volume rebuilt under its 3D window.
    void UndoStripMnClick();
    // Shows the 3D-stripping window when "3D Stripping" carries no check mark, else hides it.
    void TDStripMnClick();

private:
    void clearFunctionMarks();
    // The viewport whose function button opened FuncMn, -1 when none did.
    int targetViewport() const;
    QMenu* addSubmenu(QMenu* parent, const char* name, const char* caption);

    SharedMenu& FuncMn_;
    std::vector<QObject*> functionButtons_;
    ViewerState& state_;
    StrippingViewerLink& viewer_;
    SliderFrm& strippingWindow_;
};

}  // namespace qv
