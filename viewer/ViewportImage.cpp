#include "viewer/ViewportImage.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "viewer/SeriesList.h"
#include "viewer/core/geometry/ViewportGeometry.h"

namespace qv {

ViewportImage::ViewportImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves with no button held tell the viewer which viewport the pointer is over.
    setMouseTracking(true);
    setAcceptDrops(true);
}

void ViewportImage::setPicture(QImage picture) {
    picture_ = std::move(picture);
    update();
}

void ViewportImage::clearPicture() {
    picture_ = QImage();
    update();
}

QRect ViewportImage::pictureRect() const {
    if (picture_.isNull()) return {};
    // The picture mapping the mouse tools invert.
    const PictureRect r = qv::pictureRect(width(), height(), picture_.width(), picture_.height());
    return QRect(r.left, r.top, r.width, r.height);
}

void ViewportImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (picture_.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, picture_.size() != pictureRect().size());
    p.drawImage(pictureRect(), picture_);
}

void ViewportImage::mousePressEvent(QMouseEvent* event) {
    emit mousePressed(event->button(), event->modifiers(), event->position().toPoint());
}

void ViewportImage::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMoved(event->buttons(), event->modifiers(), event->position().toPoint());
}

void ViewportImage::mouseReleaseEvent(QMouseEvent* event) {
    emit mouseReleased(event->button(), event->modifiers(), event->position().toPoint());
}

// The toolkit turns a second press into a double click: it is a press too.
void ViewportImage::mouseDoubleClickEvent(QMouseEvent* event) {
    emit mousePressed(event->button(), event->modifiers(), event->position().toPoint());
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}

// Only series lines: the viewport-onto-viewport drop is the left gesture's own release.
void ViewportImage::dragEnterEvent(QDragEnterEvent* event) {
    if (isSeriesDrag(event->mimeData())) event->acceptProposedAction();
}

void ViewportImage::dragMoveEvent(QDragMoveEvent* event) {
    if (isSeriesDrag(event->mimeData())) event->acceptProposedAction();
}

void ViewportImage::dropEvent(QDropEvent* event) {
    if (!isSeriesDrag(event->mimeData())) return;
    event->acceptProposedAction();
    emit seriesDropped();
}

void ViewportImage::wheelEvent(QWheelEvent* event) {
    // X11 delivers Alt with the wheel on the horizontal axis; an event of neither axis (a
    // touchpad's end of scrolling) is no turn.
    const QPoint d = event->angleDelta();
    const int delta = d.y() != 0 ? d.y() : d.x();
    if (delta != 0) emit wheelTurned(delta, event->modifiers());
    event->accept();
}

}  // namespace qv
