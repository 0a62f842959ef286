/*
 * Runs a fusion from the question to the repaint and serves the opacity trackbars. Fusion has
 * rigidFusion or affineFusion fill the target's FUSEDVOL, then sets up the 3D volume, the opacity
 * and the slices of both viewports before it refreshes the display. An event filter on each
 * opacity trackbar routes its presses and releases to the handlers, which hold the draft display
 * for the length of a drag.
 */
#include "viewer/ViewportFusion.h"

#include <QFile>
#include <QMouseEvent>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "dialogs/BusyCursor.h"
#include "dialogs/BusyDialog.h"
#include "dialogs/Prompter.h"
#include "viewer/GpuViews.h"
#include "viewer/ViewportPanel.h"
#include "viewer/ViewerHost.h"
#include "viewer/core/fusion/ElastixRegistration.h"
#include "viewer/core/state/FusionReslice.h"
#include "viewer/core/state/ViewCodes.h"

namespace qv {

namespace {

// The buttons of the question, left to right.
enum FusionChoice { kCancel = 0, kAffine = 1, kRigid = 2 };

constexpr int kOpacityMax = 255;
constexpr int kOpacityStart = 128;

}  // namespace

ViewportFusion::ViewportFusion(ViewerHost& window, const QString& appFolder)
    : QObject(&window.window()), window_(window), state_(window.state()), prompter_(window.prompter()), appFolder_(appFolder) {
    for (int k = 0; k < kViewports; ++k) window_.viewport(k).VPOpac->installEventFilter(this);
}

void ViewportFusion::Fusion(int TGTVPOS, int SRCVPOS) {
    const int target = TGTVPOS, source = SRCVPOS;
    if (target == source || target < 0 || source < 0 || target >= kViewports || source >= kViewports) return;
    const int choice = prompter_.askChoice(
        QStringLiteral("Fusion between Series..."), QStringLiteral("Performing Rigid or Affine (slower) Fusion ?"),
        {QStringLiteral("Cancel"), QStringLiteral("Affine"), QStringLiteral("Rigid")}, kRigid, kCancel);
    if (choice == kCancel) return;
    // A failure leaves here before the viewport settings below are touched; a header mismatch
    // counts as success and goes on to them.
    if (!(choice == kRigid ? rigidFusion(target, source) : affineFusion(target, source))) return;
    // Stored counting from 1: source index 2 is kept as 3.
    state_.FUSEDVOL[target].FUSEDORIGINOBJ = source + 1;

    // The target's 3D volume takes the overlay in now, so that a 3D view shows it at once.
    window_.UpdateVRMem(target);
    ViewportPanel& t = window_.viewport(target);
    t.VPOpac->setEnabled(true);
    state_.setOpacityRange(target, kOpacityMax);
    state_.setOpacity(target, kOpacityStart);
    for (int k : {target, source}) {
        window_.viewport(k).VPTrack->setEnabled(true);
        state_.setOrientation(k, ViewportOrientation::Transversal);
        // ZDIM 40 gives slices 0 to 39 and the middle 19.5, cut to 19; the max keeps the range at
        // 0 to 0 for a volume without slices.
        const double last = std::max(state_.VISUALVOL[k].ZDIM - 1, 0);
        state_.setSliceRange(k, 0, last);
        state_.setSlicePosition(k, std::trunc(last * 0.5));
    }
    window_.refreshvisualfrm();
}

bool ViewportFusion::rigidFusion(int target, int source) {
    ResliceResult result;
    {
        // The inner block ends the busy cursor before a message below waits for the user.
        BusyCursor busy;
        // The frame the source viewport shows; its time trackbar counts from 1.
        const int32_t frame = state_.VPTrack[source] - 1;
        result = rigidFusedVolume(state_.VISUALVOL[target], state_.VISUALVOL[source], frame, state_.NBCPU,
                                  state_.FUSEDVOL[target]);
    }
    switch (result.status) {
        case ResliceStatus::Resliced: return true;
        case ResliceStatus::Mismatch:
            // An overlay of zeros, as the user may still want both viewports set up side by side.
            prompter_.showMessage(QString::fromLatin1(kHeaderMismatchMessage));
            return true;
        case ResliceStatus::Failed: break;
    }
    prompter_.showMessage(QStringLiteral("Rigid fusion failed: ") + QString::fromStdString(result.error));
    return false;
}

bool ViewportFusion::affineFusion(int target, int source) {
    std::string error;
    {
        // The block closes this note before an error is shown.
        BusyDialog note(&window_.window(), QStringLiteral("Affine Fusion, Please Wait..."));
        ElastixSettings settings;
        settings.appFolder = QFile::encodeName(appFolder_).toStdString();
        settings.pump = &BusyDialog::pump;
        error = ElastixReg(state_.VISUALVOL[target], state_.VISUALVOL[source], state_.FUSEDVOL[target], settings);
    }
    if (error.empty()) return true;
    prompter_.showMessage(QString::fromStdString(error));
    return false;
}

// The window starts at the lower threshold and VRDISPMAX is its width: 100 and 400 give 100 to
// 500. The view is invalidated last, so that it paints the rewindowed volume.
void ViewportFusion::rewindow(int k) {
    const auto low = static_cast<float>(state_.LOWDISPTHR[k]);
    GpuViews& views = window_.gpuViews();
    views.SETDISPLAYMINMAX(low, low + state_.VRDISPMAX[k], k);
    views.invalidate(k);
}

void ViewportFusion::VPOpacChange(int k) {
    rewindow(k);
    window_.renderViewport(k, RenderPass::Final);
}

void ViewportFusion::VPOpacMouseDown(int k, Qt::MouseButton button) {
    if (button != Qt::LeftButton) return;
    // The draft has to exist before the render, which is then already a fast one.
    opacityDraft_.emplace(state_);
    endDraftOnThrow(opacityDraft_, [&] { window_.renderViewport(k, RenderPass::Final); });
}

void ViewportFusion::VPOpacMouseUp(int k, Qt::MouseButton button) {
    if (button != Qt::LeftButton) return;
    // Dropped before the render, so that the drag's last picture is no longer a draft.
    opacityDraft_.reset();
    window_.renderViewport(k, RenderPass::Final);
}

// Handles the press or release and then passes the event on: the base class returns false, so the
// trackbar still receives it and moves.
bool ViewportFusion::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (press || event->type() == QEvent::MouseButtonRelease)
        for (int k = 0; k < kViewports; ++k)
            if (watched == window_.viewport(k).VPOpac) {
                const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
                press ? VPOpacMouseDown(k, button) : VPOpacMouseUp(k, button);
                break;
            }
    return QObject::eventFilter(watched, event);
}

}  // namespace qv
