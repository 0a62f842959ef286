/*
 * Three two-thumb sliders describe a box in percent, and the numbered buttons choose the viewports
 * it applies to. Moving a slider copies its thumbs into VOLBORDER of the selected, loaded slots
 * and refreshes the viewer, without touching voxels. Stripping and clearing change the volumes
 * instead; both go through runCommand, then rebuild GPU volumes and refresh once at the end.
 * Showing and hiding the window switch the boxes on and off through VOLBORDERSTATE, while the
 * selection itself lives in the buttons' check state.
 */
#include "viewer/SliderFrm.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QToolButton>

#include "dialogs/BusyCursor.h"
#include "viewer/RangeSlider.h"
#include "viewer/StrippingViewerLink.h"

namespace qv {

namespace {

constexpr int kPanelWidth = 178, kPanelHeight = 232;
constexpr double kOpacity = 224.0 / 255.0;

// A box drawn inside a frame: the kept part filled.
QIcon boxGlyph(bool keepInside) {
    QPixmap glyph(40, 40);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    const QRect outer(2, 2, 35, 35), inner(11, 11, 17, 17);
    const QColor kept(70, 140, 220), stripped(20, 20, 20);
    // The outer fill covers the whole frame, so the inner box has to be painted after it.
    p.fillRect(outer, keepInside ? stripped : kept);
    p.fillRect(inner, keepInside ? kept : stripped);
    p.setPen(QPen(QColor(230, 230, 230), 1, Qt::DashLine));
    p.drawRect(inner);
    p.setPen(QColor(230, 230, 230));
    p.drawRect(outer);
    return QIcon(glyph);
}

// The two blocks of four viewports, all filled.
QIcon allViewportsGlyph() {
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) p.fillRect(1 + column * 8, 1 + row * 8, 6, 6, QColor(70, 140, 220));
    return QIcon(glyph);
}

}  // namespace

SliderFrm::SliderFrm(ViewerState& state, StrippingViewerLink& viewer, QWidget* centreOver)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint),
      state_(state),
      viewer_(viewer),
      centreOver_(centreOver) {
    setObjectName(QStringLiteral("SliderFrm"));
    setWindowTitle(QStringLiteral("3D Stripping"));
    setWindowOpacity(kOpacity);
    // The controls are children of this panel, and Qt deletes them with the window; the member
    // pointers to them own nothing.
    auto* panel = new QWidget(this);
    panel->setGeometry(0, 0, kPanelWidth, kPanelHeight);
    setFixedSize(kPanelWidth, kPanelHeight);

    // Viewports 1 to 4 as a 2 x 2 block on the left, 5 to 8 on the right, as in the viewer.
    const int lefts[] = {8, 40, 104, 136};
    for (int k = 0; k < kViewports; ++k) {
        auto* button = new QToolButton(panel);
        button->setObjectName(QStringLiteral("SlbBtn%1").arg(k + 1));
        button->setText(QString::number(k + 1));
        button->setCheckable(true);
        button->setAutoRaise(true);
        // For k = 6 the block is 1 and inBlock is 2, which gives left 104 and top 40: viewport 7
        // is at the lower left of the right-hand block.
        const int block = k / 4, inBlock = k % 4;
        button->setGeometry(lefts[block * 2 + inBlock % 2], 8 + 32 * (inBlock / 2), 32, 32);
        // setChecked does not emit clicked, so AllSldBtnClick can set all the buttons without
        // running SlbBtnClick for each.
        connect(button, &QToolButton::clicked, this, [this, k](bool nowPressed) { SlbBtnClick(k, nowPressed); });
        SlbBtn[k] = button;
    }
    AllSldBtn = new QToolButton(panel);
    AllSldBtn->setObjectName(QStringLiteral("AllSldBtn"));
    AllSldBtn->setIcon(allViewportsGlyph());
    AllSldBtn->setCheckable(true);
    AllSldBtn->setAutoRaise(true);
    AllSldBtn->setGeometry(76, 30, 24, 24);
    connect(AllSldBtn, &QToolButton::clicked, this, &SliderFrm::AllSldBtnClick);

    const char* names[] = {"xsldsld", "Ysldsld", "zsldsld"};
    // The sliders have to exist before the constructor's last step, where thumbs() reads all
    // three. Their tops are 72, 104 and 136, so the last one ends at 172, just above the command
    // buttons at 176.
    for (int a = X; a <= Z; ++a) {
        auto* slider = new RangeSlider(panel);
        slider->setObjectName(QLatin1String(names[a]));
        slider->setGeometry(8, 72 + 32 * a, 160, 36);
        const auto axis = static_cast<Axis>(a);
        connect(slider, &RangeSlider::PositionChange, this, [this, axis] { sliderPositionChange(axis); });
        connect(slider, &RangeSlider::mouseMoved, this, [this, axis] { updateHint(axis); });
        sliders_[a] = slider;
    }

    auto bitmapButton = [panel](const char* name, int left, const QIcon& glyph, const char* hint) {
        auto* button = new QPushButton(panel);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(left, 176, 48, 48);
        button->setIcon(glyph);
        button->setIconSize(QSize(40, 40));
        button->setToolTip(QLatin1String(hint));
        return button;
    };
    InsidedSldBtn = bitmapButton("InsidedSldBtn", 8, boxGlyph(true), "Stripping keeping inside volume");
    OutsideSldBtn = bitmapButton("OutsideSldBtn", 64, boxGlyph(false), "Stripping keeping outside volume");
    ClearSldBtn = bitmapButton("ClearSldBtn", 120, style()->standardIcon(QStyle::SP_BrowserReload), "Clear Stripping");
    connect(InsidedSldBtn, &QPushButton::clicked, this, [this] { stripSelected(BoxPart::Inside); });
    connect(OutsideSldBtn, &QPushButton::clicked, this, [this] { stripSelected(BoxPart::Outside); });
    connect(ClearSldBtn, &QPushButton::clicked, this, &SliderFrm::ClearSldBtnClick);

    // FormCreate: the sliders start at 1 and 99 (they are built so) and so do all eight boxes.
    for (VolumeData& slot : state_.VISUALVOL) slot.VOLBORDER = thumbs();
}

