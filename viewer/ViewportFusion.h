#pragma once
// The fusion of two viewports: the series of a source viewport laid over the series of a
// target viewport, rigidly from the scanner geometry or registered affinely by elastix, as the
// target's overlay (FUSEDVOL), which the target's opacity trackbar blends in 2D and 3D.
#include <QObject>
#include <QString>

#include "viewer/DraftRendering.h"
#include "viewer/core/state/ViewerState.h"

namespace qv {

class Prompter;
class ViewerHost;

class ViewportFusion : public QObject {
public:
    // The state, the prompter and the current 3D side are the window's. appFolder ends with "/".
    ViewportFusion(ViewerHost& window, const QString& appFolder);

    // Asks "Cancel", "Affine" or "Rigid" (Escape and closing mean "Cancel") and lays the series
    // of viewport index SRCVPOS over that of TGTVPOS; both viewports then show transversal
    // slices at their middle slice and the target's opacity trackbar stands at 128 of 0..255.
    // A registration or reslicing that fails is told and changes nothing.
    void Fusion(int TGTVPOS, int SRCVPOS);

    // The opacity trackbar of viewport index k: a new position rewindows its 3D volume and
    // renders it; a left press starts fast display without annotations, the release ends it.
    void VPOpacChange(int k);
    void VPOpacMouseDown(int k, Qt::MouseButton button);
    void VPOpacMouseUp(int k, Qt::MouseButton button);
    // Ends an opacity drag without its release: the viewer is being reset.
    void forgetDrag() { opacityDraft_.reset(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool rigidFusion(int target, int source);
    bool affineFusion(int target, int source);
    void rewindow(int k);

    ViewerHost& window_;
    ViewerState& state_;
    Prompter& prompter_;
    QString appFolder_;
    std::optional<DraftRendering> opacityDraft_;
};

}  // namespace qv
