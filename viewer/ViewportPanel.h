#pragma once
// One viewport (VPanelN): a black panel with a coloured bevel holding the 2D image, the hidden
// panel of the GPU view, the slice slider, the four letter buttons in the corners, the time
// and opacity trackbars and the colour-table box. The bare strips between them are the
// viewport's border.
#include <QFrame>
#include <cstdint>

#include "viewer/core/state/ViewerLayout.h"

class QComboBox;
class QSlider;
class QToolButton;

namespace qv {

class SliceSlider;
class ViewportImage;

// Puts a widget where a layout rectangle says, relative to its parent.
void placeAt(QWidget* widget, const LayoutRect& where);

// Bevel colours as the toolkit's $BBGGRR values.
inline constexpr uint32_t kBevelGrey = 0x808080;    // not selected
inline constexpr uint32_t kBevelBlue = 0xFF0000;    // selected
inline constexpr uint32_t kBevelYellow = 0x00FFFF;  // a drag is running

class ViewportPanel : public QFrame {
    Q_OBJECT
public:
    // number: 1..8, the N of the control names.
    ViewportPanel(int number, QWidget* parent);

    int number() const { return number_; }
    uint32_t bevelColour() const { return bevel_; }
    void setBevelColour(uint32_t colour);
    // Puts the inner controls where the layout says; the GPU view's panel takes the image's place.
    void placeControls(const PanelControlsLayout& layout);

    ViewportImage* VisualImg = nullptr;
    QWidget* VRPanel = nullptr;
    SliceSlider* VimgSld = nullptr;
    QToolButton* VPOrientBtn = nullptr;
    QToolButton* VPModeBtn = nullptr;
    QToolButton* VPFuncBtn = nullptr;
    QToolButton* VPDispBtn = nullptr;
    QSlider* VPTrack = nullptr;
    QSlider* VPOpac = nullptr;
    QComboBox* VPLut = nullptr;

signals:
    // The mouse on the panel's bare border, in panel pixels (VPanelNMouseDown, -Move, -Up).
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseMoved(Qt::MouseButtons held, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    // A left press and release on the border (VPanelNClick).
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int number_;
    uint32_t bevel_ = kBevelGrey;
    bool leftPressed_ = false;
};

}  // namespace qv