bool SliderFrm::selected(int k) const { return SlbBtn.at(k)->isChecked(); }

// Each axis gives its lower and then its upper thumb, so axis a is at entries 2a and 2a + 1.
// sliderPositionChange writes by the same layout, and the two must stay in step.
std::array<int32_t, 6> SliderFrm::thumbs() const {
    return {sliders_[X]->MinPosition(), sliders_[X]->MaxPosition(), sliders_[Y]->MinPosition(),
            sliders_[Y]->MaxPosition(), sliders_[Z]->MinPosition(), sliders_[Z]->MaxPosition()};
}

void SliderFrm::showEvent(QShowEvent* event) {
    // This window has no parent, so move() takes screen coordinates; subtracting its own centre
    // lays the two centres on each other.
    if (centreOver_) move(centreOver_->frameGeometry().center() - rect().center());
    for (int k = 0; k < kViewports; ++k) {
        VolumeData& slot = state_.VISUALVOL[k];
        // Worked out afresh at each showing, since hiding clears the flag and slots may have been
        // loaded or emptied in between. The box itself is left as it was.
        slot.VOLBORDERSTATE = slot.LOADEDSTATE && selected(k);
    }
    // The flags are set before the refresh, which renders the viewports again and should find the
    // new state.
    state_.strippingWindowVisible = true;
    viewer_.refreshvisualfrm();
    QWidget::showEvent(event);
}

// Closing only hides the window, so this covers both.
void SliderFrm::hideEvent(QHideEvent* event) {
    for (VolumeData& slot : state_.VISUALVOL)
        if (slot.LOADEDSTATE) slot.VOLBORDERSTATE = false;
    state_.strippingWindowVisible = false;
    emit hidden();
    viewer_.refreshvisualfrm();
    QWidget::hideEvent(event);
}

void SliderFrm::SlbBtnClick(int k, bool nowPressed) {
    VolumeData& slot = state_.VISUALVOL[k];
    slot.VOLBORDERSTATE = nowPressed;
    // A viewport joining the selection takes all six values, because slider moves made while it
    // was unselected passed it by. Leaving the selection keeps its last box and only switches the
    // flag.
    if (nowPressed) slot.VOLBORDER = thumbs();
    viewer_.refreshvisualfrm();
}

