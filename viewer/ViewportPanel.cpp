/*
 * Builds one viewport's widgets, paints its coloured bevel and turns mouse events on its bare
 * border into signals. The constructor names the children after the viewport number and starts
 * them at neutral ranges; the owner then connects them, fills in the real values and places them
 * with placeControls. Presses on the image, the GPU panel and the letter buttons do not propagate
 * to the border. The bevel colour is plain state that the owner sets and reads back.
 */
#include "viewer/ViewportPanel.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/core/state/ColourTables.h"

namespace qv {

namespace {

// The viewport number ends the name: "VimgSld" and 3 give "VimgSld3".
QString nameOf(const char* stem, int number) { return QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(number); }

QToolButton* letterButton(QWidget* parent, const char* stem, int number, const char* caption, const char* hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(nameOf(stem, number));
    b->setText(QLatin1String(caption));
    b->setToolTip(QLatin1String(hint));
    // A right press opens the button's menu; passed on, it would start a border drag that the
    // menu then keeps from ever being released.
    b->setAttribute(Qt::WA_NoMousePropagation);
    return b;
}

// The toolkit's $BBGGRR colour value as a colour.
QColor colourOf(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

}  // namespace

ViewportPanel::ViewportPanel(int number, QWidget* parent) : QFrame(parent), number_(number) {
    setObjectName(nameOf("VPanel", number));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    // Moves with no button held tell the viewer which viewport the pointer is over.
    setMouseTracking(true);

    VisualImg = new ViewportImage(this);
    VisualImg->setObjectName(nameOf("VisualImg", number));
    // The image and the GPU view handle their own mouse; nothing of it reaches the border.
    VisualImg->setAttribute(Qt::WA_NoMousePropagation);
    VRPanel = new QWidget(this);
    VRPanel->setObjectName(nameOf("VRPanel", number));
    VRPanel->setAttribute(Qt::WA_NoMousePropagation);
    auto* fill = new QVBoxLayout(VRPanel);
    // Without margins, a view put in this layout covers the whole of VRPanel, which gets the same
    // rectangle as the image.
    fill->setContentsMargins(0, 0, 0, 0);
    VRPanel->hide();

    VimgSld = new SliceSlider(this);
    VimgSld->setObjectName(nameOf("VimgSld", number));

    VPOrientBtn = letterButton(this, "VPOrientBtn", number, "O", "Slices Orientation");
    VPModeBtn = letterButton(this, "VPModeBtn", number, "M", "Display Mode");
    VPFuncBtn = letterButton(this, "VPFuncBtn", number, "U", "Panel Functions");
    VPDispBtn = letterButton(this, "VPDispBtn", number, "D", "Display Options");

    VPTrack = new QSlider(Qt::Horizontal, this);
    VPTrack->setObjectName(nameOf("VPTrack", number));
    VPTrack->setToolTip(QStringLiteral("Temporal Slices Position"));
    VPTrack->setPageStep(1);
    VPTrack->setRange(1, 1);  // frame 1 of a single-frame series
    VPTrack->setEnabled(false);
    VPOpac = new QSlider(Qt::Horizontal, this);
    VPOpac->setObjectName(nameOf("VPOpac", number));
    VPOpac->setToolTip(QStringLiteral("Fusion Opacity"));
    VPOpac->setRange(0, 255);
    VPOpac->setValue(0);
    VPOpac->setEnabled(false);
    VPLut = new QComboBox(this);
    VPLut->setObjectName(nameOf("VPLut", number));
    VPLut->setToolTip(QStringLiteral("Lut Selection"));
    // The first entry added to an empty combo box becomes current and is announced. Nothing
    // listens yet, because the owner connects only after this constructor has returned.
    for (const char* name : kColourTableNames) VPLut->addItem(QLatin1String(name));
    VPLut->setCurrentIndex(0);
    VPLut->setEnabled(false);
}

void placeAt(QWidget* widget, const LayoutRect& r) { widget->setGeometry(r.left, r.top, r.width, r.height); }

void ViewportPanel::placeControls(const PanelControlsLayout& c) {
    const auto place = placeAt;
    place(VisualImg, c.image);
    place(VRPanel, c.image);
    place(VimgSld, c.slider);
    place(VPOrientBtn, c.orientButton);
    place(VPModeBtn, c.modeButton);
    place(VPFuncBtn, c.funcButton);
    place(VPDispBtn, c.dispButton);
    place(VPLut, c.lut);
    place(VPOpac, c.opacity);
    place(VPTrack, c.track);
}

void ViewportPanel::setBevelColour(uint32_t colour) {
    // A drag sets yellow again while it moves; the early return keeps those repeats from queuing a
    // repaint.
    if (colour == bevel_) return;
    bevel_ = colour;
    update();
}

void ViewportPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setPen(QPen(colourOf(bevel_), 2));
    // A stroked rectangle grows by the pen width, half on either side. A panel 448 pixels wide
    // gives a rectangle of 446, and the 2-pixel pen brings it back to 448, so the bevel reaches
    // the edge without being cut off.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

void ViewportPanel::mousePressEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that got the press; this flag ties a left release to a
    // left press on the border.
    if (event->button() == Qt::LeftButton) leftPressed_ = true;
    emit mousePressed(event->button(), event->modifiers(), event->position().toPoint());
}

void ViewportPanel::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMoved(event->buttons(), event->modifiers(), event->position().toPoint());
}

void ViewportPanel::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && leftPressed_) {
        leftPressed_ = false;
        // Letting go outside the panel cancels the click. The flag is already cleared here, and
        // clicked is emitted ahead of mouseReleased.
        if (rect().contains(pos)) emit clicked();
    }
    emit mouseReleased(event->button(), event->modifiers(), pos);
}

}  // namespace qv
