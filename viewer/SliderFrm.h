#pragma once
// The 3D-stripping window: a small tool window that strips the volumes of chosen viewports to
// an axis-aligned box set in percent of each axis by three two-thumb sliders, keeping what lies
// inside the box or what lies outside it, and restores the chosen volumes from their backups.
// While it is visible the slice views of the chosen viewports draw the box. It lives for the
// whole run; showing and hiding it changes only its visibility, the slots' VOLBORDERSTATE
// and the viewer's "3D Stripping" item.
#include <QWidget>
#include <array>

#include "viewer/core/state/ViewerState.h"
#include "viewer/core/state/VolumeStripping.h"

class QPushButton;
class QToolButton;

namespace qv {

class RangeSlider;
class StrippingViewerLink;

class SliderFrm : public QWidget {
    Q_OBJECT
public:
    // centreOver: the window it is shown over the centre of (the main window).
    SliderFrm(ViewerState& state, StrippingViewerLink& viewer, QWidget* centreOver = nullptr);

signals:
    // Hidden or closed: the viewer's "3D Stripping" item loses its check mark.
    void hidden();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum Axis { X, Y, Z };

    // Viewport k (0..7) is selected while its button is not flat (shown pressed).
    bool selected(int k) const;
    std::array<int32_t, 6> thumbs() const;
    void SlbBtnClick(int k, bool nowPressed);
    void AllSldBtnClick(bool nowPressed);
    void sliderPositionChange(Axis axis);
    void updateHint(Axis axis);
    void stripSelected(BoxPart keep);
    void ClearSldBtnClick();
    // Runs a command under the busy cursor after processing the pending events once; a command
    // arriving meanwhile is dropped.
    template <typename Command>
    void runCommand(Command command);

    ViewerState& state_;
    StrippingViewerLink& viewer_;
    QWidget* centreOver_;
    bool commandRunning_ = false;

    std::array<QToolButton*, kViewports> SlbBtn{};
    QToolButton* AllSldBtn = nullptr;
    std::array<RangeSlider*, 3> sliders_{};  // xsldsld, Ysldsld, zsldsld
    QPushButton* InsidedSldBtn = nullptr;
    QPushButton* OutsideSldBtn = nullptr;
    QPushButton* ClearSldBtn = nullptr;
};

}  // namespace qv
