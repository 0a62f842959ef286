/*
 * Builds the "Stripping" submenu and carries out its commands. The commands on a viewport clear
 * the menu's marks, look up the viewport by the button that opened FuncMn, and stop there if that
 * button is not in the list. They then change the panel function or the slot's voxels and have the
 * viewer link show the result. The window toggle needs no viewport; together with the window's
 * hidden signal it keeps its mark in step with the window.
 */
#include "viewer/StrippingMenu.h"

#include <QAction>
#include <QMenu>

#include "viewer/GpuViews.h"
#include "viewer/SharedMenu.h"
#include "viewer/SliderFrm.h"
#include "viewer/StrippingViewerLink.h"
#include "viewer/core/state/ViewerState.h"

namespace qv {

namespace {

// An item of a submenu that runs its handler when chosen and never keeps a mark.
void addCommand(QMenu* parent, const char* name, const char* caption, QObject* context,
                std::function<void()> handler) {
    QAction* item = parent->addAction(QLatin1String(caption));
    item->setObjectName(QLatin1String(name));
    // Binding the connection to context ends it when that object is destroyed, so a handler cannot
    // run on a dead this.
    QObject::connect(item, &QAction::triggered, context, std::move(handler));
}

}  // namespace

// FuncMn becomes the parent and deletes this object; the state, the viewer link and the window are
// held by reference and must outlive it.
StrippingMenu::StrippingMenu(SharedMenu& FuncMn, std::vector<QObject*> functionButtons, ViewerState& state,
                             StrippingViewerLink& viewer, SliderFrm& strippingWindow)
    : QObject(&FuncMn),
      FuncMn_(FuncMn),
      functionButtons_(std::move(functionButtons)),
      state_(state),
      viewer_(viewer),
      strippingWindow_(strippingWindow) {
    StripMn = addSubmenu(&FuncMn, "StripMn", "Stripping");
    QMenu* InStripMn = addSubmenu(StripMn, "InStripMn", "Stripping Inside");
    addCommand(InStripMn, "SliceInStripMn", "Slice Stripping", this, [this] { stripLetterChosen(QStringLiteral("i")); });
    addCommand(InStripMn, "VolInStripMn", "Volume Stripping", this, [this] { stripLetterChosen(QStringLiteral("I")); });
    QMenu* OutStripMn = addSubmenu(StripMn, "OutStripMn", "Stripping Outside");
    addCommand(OutStripMn, "SliceOutStripMn", "Slice Stripping", this, [this] { stripLetterChosen(QStringLiteral("e")); });
    addCommand(OutStripMn, "VolOutStripMn", "Volume Stripping", this, [this] { stripLetterChosen(QStringLiteral("E")); });
    QMenu* CrossStripMn = addSubmenu(StripMn, "CrossStripMn", "Stripping from Cross");
    addCommand(CrossStripMn, "lastripmn", "Antero-Left Stripping", this, [this] { octantChosen(Octant::AnteroLeft); });
    addCommand(CrossStripMn, "rastripmn", "Antero-Right Stripping", this, [this] { octantChosen(Octant::AnteroRight); });
    addCommand(CrossStripMn, "lpstripmn", "Postero-Left Stripping", this, [this] { octantChosen(Octant::PosteroLeft); });
    addCommand(CrossStripMn, "rpstripmn", "Postero-Right Stripping", this,
               [this] { octantChosen(Octant::PosteroRight); });

    // The one item that keeps a mark: whether the window is shown.
    TDStripMn = StripMn->addAction(QStringLiteral("3D Stripping"));
    TDStripMn->setObjectName(QStringLiteral("TDStripMn"));
    TDStripMn->setCheckable(true);
    connect(TDStripMn, &QAction::triggered, this, [this](bool checked) {
        // Without this the handler would see the state after the click. For a hidden window the
        // click sets the check, this line takes it off again, and TDStripMnClick then shows the
        // window.
        TDStripMn->setChecked(!checked);  // the handler alone turns the mark over
        TDStripMnClick();
    });
    connect(&strippingWindow_, &SliderFrm::hidden, this, [this] { TDStripMn->setChecked(false); });
    addCommand(StripMn, "UndoStripMn", "Undo Stripping", this, [this] { UndoStripMnClick(); });
}

QMenu* StrippingMenu::addSubmenu(QMenu* parent, const char* name, const char* caption) {
    auto* submenu = new QMenu(QLatin1String(caption), parent);
    submenu->setObjectName(QLatin1String(name));
    submenu->menuAction()->setObjectName(QLatin1String(name));
    // "Stripping" stands before "Zoom Glass" in the panel-function menu.
    QAction* before = parent == &FuncMn_ ? FuncMn_.findChild<QAction*>(QStringLiteral("ZoomGlassFuncMn")) : nullptr;
    // insertMenu appends when given null, which serves the nested submenus and a FuncMn that has
    // no "Zoom Glass" item.
    parent->insertMenu(before, submenu);
    // The submenu's own item is clicked as it opens.
    connect(submenu, &QMenu::aboutToShow, this, &StrippingMenu::clearFunctionMarks);
    return submenu;
}

void StrippingMenu::clearFunctionMarks() {
    // clearAllMarks reaches into the submenus and would take this mark too, so it is saved and put
    // back.
    const bool windowShown = TDStripMn->isChecked();
    FuncMn_.clearAllMarks();
    TDStripMn->setChecked(windowShown);
}

// The buttons are listed in viewport order, so a button's position is its viewport's index: the
// third button gives 2.
int StrippingMenu::targetViewport() const { return FuncMn_.indexOfPopupComponent(functionButtons_); }

void StrippingMenu::stripLetterChosen(const QString& letter) {
    clearFunctionMarks();
    const int k = targetViewport();
    if (k < 0) return;
    // The letter is set first because Reset3DAngle renders the viewport again, and that picture
    // should already follow the new function.
    viewer_.setPanelFunction(k, letter);
    viewer_.Reset3DAngle(k);
}

void StrippingMenu::octantChosen(Octant octant) {
    clearFunctionMarks();
    const int k = targetViewport();
    if (k < 0) return;
    stripOctant(state_.VISUALVOL[k], octant);
    viewer_.VimgSldChange(k);
    // The GPU volume is reloaded from the stripped slot, and the view is invalidated only if that
    // succeeded; after a failure it goes on showing what it had.
    if (viewer_.renderGuarded(k, [&] { viewer_.gpuViews().LOADMEM(k); })) viewer_.gpuViews().invalidate(k);
}

void StrippingMenu::UndoStripMnClick() {
    clearFunctionMarks();
    const int k = targetViewport();
    if (k < 0) return;
    restoreFromBackup(state_.VISUALVOL[k]);
    viewer_.VimgSldChange(k);
    // UpdateVRMem brings its own renderGuarded, so it is not wrapped in a second one here.
    viewer_.UpdateVRMem(k, state_);
}

void StrippingMenu::TDStripMnClick() {
    if (!TDStripMn->isChecked()) {
        TDStripMn->setChecked(true);
        strippingWindow_.show();
    } else {
        // The mark is taken off before hide(), whose hidden signal then finds nothing left to
        // change.
        TDStripMn->setChecked(false);
        strippingWindow_.hide();
    }
}

}  // namespace qv