void SliderFrm::AllSldBtnClick(bool nowPressed) {
    for (QToolButton* button : SlbBtn) button->setChecked(nowPressed);
    for (VolumeData& slot : state_.VISUALVOL) slot.VOLBORDERSTATE = nowPressed;
    viewer_.refreshvisualfrm();
}

void SliderFrm::sliderPositionChange(Axis axis) {
    const RangeSlider& slider = *sliders_[axis];
    bool copied = false;
    for (int k = 0; k < kViewports; ++k) {
        VolumeData& slot = state_.VISUALVOL[k];
        // Unselected and empty slots keep their box; if no slot is left, the refresh is skipped as
        // well.
        if (!selected(k) || !slot.LOADEDSTATE) continue;
        // Only the moved axis is written: Y is axis 1 and fills entries 2 and 3.
        slot.VOLBORDER[2 * axis] = slider.MinPosition();
        slot.VOLBORDER[2 * axis + 1] = slider.MaxPosition();
        copied = true;
    }
    // The pictures are the same however many boxes changed: one refresh draws them all.
    if (copied) viewer_.refreshvisualfrm();
    updateHint(axis);
}

void SliderFrm::updateHint(Axis axis) {
    const char* letter[] = {"X", "Y", "Z"};
    const RangeSlider& slider = *sliders_[axis];
    // The first arg fills both %1 markers and the next two fill %2 and %3, as in "X min: 1 / X
    // max: 99".
    sliders_[axis]->setToolTip(QStringLiteral("%1 min: %2 / %1 max: %3")
                                   .arg(QLatin1String(letter[axis]))
                                   .arg(slider.MinPosition())
                                   .arg(slider.MaxPosition()));
}

template <typename Command>
void SliderFrm::runCommand(Command command) {
    // Processing events below can deliver another command button's click while this one is still
    // waiting; the flag makes that click return here instead of running nested.
    if (commandRunning_) return;
    commandRunning_ = true;
    // The guard lowers the flag however the command ends, by an exception too. Otherwise one
    // failure would block the three command buttons from then on.
    const auto done = qScopeGuard([this] { commandRunning_ = false; });
    BusyCursor busy;
    // A store tick queued before the click runs first; a load, a drop or the viewer's close
    // may run here too, so every slot is looked at afresh afterwards.
    QCoreApplication::processEvents();
    command();
}

void SliderFrm::stripSelected(BoxPart keep) {
    runCommand([this, keep] {
        // The thumbs are read inside the command, after the pending events have run, so a slider
        // move still in the queue counts. One copy of the box then serves all viewports.
        const std::array<int32_t, 6> box = thumbs();
        bool anyLoaded = false;
        for (int k = 0; k < kViewports; ++k) {
            VolumeData& slot = state_.VISUALVOL[k];
            if (!slot.LOADEDSTATE) continue;
            if (selected(k)) keepBoxPart(slot, box, keep);
            // Every loaded viewport is shown again, stripped or not.
            viewer_.UpdateVRMem(k, state_);
            anyLoaded = true;
        }
        // GPU volumes are rebuilt one by one in the loop, but a single refresh afterwards is
        // enough, as it renders every viewport. With nothing loaded there is nothing to show
        // again.
        if (anyLoaded) viewer_.refreshvisualfrm();
    });
}

void SliderFrm::ClearSldBtnClick() {
    runCommand([this] {
        bool restored = false;
        for (int k = 0; k < kViewports; ++k) {
            VolumeData& slot = state_.VISUALVOL[k];
            // Unlike stripSelected, this leaves loaded but unselected viewports wholly alone,
            // their GPU volumes included.
            if (!slot.LOADEDSTATE || !selected(k)) continue;
            // The restore comes first because UpdateVRMem rebuilds the GPU volume from the state.
            restoreFromBackup(slot);
            viewer_.UpdateVRMem(k, state_);
            restored = true;
        }
        if (restored) viewer_.refreshvisualfrm();
    });
}

}  // namespace qv
